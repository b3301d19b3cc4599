// Initial bad-block detection: factory marks, scheme-named check pages and
// scheme table pages, into one byte per block (bit i = DUT i+1 bad).
#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;
using stdnand::Pause;

extern std::uint16_t default_BBmark_16bitsmallpage[33];

namespace {
constexpr std::uint8_t kReadMain = 0x00;
constexpr std::uint8_t kReadConfirm = 0x30;
constexpr std::uint8_t kReadSpare = 0x50;
constexpr std::uint8_t kReset = 0xFF;

enum : std::uint32_t { kStyleDefault = 0, kStylePageCheck = 1, kStyleTable = 2 };
}  // namespace

bool StdNand::SafetyIdCheck(const char* fmt, u32 number)
{
    char msg[160];
    std::snprintf(msg, sizeof msg, fmt, number);
    return IDCheckNoDieSwitch(msg);
}

StdNand::u32 StdNand::BadBlockMemUpdate(u8* table)
{
    (void)m_pFlashProgAPI->ParamGet(8);
    m_pFlashProgAPI->BBScanStateSet(0);
    Pause(5000);
    auto finish = [this](u32 r) {
        CmpMaskSet(m_DefaultBBMarkCompMask);
        m_pFlashProgAPI->BBScanStateSet(1);
        return r;
    };

    if (ResetDevice())
        return finish(1);
    SetChipECC(0);
    (void)m_bb_mgr_p->BB_InitialHandleBBMark();

    bool filled = false;
    if (m_BadBlockDetection && (m_BBMarkStyle == kStyleTable || m_BBMarkStyle == kStylePageCheck)) {
        CeLow();
        if (m_BBMarkStyle == kStyleTable)
            ScanTable(table);
        else
            ScanPageCheck();
        const u16 active = ActiveDuts();
        if (!active) {
            Dbg("No active sockets left!\n");
            return finish(1);
        }
        if (m_bb_mgr_p->BB_GetBadBlockInfo(table)) {
            Dbg("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
            filled = true;
        } else if (m_BadBlockDetection > 1) {
            PostLine("Use BBMARK_DEFAULT BB mark style As error met\n");
            if (ResetDevice())
                return finish(1);
        } else {
            PostLine("BB mark style As error met\n");
            MisCompare(AlgorithmTypes::BAD_BLOCK_CHECK, static_cast<u8>(active), 0, 0);
            return finish(1);
        }
    }

    u32 result = 0;
    if (!filled) {
        result = ScanDefault(table);
        if (result > 1)
            return finish(1);
    }
    if (ResetDevice())
        result = 1;
    return finish(result);
}

StdNand::u32 StdNand::ScanTable(u8*)
{
    u16* bufs[4] = {};
    for (int i = 0; i < 4; ++i) {
        bufs[i] = static_cast<u16*>(m_pFlashProgAPI->MemAlloc(m_PageWords * sizeof(u16)));
        if (!bufs[i]) {
            for (int j = 0; j < i; ++j)
                m_pFlashProgAPI->MemFree(bufs[j]);
            Raise(553, __LINE__, "No enough memory allocated\n");
        }
    }

    const u32 limit = m_PagesPerBlock * m_DevBlocks;
    for (u32 n = 0; n < limit && static_cast<int>(n) < m_bb_mgr_p->BB_TableGetNumPages(); ++n) {
        int block = 0, page = 0;
        m_bb_mgr_p->BB_TableQueryPage(static_cast<int>(n), block, page);
        u32 dieBlocks[4], dies[4];
        BlockNumTranslate(static_cast<u32>(block), nullptr, dieBlocks, dies);
        SwitchToDie(dies[0], nullptr);
        if (!m_bNoSafetyIDCheck &&
            !SafetyIdCheck("StdNand::BadBlockMemUpdate() BBMARK_TABLE : ID read failed at pageindex=%d on socket(s): ",
                           n))
            break;
        SwitchToDie(dies[0], nullptr);
        const u32 r = PageReadStart(static_cast<u32>(block), dieBlocks, static_cast<u32>(page), false);
        if (r) {
            if (!LargePage())
                Dbg("BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) != 0\n");
            else if (r == 1)
                Dbg("BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                    "m_read_timeout) != 0\n");
            else
                Dbg("BusyWait(m_read_timeout, READ, addr) != 0\n");
            break;
        }
        BusOp word;
        word.DataPins(0xFFFF).GangIn().DutsIn();
        for (u32 w = 0; w < m_PageWords; ++w) {
            const BusResult r = Exec(word);
            for (int i = 0; i < 4; ++i)
                bufs[i][w] = r.duts[i];
        }
        if (m_bb_mgr_p->BB_TableAnalyzeResult(static_cast<int>(n), bufs) == 0)
            break;
    }
    for (int i = 0; i < 4; ++i)
        m_pFlashProgAPI->MemFree(bufs[i]);
    return 0;
}

bool StdNand::ScanPageCheck()
{
    static const char* const kNoMem[3] = {"NO enough memory for pcompdata\n", "NO enough memory for pcompmask\n",
                                          "NO enough memory for pcompresult\n"};
    u16* bufs[3] = {};
    for (int i = 0; i < 3; ++i) {
        bufs[i] = static_cast<u16*>(m_pFlashProgAPI->MemAlloc(m_PageWords * sizeof(u16)));
        if (!bufs[i]) {
            for (int j = 0; j < i; ++j)
                m_pFlashProgAPI->MemFree(bufs[j]);
            Raise(553, __LINE__, kNoMem[i]);
        }
    }
    u16* expected = bufs[0];
    u16* mask = bufs[1];
    u16* result = bufs[2];
    const bool reissue = (m_pDevParms->option_flags & OF_REISSUE_STATUS_CMD) != 0;
    bool stop = false, sawBad = false;
    for (u32 d = 0; d < DieCount() && !stop; ++d) {
        SwitchToDie(d, nullptr);
        for (u32 b = m_pDieInfo[d].FirstBlock; b <= m_pDieInfo[d].LastBlock && !stop; ++b) {
            if (!m_bNoSafetyIDCheck) {
                if (reissue && sawBad) {
                    sawBad = false;
                } else {
                    if (m_pDevParms->protocol_flags & PF_CE_PULSE_BEFORE_ID)
                        CePulse();
                    if (!SafetyIdCheck("StdNand::BadBlockMemUpdate() BBMARK_PAGECHECK: ID read failed at blk=%d on "
                                       "socket(s): ",
                                       b)) {
                        stop = true;
                        break;
                    }
                }
            }
            u32 dieBlocks[4];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            for (int j = 0;
                 j < static_cast<int>(m_PagesPerBlock) && j < m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(b));
                 ++j) {
                int page = 0;
                m_bb_mgr_p->BB_MarkQueryPage(j, static_cast<int>(b), page, expected, mask);
                const u32 r = PageReadStart(b, dieBlocks, static_cast<u32>(page), false);
                if (r) {
                    if (!LargePage())
                        Dbg("BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) "
                            "!= 0\n");
                    else if (r == 1)
                        Dbg("BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                            "m_read_timeout) != 0\n");
                    else
                        Dbg("BusyWait(m_read_timeout, READ, addr) != 0\n");
                    break;
                }
                for (u32 w = 0; w < m_PageWords; ++w)
                    Exec(BusOp().CmpMask(mask[w]).CmpValue(expected[w]).DataPins(0xFFFF).GangIn(&result[w]));
                const u16 res = static_cast<u16>(m_bb_mgr_p->BB_MarkAnalyzePageResult(j, static_cast<int>(b), result));
                if (res & 0xFF)
                    sawBad = true;
                if ((res >> 8) & ActiveDuts()) {
                    stop = true;
                    break;
                }
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        m_pFlashProgAPI->MemFree(bufs[i]);
    return !stop;
}

// Factory marks.  Answers 0, 1 (a mark page stayed busy; the scan went on)
// or 2 (the scan had to end).
StdNand::u32 StdNand::ScanDefault(u8* table)
{
    const u32 of = m_pDevParms->option_flags;
    const bool zeroIsBad = (of & OF_BBMARK_ZERO_IS_BAD) != 0;
    const bool reissue = (of & OF_REISSUE_STATUS_CMD) != 0;
    const bool special = m_bb_mgr_p->HasSpecialBBmark();
    const bool small16 = m_DataWidth == 16 && m_MainWords < 1024;
    const u32 column = (special ? 0 : m_BadBlkmarkOffset) + (LargePage() ? m_MainWords : 0);

    u16 markMask = m_BBMarkCompMask;
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking)
        markMask = m_pFlashProgAPI->ParamGet(8) ? 0xFF00 : 0x00FF;

    u32 result = 0;
    bool sawBad = false;
    CeLow();
    for (u32 d = 0; d < DieCount(); ++d) {
        SwitchToDie(d, nullptr);
        for (u32 b = m_pDieInfo[d].FirstBlock; b <= m_pDieInfo[d].LastBlock; ++b) {
            if (!m_bNoSafetyIDCheck) {
                if (reissue && sawBad) {
                    sawBad = false;
                } else if (!SafetyIdCheck("StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ", b)) {
                    return 2;
                }
            }
            const u16 active = ActiveDuts();
            u32 dieBlocks[4];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            u8 bad = 0;
            const int pages = GetBBMarkPages(static_cast<int>(b));
            for (int k = 0; k < pages; ++k) {
                const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(b), k));
                if (m_pDevParms->reset_flags & RF_RESET_BEFORE_BB_READ) {
                    BusOp reset;
                    Ce(reset, BusInstr::Level::Pulse).Cmd(kReset);
                    if (RunOp(ReadyWait(reset, static_cast<int>(m_reset_timeout)), AlgorithmTypes::READ, 0, true))
                        return 2;
                }
                BusOp op;
                u8 addr[4][6] = {};
                if (m_AleStyle <= 7) {
                    stdnand::BuildAddrTable(m_AleStyle, m_PagesPerBlock, dieBlocks, page, column, addr);
                    op.Cmd(LargePage() ? kReadMain : kReadSpare);
                    if (m_pDevParms->protocol_flags & PF_CE_PULSE_AFTER_CMD)
                        Ce(op, BusInstr::Level::Pulse);
                    AddrLanes(op, addr, 0, FullAddrCycles());
                    if (LargePage())
                        op.Cmd(kReadConfirm);
                }
                ReadyWait(op, static_cast<int>(m_read_timeout)).Pause(10);
                if (LargePage()) {
                    op.Cmd(kReadMain);
                    if (m_pDevParms->protocol_flags & PF_REPEAT_READ_CONFIRM)
                        op.Cmd(kReadConfirm);
                } else {
                    op.Cmd(kReadSpare);
                }
                op.CmpMask(markMask).CmpValue(zeroIsBad ? 0x0000 : 0xFFFF).DataPins(0xFFFF);
                u16 marks = 0;
                if (!special && !small16)
                    op.GangIn(&marks);
                const u32 address = ((dieBlocks[0] << 12) | page) + column;
                if (RunOp(op, AlgorithmTypes::READ, address, true)) {
                    result = 1;
                    break;
                }
                u16 m;
                if (special)
                    m = SpecialBBmarkCompare(m_bb_mgr_p->GetSpecialBBmark());
                else if (small16)
                    m = SpecialBBmarkCompare(default_BBmark_16bitsmallpage);
                else
                    m = static_cast<u16>(marks & 0xF);
                if (zeroIsBad)
                    m = static_cast<u16>(active & ~m & 0xF);
                bad |= static_cast<u8>(m & 0xF);
                const BusResult read = Exec(BusOp().CmpMask(m_DefaultBBMarkCompMask).DutsIn(static_cast<u8>(m & 0xF)));
                for (int i = 0; i < 4; ++i) {
                    if (!(m & (1u << i)))
                        continue;
                    u16 value = read.duts[i];
                    if (m_DataWidth == 8)
                        value &= 0xFF;
                    if (value)
                        Dbg("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", value, b, page,
                            i + 1);
                }
            }
            if (bad)
                sawBad = true;
            if (m_bFill00InitialBB && bad) {
                u8* zeros = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_PageBytes));
                if (!zeros)
                    Raise(553, __LINE__, "No Enough Memory!");
                std::memset(zeros, 0, m_PageBytes);
                for (int i = 0; i < 4; ++i) {
                    if (!(bad & (1u << i)))
                        continue;
                    for (int k = 0; k < pages; ++k)
                        PageProgramDut(i, b, dieBlocks, static_cast<u32>(GetRealBBMarkPage(static_cast<int>(b), k)),
                                       zeros, m_PageWords);
                }
                m_pFlashProgAPI->MemFree(zeros);
            }
            table[b] = bad;
        }
        SetDutsState(0xFF);
    }
    return result;
}

