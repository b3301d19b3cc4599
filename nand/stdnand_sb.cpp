// Super-Boost program and verify: the image streams from mass storage
// through the FPGA page RAM ring, one state-machine run per page.
#include <cstring>

#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;

namespace {
// The loader's unit, 512-byte pages.
constexpr int kLoadPage = 512;

// The blocks a Super-Boost pass takes, programming or verifying: those the
// host enables for programming, numbered from 0 as on the state machine,
// asked after its abort check.
constexpr StdNand::BlockRule kStreamBlocks{StdNand::kProgramEnables, false, true};
}  // namespace

// The host's image stream at `pos`, and the driver's stream from where the
// loader stands.
bool StdNand::SB_Seek(u64 pos)
{
    m_nand_api_p->StreamWait();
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
    m_nand_api_p->StreamOpen(m_PageBytes, m_PagesPerBlock);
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

// A Super-Boost pass's steps in its page runs: a run's failures are
// reported under the page it ran (a compare's after the bit-error
// allowances) and fail the pass unless the stream is new; a page whose data
// differ per socket is programmed or compared by the CPU, on its sockets.
struct StdNand::StreamSteps final : PageSteps {
    StdNand& nand;
    DEV_OP_E op;
    u32 failCode;
    bool newStream;
    u32& result;
    u32 block = 0;
    u32* dieBlocks = nullptr;
    StreamSteps(StdNand& n, DEV_OP_E o, u32 fail, bool fresh, u32& r)
        : nand(n), op(o), failCode(fail), newStream(fresh), result(r)
    {}
    // A block's last run, ended with the block, is reported only while the
    // pass has not failed.
    u32 RunEnded(u32 page, u8 r, bool last) override
    {
        if (!r || (last && result != RESULT_OK))
            return RESULT_OK;
        u16 f = r;
        if (op == AlgorithmTypes::VERIFY)
            f = nand.ProcessVerifyBitFail(block, page, r, nullptr);
        if (!(f & 0xFFFF))
            return RESULT_OK;
        Dbg(last ? "Final Prog/Verify fail @ blk %d, page %d\n" : "Prog/Verify fail @ blk %d, page %d\n", block, page);
        if (nand.m_pFlashProgAPI->MisCompare(op, static_cast<u8>(f & 0xFF), DeviceAddrCompute(block, page), 0) == 0 &&
            !newStream)
            result = failCode;
        return RESULT_OK;
    }
    u32 CpuPage(const PageOp& page) override
    {
        if (op == AlgorithmTypes::PROGRAM) {
            if (nand.PerDutProgramPage(block, dieBlocks, page.page, page.data.per_socket, page.words) && !newStream)
                result = failCode;
        } else if (nand.PageReadStart(block, dieBlocks, page.page, true)) {
            result = 2;
        } else if (const u32 v = nand.PageVerifySet(block, page.page, page.data.per_socket, page.cycles)) {
            result = v;
        }
        return RESULT_OK;
    }
    void SelectSockets(const PageOp& page, bool on) override
    {
        if (page.sockets != 0xF)
            nand.SetDutsState(on ? page.sockets : 0xFFu);
    }
    [[noreturn]] void StreamApart() override
    {
        nand.Raise(32, __LINE__, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
    }
};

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
    SB_Seek(pos);

    u32 result = RESULT_OK;
    if (ResetDevice())
        result = failCode;
    CeLow();
    if (m_pFlashProgAPI->SysEvtChk())
        result = RESULT_ABORTED;
    if (first < last)
        Dbg("StdNand::%s_SB() blk %d to %d\n", name, first, last - 1);
    // A new stream's runs set the loader's counts.
    PagePass pass = PagePassOf(op == AlgorithmTypes::PROGRAM ? PagePass::Kind::StreamProgram
                                                             : PagePass::Kind::StreamCompare);
    pass.new_stream = newStream;
    api->PagesBegin(pass);
    StreamSteps steps(*this, op, failCode, newStream, result);

    const u64 winOffset = (static_cast<u64>(info.beg_offset_hi) << 32) | info.beg_offset_lo;
    // The block's scheme ECC state and the spare words a verify leaves out.
    u8 schemeEcc = 0;
    u32 skip = 0;
    // The block the walk stopped at: the stream's rest starts there.
    const u32 stop = WalkBlocks(
        {first, last, kStreamBlocks}, result,
        [&](u32 b, u32* dieBlocks, u32*) {
            steps.block = b;
            steps.dieBlocks = dieBlocks;
            (void)GangRead();
            BlockPages(steps, m_PagesPerBlock, result, [&](u32 p) {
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
                // A page no socket takes passes through the ring.
                PageOp page = PageOpOf(dieBlocks, p,
                                       mode == BadBlockMgr::DATA_MODE_ALL_DUTS ? PageData::FromStream()
                                                                               : PageData::PerSocketBuffers(data),
                                       words, words - skip);
                page.sockets = static_cast<u8>(sel);
                api->RunPage(page, steps);
                return true;
            });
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
        [&](u32) { api->StreamPassBlock(steps); });

    if (newStream && stop < end) {
        Dbg("StdNand::%s_SB() blk %d to %d - Calc CRC\n", name, stop, end - 1);
        for (u32 n = stop; n < end; ++n)
            api->StreamPassBlock(steps);
    }
    api->PagesEnd();
    m_SBImagePos = pos;
    const u32 loaded = api->StreamLoaded();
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
