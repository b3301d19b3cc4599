// Program: the paged program operation on the CPU-driven and the FPGA
// state-machine paths, with per-page status checks.
#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;

namespace {
constexpr std::uint8_t kProgramSetup = 0x80;
constexpr std::uint8_t kProgramConfirm = 0x10;
constexpr std::uint8_t kReadStatus = 0x70;

// The blocks a program pass takes: those the host enables for programming,
// asked after its abort check; on the CPU path the host numbers them from
// the device's block-select base, on the state machine from 0.
constexpr StdNand::BlockRule kProgramOnCpu{StdNand::kProgramEnables, true, true};
constexpr StdNand::BlockRule kProgramOnStateMachine{StdNand::kProgramEnables, false, true};
}  // namespace

int GetNum512bPages(int bytes)
{
    return bytes / 512 + (bytes % 512 ? 1 : 0);
}

StdNand::u32 StdNand::Program(ImagePageInfo& info)
{
    SwitchToDie(0, nullptr);
    if ((m_FirstOpAfterPowerUp & 1) && m_MarkBadResult == 0)
        WriteNewBadBlocks();
    if (ResetDevice())
        return RESULT_PROGRAM_FAIL;
    CeLow();
    if (m_FirstOpAfterPowerUp & 1) {
        u32 fill = 0;
        m_pFlashProgAPI->SFValueGet("Fill bad block with zero", &fill);
        if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1)
            fill = 1;
        if (fill == 1)
            FillBadBlock();
        u32 type = 0;
        if (m_pFlashProgAPI->SFValueGet("Bad block handling type", &type) && type == 88)
            MarkBadBlock();
        const u32 r = PreProgVeriBlocks();
        if (r)
            return r;
    }
    return RunProgramOrVerify(info, AlgorithmTypes::PROGRAM, &StdNand::Program_Std, &StdNand::Program_SM,
                              &StdNand::ProgramOTP, RESULT_PROGRAM_FAIL, 1);
}

StdNand::u32 StdNand::RunProgramOrVerify(ImagePageInfo& info, DEV_OP_E op, u32 (StdNand::*std_pass)(ImagePageInfo&),
                                         u32 (StdNand::*sm_pass)(ImagePageInfo&),
                                         u32 (StdNand::*otp_pass)(ImagePageInfo&), u32 reset_fail, u8 first_op_bit)
{
    u32 result;
    if ((m_pDevParms->option_flags & OF_FORCE_STD_MODE) || !m_nand_api_p->Facts().speed_up)
        result = (this->*std_pass)(info);
    else if (IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr) && info.page_mode == 4)
        result = PV_SB(info, op);
    else
        result = (this->*sm_pass)(info);
    if (result == RESULT_OK && m_pOTPInfo)
        result = (this->*otp_pass)(info);
    if (result == RESULT_OK && ResetDevice())
        result = reset_fail;
    m_FirstOpAfterPowerUp &= static_cast<u8>(~first_op_bit);
    return result;
}

StdNand::u32 StdNand::Program_Std(ImagePageInfo& info)
{
    const u32 first = info.beg_sector;
    const u32 end = first + info.num_sectors;
    Dbg("StdNand::Program() blk %d to %d (same as paging end block)\n", first, end - 1);
    u32 last = m_bb_mgr_p->NumBlocksProgGet();
    if (end < last)
        last = end;
    if (ResetDevice())
        return RESULT_PROGRAM_FAIL;
    CeLow();
    m_bImageMarksChecked = 0;
    u32 result = RESULT_OK;
    WalkBlocks(
        {first, last, kProgramOnCpu}, result,
        [&](u32 b, u32* dieBlocks, u32*) {
            if (ProgramBlock_Std(info, b, dieBlocks))
                result = RESULT_PROGRAM_FAIL;
        },
        [&](u32 b, u32* phys) { return ProgramBlockEnter(b, phys); });
    if (result == RESULT_OK)
        result = ProgStatusCheck();
    if (ResetDevice())
        result = RESULT_PROGRAM_FAIL;
    if (result == RESULT_OK)
        m_bImageMarksChecked = 1;
    return result;
}