StdNand::u16 StdNand::SpecialBBmarkCompare(const u16* codes)
{
    const u16 saved = CmpMaskGet();
    bool invert = false;
    u32 v = 0;
    if (m_pFlashProgAPI->SFValueGet("Bad Block Flag Type", &v) && v) {
        u32 flag = 0;
        if (!m_pFlashProgAPI->SFValueGet("Special BB flag", &flag))
            Raise(552, __LINE__, "Cannot find Special BB mark");
        CmpValueSet(static_cast<u16>(flag));
        invert = true;
    }
    u16 mask = 0;
    bool started = false;
    for (int i = 0; codes && codes[i] != 15; ++i) {
        const u16 c = codes[i];
        const bool coded = c >= 1 && c <= 6;
        BusOp read;
        if (coded)
            read.CmpMask(c <= 2 ? 0x0000 : c <= 4 ? 0xFF00 : 0x00FF);
        u16 bits = static_cast<u16>(Exec(read.GangIn()).word & 0xF);
        if (!coded)
            continue;
        if (invert)
            bits = static_cast<u16>(~bits & 0xF);
        if (!started) {
            started = true;
            mask = bits;
        } else {
            if (c & 1)
                mask &= bits;
            else
                mask |= bits;
            if (invert) {
                u16 on = 0;
                for (int k = 0; k < 4; ++k)
                    if (m_pFlashProgAPI->SocketStateGet(4 - k) == 1)
                        on |= static_cast<u16>(1u << k);
                mask &= on;
            }
        }
        if ((c & 1) && mask == 0)
            break;
    }
    Exec(BusOp().CmpMask(saved).CmpValue(0xFFFF));
    return mask;
}

