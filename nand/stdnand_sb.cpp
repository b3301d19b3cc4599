// Super-Boost program and verify: the image streams from mass storage
// through the FPGA page RAM ring, one state-machine run per page.
#include <cstring>
#include <vector>

#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;

namespace {
constexpr int kLoadPage = 512;
}  // namespace

// Keeps the loader exactly far enough ahead: loads the 512-byte pages that
// the required level still lacks.
void StdNand::SbTopUp(int& fill, int& required, int& loaded, bool streamThrough)
{
    if (fill >= required)
        return;
    const int n = (required - fill + kLoadPage - 1) / kLoadPage;
    if (n <= 0)
        Raise(32, __LINE__, streamThrough ? "assert failed: nNumPages_MS>0" : "assert failed: nNumPages_MS > 0");
    m_nand_api_p->SD_MassStorageWaitDone();
    m_nand_api_p->SD_MassStorageLoad(n);
    fill += kLoadPage * n;
    loaded += n;
}

bool StdNand::SB_Seek(u64 pos, int& fill, int& required, int&, u32& ringPos)
{
    m_nand_api_p->SD_MassStorageWaitDone();
    std::uint64_t count = 0, position = 0, extra = 0;
    m_pFlashProgAPI->MassStorageCtrl(1, &count, &position, &extra);
    if (count != 1)
        Raise(552, __LINE__, nullptr);
    if (position != pos) {
        Dbg("StdNand::PV_SB: runnning Seek\n");
        std::uint64_t c = 1, p = pos, e = 0;
        if (m_pFlashProgAPI->MassStorageCtrl(3, &c, &p, &e) == 0)
            Raise(689, __LINE__, nullptr);
    }
    fill = 0x2000;
    required = 0;
    ringPos = 0;
    if (m_nand_api_p->SB_MassStorageGetCurrentBRAMBuffer() == 1) {
        fill += 0x2000;
        required += 0x2000;
        ringPos += 0x2000;
    }
    m_nand_api_p->SD_MassStorageWaitDone();
    m_nand_api_p->SB_MassStorageSetAddrWrapMode(1);
    m_nand_api_p->SB_MassStorageSetBRAMAddr(static_cast<u32>(fill));
    return true;
}

void StdNand::CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page)
{
    const u64 off = (static_cast<u64>(block) * m_PagesPerBlock + static_cast<u64>(page)) * m_PageBytes;
    info.beg_data_p = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_PageBytes));
    if (!info.beg_data_p)
        Raise(32, __LINE__, "assert failed: impi.beg_data_p != NULL");
    std::memset(info.beg_data_p, 0xDE, m_PageBytes);
    Dbg("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, static_cast<u32>(off));
    info.end_data_p = info.beg_data_p + m_PageBytes - 1;
    info.beg_offset_lo = static_cast<u32>(off);
    info.beg_offset_hi = static_cast<u32>(off >> 32);
    info.beg_sector = static_cast<u32>(block);
    info.num_sectors = 1;
    info.host_byte20 = 0;
    info.host_byte21 = 1;
    info.host_word22 = 1;
    info.host_word24 = 1;
    info.host_byte26 = 0;
    info.page_mode = 1;
    info.sb_offset = off;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& info)
{
    u32 lead = 0, trail = 0;
    while (lead < m_PageBytes && info.beg_data_p[lead] == 0xDE)
        ++lead;
    while (trail < m_PageBytes && info.beg_data_p[m_PageBytes - 1 - trail] == 0xDE)
        ++trail;
    if (lead >= 8 || trail >= 8) {
        m_pFlashProgAPI->MemFree(info.beg_data_p);
        info.beg_data_p = info.end_data_p = nullptr;
        Raise(552, __LINE__, "SB not compatible with this BBM\n");
    }
    m_pFlashProgAPI->MemFree(info.beg_data_p);
    info.beg_data_p = info.end_data_p = nullptr;
}