StdNand::u32 StdNand::Program_SM(ImagePageInfo& info)
{
    const u32 first = info.beg_sector;
    const u32 end = first + info.num_sectors;
    u32 last = m_bb_mgr_p->NumBlocksProgGet();
    if (end < last)
        last = end;
    Dbg("StdNand::Program_SM() blk %d to %d (paging end block is %d)\n", first, last - 1, end - 1);
    if (last <= first)
        return RESULT_OK;
    if (ResetDevice())
        return RESULT_PROGRAM_FAIL;
    CeLow();
    if (m_pFlashProgAPI->SysEvtChk())
        return RESULT_ABORTED;

    (void)GangRead();
    // With "Verify After Programming" every run compares the page it has
    // programmed.
    PagePass pass = PagePassOf(PagePass::Kind::Program);
    pass.check = m_bVerifyAfterProg != 0;
    m_nand_api_p->PagesBegin(pass);
    u32 result = RESULT_OK;
    WalkBlocks(
        {first, last, kProgramOnStateMachine}, result,
        [&](u32 b, u32* dieBlocks, u32*) {
            if (ProgramBlock_SM(info, b, dieBlocks))
                result = RESULT_PROGRAM_FAIL;
        },
        [&](u32 b, u32* phys) {
            ProgramBlockEnter(b, phys);
            m_nand_api_p->PagesBlock();
            return true;
        });
    m_nand_api_p->PagesEnd();
    if (result == RESULT_OK)
        result = ProgStatusCheck();
    if (ResetDevice())
        result = RESULT_PROGRAM_FAIL;
    return result;
}

// A block about to be programmed: the write guard takes its blocks, its
// on-chip ECC state is set.
bool StdNand::ProgramBlockEnter(u32 block, const u32* phys)
{
    m_Guard.Aim(block, phys);
    SetChipECC(QueryExpOnChipECCState(static_cast<int>(block)));
    return true;
}

// Free-page skip, page data, DUT selection, write guard and the image mark
// check that start every programmed page.  Answers -1 for a page that is
// skipped, -2 when the host ended the operation on a guard report, else
// the DUT selection (0xF = every active DUT; any other mask has been
// switched on and is switched back by the caller after the page).
int StdNand::ProgramPagePrologue(ImagePageInfo& info, u32 block, u32 page, u32& words, BadBlockMgr::DATA_MODE_E& mode,
                                 u8** data)
{
    if (SkipPageAsFree(block, page)) {
        // Left erased, the page holds its all-0xFF data already.
        m_Guard.Reached(static_cast<u8>(ActiveDuts()));
        return -1;
    }
    words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
    for (int i = 0; i < 4; ++i)
        data[i] = nullptr;
    m_bb_mgr_p->PageDataGet(block, page, mode, data, info);
    int sel = CheckDutlife(mode, data) & 0xF;
    if (sel == 0)
        return -1;
    sel = GuardPage(block, page, sel);
    if (sel < 0)
        return sel;
    if (sel != 0xF)
        SetDutsState(static_cast<u32>(sel));
    if (m_bCheckBBMarkInDataFile && !m_bImageMarksChecked) {
        for (int j = 0; j < GetBBMarkPages(static_cast<int>(block)); ++j) {
            if (page != static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), j)))
                continue;
            const u16* table = nullptr;
            if (m_bb_mgr_p->HasSpecialBBmark())
                table = m_bb_mgr_p->GetSpecialBBmark();
            else if (m_DataWidth == 16 && words < 1024)
                table = default_BBmark_16bitsmallpage;
            CheckImageBadBlkmark(words, data, mode, block, page, table);
            break;
        }
    }
    return sel;
}