int StdNand::GetBBMarkPages(int)
{
    int& pages = m_MarkPageCount;
    if (pages < 0) {
        const u32 of = m_pDevParms->option_flags;
        const u32 bits[4] = {OF_BBMARK_FIRST_PAGE, OF_BBMARK_SECOND_PAGE, OF_BBMARK_LAST_BUT_ONE_PAGE,
                             OF_BBMARK_LAST_PAGE};
        int n = 0;
        for (u32 bit : bits)
            if (of & bit)
                ++n;
        pages = n ? n : 2;
    }
    return pages;
}

int StdNand::GetRealBBMarkPage(int, int k)
{
    int* known = m_MarkPageOf;
    if (k >= 0 && k < 4 && known[k] >= 0)
        return known[k];
    const u32 of = m_pDevParms->option_flags;
    const u32 bits[4] = {OF_BBMARK_FIRST_PAGE, OF_BBMARK_SECOND_PAGE, OF_BBMARK_LAST_BUT_ONE_PAGE, OF_BBMARK_LAST_PAGE};
    const int pages[4] = {0, 1, static_cast<int>(m_PagesPerBlock) - 2, static_cast<int>(m_PagesPerBlock) - 1};
    int answer = k;
    if (of & (bits[0] | bits[1] | bits[2] | bits[3])) {
        if (k < 0 || k > 3) {
            Dbg("GetRealBBMarkPage non right condition met!\n");
            return k;
        }
        int seen = 0;
        for (int i = 0; i < 4; ++i) {
            if (!(of & bits[i]))
                continue;
            if (seen++ == k) {
                answer = pages[i];
                break;
            }
        }
    }
    if (k >= 0 && k < 4)
        known[k] = answer;
    return answer;
}

bool StdNand::IsBlockBad(int dut, u32 block)
{
    if (block >= m_DevBlocks)
        Raise(32, __LINE__, "assert failed: nBlockNum<m_DevBlocks");
    return (m_PrimaryBadBlockInfo_p[block] >> dut) & 1;
}

void StdNand::AddNewBadBlocksToTable(u8* table)
{
    const u16 active = ActiveDuts();
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i)) || !m_pBlocksToMarkBad[i])
            continue;
        for (int n = 0; n < m_NumBlocksToMarkBad[i]; ++n) {
            const u32 block = m_pBlocksToMarkBad[i][n];
            // A scheme's list entry beyond the device is not a block of it.
            if (block < m_DevBlocks)
                table[block] |= static_cast<u8>(1u << i);
        }
    }
}
