// Blank check (CPU-driven and state-machine paths) and read.
#include <cstring>

#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;

namespace {

// The blocks a blank check takes: those the host enables for programming,
// asked before its abort check; on the CPU path the host numbers them from
// the device's block-select base, on the state machine from 0.  A read
// takes every block, asking for an abort first.
constexpr StdNand::BlockRule kBlankOnCpu{StdNand::kProgramEnables, true, false};
constexpr StdNand::BlockRule kBlankOnStateMachine{StdNand::kProgramEnables, false, false};
constexpr StdNand::BlockRule kReadBlocks{StdNand::kEveryBlock, false, true};

// The one-block window with which a scheme that disturbs the blank check is
// asked which sockets take part in a block.
struct PseudoWindow {
    ImagePageInfo info{};
    bool used = false;
};

}  // namespace

// Which DUTs a block is checked on: -1 skip the block, 0xF all, else a mask
// that has been switched on (the caller switches all back afterwards).
static int SocketsToCheck(StdNand& nand, std::uint32_t block, PseudoWindow& pw)
{
    if (!pw.used)
        return 0xF;
    pw.info.beg_sector = block;
    const std::uint64_t off = static_cast<std::uint64_t>(block) * nand.m_PagesPerBlock * nand.m_PageBytes;
    pw.info.beg_offset_lo = static_cast<std::uint32_t>(off);
    pw.info.beg_offset_hi = static_cast<std::uint32_t>(off >> 32);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
    std::uint8_t* data[4] = {};
    nand.m_bb_mgr_p->PageDataGet(block, 0, mode, data, pw.info);
    const int m = nand.CheckDutlife(mode, data) & 0xF;
    if (m == 0xF)
        return 0xF;
    if (m == 0)
        return -1;
    if (!nand.SetDutsState(static_cast<std::uint32_t>(m))) {
        nand.SetDutsState(0xFF);
        return -1;
    }
    return m;
}

// A factory bad block is not blank, and a block a socket lists as bad is
// never read, whatever the scheme's translation puts there (as the write
// guard never writes one): the block's sockets to check (`sel`, as
// SocketsToCheck answers it) lose those whose block phys[dut] is on their
// list.  False when none is left: the block is skipped, every socket
// switched back on.
static bool LeaveOutListed(StdNand& nand, const std::uint32_t phys[4], int& sel)
{
    const auto checked = static_cast<std::uint8_t>(sel == 0xF ? (::ActiveDUTMaskGet() & 0xF) : sel);
    const std::uint8_t listed = nand.m_Guard.ListedAmong(phys, checked);
    if (!listed)
        return true;
    const auto rest = static_cast<std::uint8_t>(checked & ~listed);
    if (rest && nand.SetDutsState(rest)) {
        sel = rest;
        return true;
    }
    nand.SetDutsState(0xFF);
    return false;
}

static bool PseudoOpen(StdNand& nand, FlashProgAPI* api, PseudoWindow& pw)
{
    if (!nand.m_bb_mgr_p->BBMDisturbBlankCheck())
        return true;
    pw.info = ImagePageInfo{};
    pw.info.beg_data_p = static_cast<std::uint8_t*>(api->MemAlloc(nand.m_PageBytes * 2));
    if (!pw.info.beg_data_p)
        return false;
    pw.info.end_data_p = pw.info.beg_data_p + nand.m_PagesPerBlock * nand.m_PageBytes;
    pw.info.num_sectors = 1;
    pw.info.sb_offset = ~0ull;
    pw.used = true;
    return true;
}

static void PseudoClose(FlashProgAPI* api, PseudoWindow& pw)
{
    if (pw.used)
        api->MemFree(pw.info.beg_data_p);
    pw.used = false;
}

namespace {

// A blank-check pass's step in a block's page runs: the DUTs whose page is
// not erased are reported.
struct BlankSteps final : PageSteps {
    StdNand& nand;
    std::uint32_t block;
    BlankSteps(StdNand& n, std::uint32_t b) : nand(n), block(b) {}
    u32 RunEnded(u32 page, u8 result, bool) override
    {
        if (!result)
            return RESULT_OK;
        Dbg("BlankCheck fail, blk %d, page %d\n", block, page);
        return nand.MisCompare(AlgorithmTypes::BLANK_CHECK, result, StdNand::DeviceAddrCompute(block, page), 0xFFFF) ==
                       0
                   ? RESULT_BLANK_FAIL
                   : RESULT_OK;
    }
};

}  // namespace

StdNand::u32 StdNand::BlankCheck()
{
    SwitchToDie(0, nullptr);
    u32 r = ((m_pDevParms->option_flags & OF_FORCE_STD_MODE) || !m_nand_api_p->Facts().speed_up) ? BlankCheck_Std()
                                                                                                 : BlankCheck_SM();
    if (r)
        return r;
    if (m_pOTPInfo) {
        r = BlankCheckOTP();
        if (r)
            return r;
    }
    return ResetDevice() ? RESULT_BLANK_FAIL : RESULT_OK;
}