StdNand::u32 StdNand::PV_SB(ImagePageInfo& info, DEV_OP_E op)
{
    u32 failCode;
    const char* name;
    switch (op) {
    case AlgorithmTypes::PROGRAM:
        failCode = RESULT_PROGRAM_FAIL;
        name = "Program";
        break;
    case AlgorithmTypes::VERIFY:
        failCode = RESULT_VERIFY_FAIL;
        name = "Verify ";
        break;
    case AlgorithmTypes::BLANK_CHECK:
        failCode = RESULT_VERIFY_FAIL;
        name = "Blank  ";
        break;
    default:
        Raise(32, __LINE__, nullptr);
    }
    NANDHardwareAPI* api = m_nand_api_p;
    const u32 first = info.beg_sector;
    const u32 end = first + info.num_sectors;
    u32 last = VerifyBlockCount();
    if (end < last)
        last = end;
    Dbg("StdNand::PV_SB runs blk %d to %d (paging end block is %d)\n", first, last - 1, end - 1);

    u64 pos = info.sb_offset;
    if (pos == ~0ull)
        pos = (static_cast<u64>(info.beg_offset_hi) << 32) | info.beg_offset_lo;
    const bool newStream = pos != m_SBImagePos;
    int fill = 0, required = 0, unused = 0, loaded = 0;
    u32 ring = 0;
    SB_Seek(pos, fill, required, unused, ring);

    u32 result = RESULT_OK;
    if (ResetDevice())
        result = failCode;
    CeLow();
    if (m_pFlashProgAPI->SysEvtChk())
        result = RESULT_ABORTED;
    if (first < last)
        Dbg("StdNand::%s_SB() blk %d to %d\n", name, first, last - 1);
    api->SM_Clear();

    const u64 winOffset = (static_cast<u64>(info.beg_offset_hi) << 32) | info.beg_offset_lo;
    std::vector<u32> drain((m_PageBytes + 3) / 4);
    // Draws one block of the stream through the ring without using it.
    auto streamBlock = [&](bool through) {
        required += static_cast<int>(m_PageBytes);
        SbTopUp(fill, required, loaded, through);
        for (u32 p = 0; p < m_PagesPerBlock; ++p) {
            if (p < m_PagesPerBlock - 1) {
                required += static_cast<int>(m_PageBytes);
                SbTopUp(fill, required, loaded, through);
            }
            api->SB_CopyBRAMBuffer(drain.data(), m_PageBytes, ring, true);
            ring += m_PageBytes;
        }
        if (fill != required)
            Raise(32, __LINE__, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
    };
    // Reports the failures of the run of page `page` (the last run started).
    // Only a run started is collected: its compare result stays in the FPGA
    // afterwards, and read again it would be charged twice.
    bool running = false;
    auto collect = [&](u32 block, u32 page, u8 r, const char* fmt) {
        u16 f = r;
        if (op == AlgorithmTypes::VERIFY)
            f = ProcessVerifyBitFail(block, page, r, nullptr);
        if (!(f & 0xFFFF))
            return;
        Dbg(fmt, block, page);
        if (m_pFlashProgAPI->MisCompare(op, static_cast<u8>(f & 0xFF), DeviceAddrCompute(block, page), 0) == 0 &&
            !newStream)
            result = failCode;
    };

    bool set = false;
    // The block's scheme ECC state and the spare words a verify leaves out.
    u8 schemeEcc = 0;
    u32 skip = 0;
    // The block the walk stopped at: the stream's rest starts there.
    const u32 stop = WalkBlocks(
        {first, last, 1, 0, true}, result,
        [&](u32 b, u32* dieBlocks, u32*) {
            (void)GangRead();
            api->SM_SetSwitchMask(2, 0);
            CmpMaskSet(m_DefaultBBMarkCompMask);
            required += static_cast<int>(m_PageBytes);
            SbTopUp(fill, required, loaded, false);
            u32 p = 0;
            u32 runPage = 0;  // page of the last run started in this block
            for (; p < m_PagesPerBlock && result == RESULT_OK; ++p) {
                const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
                if (words != m_PageWords)
                    Raise(553, __LINE__, "SB des not support  partial page yet\n");
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
                u8* data[4] = {};
                m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
                u64 off = (static_cast<u64>(b) * m_PagesPerBlock + p) * m_PageBytes;
                int sel = 0xF;
                if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS && !data[0]) {
                    // No data for any DUT: the page's bytes pass through the
                    // ring unused.
                    sel = 0;
                } else if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS) {
                    off -= winOffset;
                    if (data[0] != info.beg_data_p + off) {
                        Dbg("This special BBM might can't run with SB\n");
                        Raise(553, __LINE__, "buf_p != data_pp[0]");
                    }
                } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
                    // DUTs without data take no part in the page; a page
                    // without any is left out.
                    sel = CheckDutlife(mode, data) & 0xF;
                    if (sel) {
                        ImagePageInfo pseudo{};
                        pseudo.sb_offset = ~0ull;
                        CreatePseudoImagePageInfo(pseudo, static_cast<int>(b), static_cast<int>(p));
                        u8* probe[4] = {};
                        m_bb_mgr_p->PageDataGet(b, p, mode, probe, pseudo);
                        DestroyPseudoImagePageInfo(pseudo);
                    }
                } else {
                    Raise(553, __LINE__, nullptr);
                }
                if (sel && op == AlgorithmTypes::PROGRAM) {
                    // A host answer to end is not acted on in a new stream,
                    // as for the other page failures.
                    sel = GuardPage(b, p, sel);
                    if (sel == -2 && !newStream)
                        result = failCode;
                    if (sel < 0)
                        sel = 0;
                }
                if (sel == 0) {
                    if (p < m_PagesPerBlock - 1)
                        required += static_cast<int>(m_PageBytes);
                    SbTopUp(fill, required, loaded, false);
                    ring += m_PageBytes;
                    continue;
                }
                u32 w5[5];
                GenerateDevAddr(dieBlocks, p, w5);
                api->SM_SetNandAddr(w5, set);
                if (running) {
                    running = false;
                    const u8 r = api->SM_VerData_GetResult();
                    if (r)
                        collect(b, runPage, r, "Prog/Verify fail @ blk %d, page %d\n");
                }
                api->SD_MassStorageWaitDone();
                if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS) {
                    // A program run checks the page's status against the
                    // compare registers.
                    if (op == AlgorithmTypes::PROGRAM)
                        ProgStatusCompareSet();
                    if (sel != 0xF)
                        SetDutsState(static_cast<u32>(sel));
                    api->SB_StartOp(op, words - skip, ring, true, newStream, set);
                    if (sel != 0xF)
                        SetDutsState(0xFF);
                    running = true;
                    runPage = p;
                } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
                    if (sel != 0xF)
                        SetDutsState(static_cast<u32>(sel));
                    api->SM_ResetSwitchMask();
                    if (op == AlgorithmTypes::PROGRAM) {
                        if (PerDutProgramPage(b, dieBlocks, p, data, words) && !newStream)
                            result = failCode;
                    } else if (PageReadStart(b, dieBlocks, p, true)) {
                        result = 2;
                    } else {
                        const u32 v = PageVerifySet(b, p, data, words - skip);
                        if (v)
                            result = v;
                    }
                    if (sel != 0xF)
                        SetDutsState(0xFF);
                    api->SM_SetSwitchMask(2, 0);
                }
                if (p < m_PagesPerBlock - 1)
                    required += static_cast<int>(m_PageBytes);
                SbTopUp(fill, required, loaded, false);
                ring += m_PageBytes;
                set = !set;
            }
            if (running) {
                running = false;
                const u8 r = api->SM_VerData_GetResult();
                if (result == RESULT_OK && r)
                    collect(b, runPage, r, "Final Prog/Verify fail @ blk %d, page %d\n");
            }
            // The levels agree at the end of a whole block; a pass that
            // ended inside the block leaves them apart.
            if (p == m_PagesPerBlock && fill != required)
                Raise(32, __LINE__, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
            api->SM_ResetSwitchMask();
        },
        [&](u32 b, u32* phys) {
            if (op == AlgorithmTypes::PROGRAM)
                m_Guard.Aim(b, phys);
            m_OnChipECCState = static_cast<u8>(schemeEcc | (m_bHardwareECC ? 0xF : 0));
            return true;
        },
        [&](u32 b) {
            if (op == AlgorithmTypes::VERIFY) {
                (void)GangRead();
                VerifyAllowancesSetUp(b);
            }
            schemeEcc = m_bb_mgr_p->QueryExpOnChipECCState(static_cast<int>(b));
            skip = (op == AlgorithmTypes::VERIFY && schemeEcc) ? m_SpareWords : 0;
            return true;
        },
        WalkNoStep{},
        // The stream holds a disabled block's data all the same; it is drawn
        // through so that the next block runs on its own pages.
        [&](u32) { streamBlock(false); });

    if (newStream && stop < end) {
        Dbg("StdNand::%s_SB() blk %d to %d - Calc CRC\n", name, stop, end - 1);
        for (u32 n = stop; n < end; ++n)
            streamBlock(true);
    }
    api->SD_MassStorageWaitDone();
    api->SB_MassStorageSetAddrWrapMode(0);
    api->SD_MassStorageSetNumPages(16);
    api->SM_ResetSwitchMask();
    m_SBImagePos = pos;
    if (loaded > 0) {
        std::uint64_t c = 1, p = pos + static_cast<u64>(loaded) * kLoadPage, e = 0;
        m_pFlashProgAPI->MassStorageCtrl(2, &c, &p, &e);
    }
    if (result == RESULT_OK)
        result = ProgStatusCheck();
    if (ResetDevice())
        result = failCode;
    return result;
}
