// Bad-block marking and zero fill: single-socket page writes into the
// blocks that differ from socket to socket.
#include <cstring>

#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;

namespace {
constexpr std::uint8_t kProgramSetup = 0x80;
constexpr std::uint8_t kProgramConfirm = 0x10;
constexpr std::uint8_t kEraseSetup = 0x60;
constexpr std::uint8_t kEraseConfirm = 0xD0;
}  // namespace

StdNand::u32 StdNand::PageProgramDut(int dut, u32 block, u32* dieBlocks, u32 page, u8* data, u32 words)
{
    bool switchedOff[4];
    CeHigh();
    DisableAllDutsExcept(dut, switchedOff);
    CePulse();
    u32 result = 0;
    const u32 polls = m_pDevParms->program_poll_count;
    if (BlkAddSet(kProgramSetup, false, block, dieBlocks, page, polls, false)) {
        result = 2;
    } else if (m_pFlashProgAPI->SysEvtChk()) {
        result = 1;
    } else {
        BusOp op;
        ReadyWait(PageOut(op, data, words).Cmd(kProgramConfirm).Pause(10), static_cast<int>(polls));
        RunOp(op, AlgorithmTypes::PROGRAM, DeviceAddrCompute(block, page), false);
    }
    EnableDutsExcept(dut, switchedOff);
    CePulse();
    return result;
}

void StdNand::FillBadBlock()
{
    u8* zeros = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_PageBytes));
    if (!zeros)
        Raise(553, __LINE__, "No Enough Memory!");
    std::memset(zeros, 0, m_PageBytes);
    for (u32 d = 0; d < DieCount(); ++d) {
        SwitchToDie(d, nullptr);
        for (u32 b = m_pDieInfo[d].FirstBlock; b <= m_pDieInfo[d].LastBlock; ++b) {
            if (!m_PrimaryBadBlockInfo_p[b])
                continue;
            u32 dieBlocks[4];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1) {
                BlkAddSet(kEraseSetup, false, b, dieBlocks, 0, m_read_timeout, true);
                Exec(BusOp().Cmd(kEraseConfirm).Pause(100));
            }
            for (int k = 0; k < 4; ++k) {
                if (!IsBlockBad(k, b))
                    continue;
                for (u32 page = 0; page < 2; ++page) {
                    PageProgramDut(k, b, dieBlocks, page, zeros, m_PageWords);
                    CePulse();
                }
            }
        }
    }
    m_pFlashProgAPI->MemFree(zeros);
}

void StdNand::MarkBadBlock()
{
    if (m_MainWords != 2048)
        Raise(552, __LINE__, "MarkBadBlock() can only run with large page device!");
    u8* page = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_PageBytes));
    if (!page)
        Raise(553, __LINE__, "No Enough Memory!");
    std::memset(page, 0xFF, m_PageBytes);
    // Small-page mark positions (spare byte 5 of each 512-byte sector).
    for (u32 off : {2053u, 2069u, 2085u, 2101u})
        if (off < m_PageBytes)
            page[off] = 0x00;
    for (u32 d = 0; d < DieCount(); ++d) {
        SwitchToDie(d, nullptr);
        for (u32 b = m_pDieInfo[d].FirstBlock; b <= m_pDieInfo[d].LastBlock; ++b) {
            if (!m_PrimaryBadBlockInfo_p[b])
                continue;
            u32 dieBlocks[4];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            for (int k = 0; k < 4; ++k) {
                if (!IsBlockBad(k, b))
                    continue;
                for (u32 p = 0; p < m_PagesPerBlock; ++p)
                    PageProgramDut(k, b, dieBlocks, p, page, m_PageWords);
                CeLow();
            }
        }
    }
    m_pFlashProgAPI->MemFree(page);
    ResetDevice();
    CeLow();
}

void StdNand::WriteNewBadBlocks()
{
    Dbg("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice())
        Raise(553, __LINE__, "Unknown error calling ResetDie");
    const u16 active = ActiveDuts();
    const u32 polls = m_pDevParms->program_poll_count;
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i)) || !m_pBlocksToMarkBad[i])
            continue;
        for (int n = 0; n < m_NumBlocksToMarkBad[i]; ++n) {
            const u32 b = m_pBlocksToMarkBad[i][n];
            if (b >= m_DevBlocks)
                continue;
            if (m_pBadBlockInfoCopy && (m_pBadBlockInfoCopy[b] & (1u << i)))
                continue;
            Dbg("DUT%d-%d, ", i, b);
            u32 dieBlocks[4], dies[4];
            BlockNumTranslate(b, nullptr, dieBlocks, dies);
            for (u32 d = 0; d < DieCount(); ++d) {
                if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies))
                    continue;
                for (int p = 0; p < m_NumMarkPages; ++p) {
                    bool switchedOff[4];
                    CeHigh();
                    DisableAllDutsExcept(i, switchedOff);
                    CeLow();
                    if (BlkAddSet(kProgramSetup, false, b, dieBlocks, static_cast<u32>(p), polls, false) == 0) {
                        BusOp op;
                        PageOut(op, m_pMarkPageBuf, m_PageWords).Cmd(kProgramConfirm).Pause(10);
                        RunOp(ReadyWait(op, static_cast<int>(polls)), AlgorithmTypes::PROGRAM,
                              DeviceAddrCompute(b, static_cast<u32>(p)), true);
                    }
                    CeHigh();
                    EnableDutsExcept(i, switchedOff);
                    CeLow();
                }
            }
        }
    }
    Dbg("\n");
    if (ResetDevice())
        Raise(553, __LINE__, "Unknown error calling ResetDie");
}

StdNand::u32 StdNand::SetBadBlockMarks()
{
    // Blocks to mark on every active DUT; the shipped list is empty.
    static const u32 badblocks[10] = {};
    static u32 num_bad_blocks = 0;
    if (num_bad_blocks > sizeof(badblocks) / sizeof(badblocks[0]))
        Raise(32, __LINE__, "assert failed: num_bad_blocks <= sizeof(badblocks)/sizeof(badblocks[0])");
    u8* page = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_PageBytes));
    if (!page)
        Raise(553, __LINE__, "No Enough Memory!");
    std::memset(page, 0x01, m_PageBytes);
    m_bb_mgr_p->NewDevicesNotify();
    BadBlockMemUpdate(m_PrimaryBadBlockInfo_p);
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        if (m_PrimaryBadBlockInfo_p[b] && m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b) != 0) {
            m_pFlashProgAPI->MemFree(page);
            Raise(553, __LINE__, "Unknown error calling ReportBadBlock");
        }
    }
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify() != 0) {
        m_pFlashProgAPI->MemFree(page);
        Raise(553, __LINE__, "unexpected number or position of bad blocks see eventlog");
    }
    Erase();
    CeLow();
    for (u32 n = 0; n < num_bad_blocks; ++n) {
        u32 dieBlocks[4];
        BlockNumTranslate(badblocks[n], nullptr, dieBlocks, nullptr);
        for (int k = 0; k < GetBBMarkPages(static_cast<int>(badblocks[n])); ++k) {
            const u32 p = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(badblocks[n]), k));
            if (BlkAddSet(kProgramSetup, false, badblocks[n], dieBlocks, p, m_pDevParms->program_poll_count, false))
                continue;
            BusOp op;
            Exec(PageOut(op, page, m_PageWords).Cmd(kProgramConfirm).Pause(10));
        }
    }
    m_pFlashProgAPI->MemFree(page);
    if (ResetDevice())
        Raise(553, __LINE__, "Unknown error calling ResetDie");
    return 0;
}