StdNand::u32 StdNand::BlankCheck_Std()
{
    Dbg("StdNand::BlankCheck_Std()\n");
    PseudoWindow pw;
    if (!PseudoOpen(*this, m_pFlashProgAPI, pw))
        Raise(553, __LINE__, "No Enough Memory!");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    SwitchToDie(0, nullptr);
    CeLow();
    u32 result = RESULT_OK;
    int sel = 0;
    WalkBlocks(
        {0, n, kBlankOnCpu}, result,
        [&](u32 b, u32* dieBlocks, u32*) {
            for (u32 p = 0; p < m_PagesPerBlock && result == RESULT_OK; ++p) {
                if (PageReadStart(b, dieBlocks, p, false)) {
                    result = RESULT_BLANK_FAIL;
                    break;
                }
                Exec(BusOp().CmpMask(m_DefaultBBMarkCompMask).CmpValue(0xFFFF));
                for (u32 w = 0;; ++w) {
                    const BusResult r = Exec(BusOp().CompareWords(w, m_PageWords));
                    w = r.at;
                    if (w >= m_PageWords)
                        break;
                    if (MisCompare(AlgorithmTypes::BLANK_CHECK, r.status, DeviceAddrCompute(b, p) + w, 0xFFFF) == 0) {
                        result = RESULT_BLANK_FAIL;
                        break;
                    }
                }
            }
        },
        [&](u32, u32* phys) { return LeaveOutListed(*this, phys, sel); },
        [&](u32 b) { return (sel = SocketsToCheck(*this, b, pw)) >= 0; },
        [&](u32) {
            if (sel != 0xF)
                SetDutsState(0xFF);
        });
    if (ResetDevice())
        result = RESULT_BLANK_FAIL;
    PseudoClose(m_pFlashProgAPI, pw);
    return result;
}

StdNand::u32 StdNand::BlankCheck_SM()
{
    Dbg("StdNand::BlankCheck_SM()\n");
    PseudoWindow pw;
    if (!PseudoOpen(*this, m_pFlashProgAPI, pw))
        Raise(553, __LINE__, "No Enough Memory!");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    const u32 pages = m_PagesPerBlock / m_VerifyStep;
    if (pages != m_PagesPerBlock)
        Dbg("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", pages);

    u32 result = RESULT_OK;
    if (ResetDevice())
        result = RESULT_BLANK_FAIL;
    else if (m_pFlashProgAPI->SysEvtChk())
        result = RESULT_ABORTED;
    if (result) {
        PseudoClose(m_pFlashProgAPI, pw);
        return result;
    }

    const u32 bytesPerWord = m_DataWidth / 8;
    const PagePass pass = PagePassOf(PagePass::Kind::Blank);
    auto setUp = [&]() {
        BusOp op;
        Exec(Ce(op.GangIn(), BusInstr::Level::Low));
        m_nand_api_p->PagesBegin(pass);
    };
    setUp();
    u8* ones = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_PageWords * bytesPerWord + 10));
    if (!ones) {
        PseudoClose(m_pFlashProgAPI, pw);
        Raise(553, __LINE__, "No Enough Memory!");
    }
    std::memset(ones, 0xFF, m_PageWords * bytesPerWord + 10);
    m_nand_api_p->PagesLoad(ones, m_PageWords * bytesPerWord);
    m_pFlashProgAPI->MemFree(ones);
    setUp();

    int sel = 0;
    WalkBlocks(
        {0, n, kBlankOnStateMachine}, result,
        [&](u32 b, u32* dieBlocks, u32*) {
            BlankSteps steps(*this, b);
            BlockPages(steps, pages, result, [&](u32 p) {
                result = m_nand_api_p->RunPage(
                    PageOpOf(dieBlocks, p, PageData::ErasedPage(), m_PageWords, m_PageWords), steps);
                return true;
            });
        },
        [&](u32, u32* phys) { return LeaveOutListed(*this, phys, sel); },
        [&](u32 b) { return (sel = SocketsToCheck(*this, b, pw)) >= 0; },
        [&](u32) {
            if (sel != 0xF)
                SetDutsState(0xFF);
        });
    m_nand_api_p->PagesEnd();
    if (ResetDevice())
        result = RESULT_BLANK_FAIL;
    PseudoClose(m_pFlashProgAPI, pw);
    return result;
}

StdNand::u32 StdNand::Read(ImagePageInfo& info)
{
    const u32 first = info.beg_sector;
    u32 end = first + info.num_sectors;
    const u32 readable = m_bb_mgr_p->NumBlocksReadGet();
    if (readable < end)
        end = readable;
    Dbg("StdNand::Read()  blk %d to %d (paging end block is %d)\n", first, end - 1, first + info.num_sectors - 1);
    m_bReadDone = 1;
    SwitchToDie(0, nullptr);
    CeLow();
    u32 result = RESULT_OK;
    WalkBlocks({first, end, kReadBlocks}, result, [&](u32 b, u32* dieBlocks, u32*) {
        for (u32 p = 0; p < m_PagesPerBlock && result == RESULT_OK; ++p) {
            const u32 words = m_bb_mgr_p->NumWordsReadPerPageGet(b, p);
            u8* dest = nullptr;
            m_bb_mgr_p->PageDataGetRead(b, p, dest, info);
            if (!dest)
                continue;
            m_pFlashProgAPI->ReadPhaseSet(1);
            if (PageReadStart(b, dieBlocks, p, true)) {
                result = RESULT_READ_FAIL;
                break;
            }
            m_pFlashProgAPI->ReadPhaseSet(2);
            Exec(BusOp().SingleIn(dest, words));
        }
    });
    if (result == RESULT_OK && m_pOTPInfo)
        result = ReadOTP(info);
    m_pFlashProgAPI->ReadPhaseSet(1);
    if (ResetDevice())
        result = RESULT_READ_FAIL;
    m_pFlashProgAPI->ReadPhaseSet(2);
    if (result == RESULT_OK)
        m_bb_mgr_p->NewImageDataNotify();
    return result;
}