StdNand::u32 StdNand::ProgramBlock_Std(ImagePageInfo& info, u32 block, u32* dieBlocks)
{
    CheckBlockFreePages(info, block);
    const u32 polls = m_pDevParms->program_poll_count;
    for (u32 page = 0; page < m_PagesPerBlock; ++page) {
        u32 words = 0;
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4];
        const int sel = ProgramPagePrologue(info, block, page, words, mode, data);
        if (sel == -2)
            return RESULT_PROGRAM_FAIL;
        if (sel < 0)
            continue;
        u32 r = GetProgResult(block, dieBlocks, page);
        if (!r && BlkAddSet(kProgramSetup, false, block, dieBlocks, page, polls, false))
            r = 2;
        if (!r) {
            BusOp op;
            if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS)
                PageOut(op, data[0], words);
            else if (mode == BadBlockMgr::DATA_MODE_PER_DUT)
                op.DataOut(PageData::PerSocketBuffers(data), words);
            Exec(op.Cmd(kProgramConfirm).Pause(10));
            if (m_pDevParms->protocol_flags & PF_STATUS_EACH_PAGE)
                r = GetProgResult(block, dieBlocks, page);
        }
        if (sel != 0xF)
            SetDutsState(0xFF);
        if (r)
            return r;
    }
    return RESULT_OK;
}

// A program pass's steps in a block's page runs: a run's compare of the
// page it programmed and the status of each page are reported; a page whose
// data differ per socket is programmed by the CPU.
struct StdNand::ProgramSteps final : PageSteps {
    StdNand& nand;
    u32 block;
    u32* dieBlocks;
    ProgramSteps(StdNand& n, u32 b, u32* d) : nand(n), block(b), dieBlocks(d) {}
    u32 RunEnded(u32 page, u8 result, bool) override { return nand.ReportSmCompare(block, page, result); }
    u32 StatusRead(u32 page, u8 failed) override { return nand.ReportProgFail(block, page, failed); }
    u32 CpuPage(const PageOp& op) override
    {
        return nand.PerDutProgramPage(block, dieBlocks, op.page, op.data.per_socket, op.words);
    }
};

StdNand::u32 StdNand::ProgramBlock_SM(ImagePageInfo& info, u32 block, u32* dieBlocks)
{
    CheckBlockFreePages(info, block);
    // A run that compares its page back does so against the block's
    // allowances.
    if (m_bVerifyAfterProg)
        VerifyAllowancesSetUp(block);
    ProgramSteps steps(*this, block, dieBlocks);
    u32 r = RESULT_OK;
    const u32 last = BlockPages(steps, m_PagesPerBlock, r, [&](u32 page) {
        u32 words = 0;
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4];
        const int sel = ProgramPagePrologue(info, block, page, words, mode, data);
        if (sel == -2) {
            r = RESULT_PROGRAM_FAIL;
            return false;
        }
        if (sel < 0)
            return true;
        r = m_nand_api_p->RunPage(PageOpOf(dieBlocks, page, mode, data, words, words), steps);
        if (sel != 0xF)
            SetDutsState(0xFF);
        return r == RESULT_OK;
    });
    return r ? r : last;
}

// A page whose data differ per DUT, written by the CPU between two runs.
// No run checks its status, so the CPU does, right after the page.
StdNand::u32 StdNand::PerDutProgramPage(u32 block, u32* dieBlocks, u32 page, u8* const* data, u32 words)
{
    const u32 polls = m_pDevParms->program_poll_count;
    if (BlkAddSet(kProgramSetup, false, block, dieBlocks, page, polls, false))
        return RESULT_OK;
    BusOp op;
    op.DataOut(PageData::PerSocketBuffers(data), words).Cmd(kProgramConfirm).Pause(10);
    // The ready wait's time-out is reported and the status read all the same.
    const unsigned waited = ReadyWait(op, static_cast<int>(polls)).size();
    ProgStatusPoll(ProgStatusCompare(op.Cmd(kReadStatus)));
    BusResult r = Exec(op);
    if (r.timed_out && r.next == waited) {
        (void)MisCompare(AlgorithmTypes::PROGRAM, r.status, DeviceAddrCompute(block, page), 0);
        r = Exec(op, waited);
    }
    return ReportProgFail(block, page, r.status);
}

// The status of a good page program: ready, not write-protected (0x80), no
// failure (0x01).  The CPU's status reads and the state machine's runs both
// compare against it.
StdNand::u16 StdNand::GoodProgStatus() const
{
    return static_cast<u16>(m_ReadyMask | 0x80);
}
StdNand::u16 StdNand::GoodProgStatusMask() const
{
    return static_cast<u16>(~(m_ReadyMask | 0x81));
}
BusOp& StdNand::ProgStatusCompare(BusOp& op) const
{
    return op.CmpValue(GoodProgStatus()).CmpMask(GoodProgStatusMask());
}

// Reads the status (READ STATUS already sent) until every DUT shows a good
// program or the poll count is spent; its result's status: the DUTs that
// do not.
BusOp& StdNand::ProgStatusPoll(BusOp& op) const
{
    return op.StatusPoll(m_pDevParms->program_poll_count, (m_pDevParms->option_flags & OF_REISSUE_STATUS_CMD) != 0,
                         kReadStatus, 10);
}

StdNand::u32 StdNand::ReportProgFail(u32 block, u32 page, u8 mask)
{
    if (!mask)
        return RESULT_OK;
    Dbg("Program fail, log_blk %d, page %d\n", block, page);
    return MisCompare(AlgorithmTypes::PROGRAM, mask, DeviceAddrCompute(block, page), CmpValueGet()) == 0
               ? RESULT_PROGRAM_FAIL
               : RESULT_OK;
}

StdNand::u32 StdNand::GetProgResult(u32 block, u32*, u32 page)
{
    BusOp op;
    ProgStatusCompare(op);
    u8 mask = 0;
    if (!(m_pDevParms->option_flags & OF_FORCE_STD_MODE) && m_nand_api_p->Facts().speed_up) {
        Exec(op);
        mask = m_nand_api_p->ProgramStatus();
    } else {
        if (m_uSdelayBusyPoll)
            op.Pause(m_uSdelayBusyPoll * 10);
        mask = Exec(ProgStatusPoll(op.Cmd(kReadStatus))).status;
    }
    return ReportProgFail(block, page, mask);
}

StdNand::u32 StdNand::ProgStatusCheck()
{
    BusOp op;
    const u8 mask = Exec(ProgStatusPoll(ProgStatusCompare(op.Cmd(kReadStatus)))).status;
    if (!mask)
        return RESULT_OK;
    return MisCompare(AlgorithmTypes::PROGRAM, mask, 0, CmpValueGet()) == 0 ? RESULT_PROGRAM_FAIL : RESULT_OK;
}

StdNand::u8 StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8** data)
{
    if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS)
        return data[0] ? 0xFF : 0;
    int present = 0;
    for (int i = 0; i < 4; ++i)
        if (data[i])
            ++present;
    if (present == 0)
        return 0;
    if (present == 4)
        return 0xFF;
    const u8 active = static_cast<u8>(ActiveDuts());
    u8 m = active;
    for (int i = 0; i < 4; ++i)
        if ((active & (1u << i)) && !data[i])
            m &= static_cast<u8>(~(1u << i));
    return m == active ? 0xFF : m;
}

// Interrupts stay masked through an 8-bit page of a device that repeats
// READ CONFIRM.
BusOp& StdNand::PageOut(BusOp& op, const u8* data, u32 words) const
{
    return op.DataOut(PageData::OneBuffer(data), words,
                      m_DataWidth == 8 && (m_pDevParms->protocol_flags & PF_REPEAT_READ_CONFIRM) != 0);
}

StdNand::u8 StdNand::QueryExpOnChipECCState(int block)
{
    return static_cast<u8>((m_bHardwareECC ? 0xF : 0) | m_bb_mgr_p->QueryExpOnChipECCState(block));
}
