// The NAND device algorithm: identifies, erases, blank-checks, programs,
// verifies and reads one NAND type in up to four gang sockets, driving the
// controller FPGA through NANDHardwareAPI and the job's bad-block scheme
// through the BadBlockMgr interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FlashAlg64.h"
#include "bbm/BadBlockMgr.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNandParams.h"
#include "nand/write_guard.h"
#include "platform/regs.h"

class StdNand : public FlashAlg64 {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;
    using u64 = std::uint64_t;

    // Form 1: obsolete record without pins.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* np, bool use8BitMarks);
    // Form 2: this device's form.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* np, u32 availStart, u32 dataStart,
            u32 availSize, u32 availEnd, u32 dataEnd, bool use8BitMarks);
    // Form 3: with an OTP description.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* np, NAND_OTP_Info* otp,
            u32 availStart, u32 dataStart, u32 availSize, u32 availEnd, u32 dataEnd, bool use8BitMarks);
    // Form 4: with die records.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* np, NAND_OTP_Info* otp,
            NandDieInfo* dies, u32 availStart, u32 dataStart, u32 availSize, u32 availEnd, u32 dataEnd,
            bool use8BitMarks);

    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* np,
                              bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* np,
                              u32 availStart, u32 dataStart, u32 availSize, u32 availEnd, u32 dataEnd,
                              bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* np,
                              NAND_OTP_Info* otp, u32 availStart, u32 dataStart, u32 availSize, u32 availEnd,
                              u32 dataEnd, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* np,
                              NAND_OTP_Info* otp, NandDieInfo* dies, u32 availStart, u32 dataStart, u32 availSize,
                              u32 availEnd, u32 dataEnd, bool use8BitMarks);

    static void* operator new(std::size_t, void* place) { return place; }
    static void operator delete(void*, void*) {}
    static void operator delete(void*) {}

    // Form 5: sector groups and 64-bit parameters.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* np, NAND_OTP_Info* otp,
            NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 availStart, u64 dataStart, u64 availSize,
            u64 availEnd, u64 dataEnd, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* np,
                              NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                              u64 availStart, u64 dataStart, u64 availSize, u64 availEnd, u64 dataEnd,
                              bool use8BitMarks);

    ~StdNand() override;

    // Entries of the definition's sector table when it lists fewer sectors
    // than DEVPARMS dev_sectors; sectors beyond it follow the block layout.
    void DevSectorEntriesSet(u32 n) { m_NumDevSectorEntries = n; }

    using FlashAlg64::Program;
    using FlashAlg64::Read;
    using FlashAlg64::Verify;

    // AlgImagePaging / FlashAlg64 interface.
    u32 Program(ImagePageInfo& info) override;
    u32 Verify(ImagePageInfo& info) override;
    u32 VerifySecProt() override;
    u32 Read(ImagePageInfo& info) override;
    bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out) override;
    u32 ReadSecProt() override;

    virtual bool IDCheckNoDieSwitch(char* failmsg);
    virtual void SetUpPrePowerUp();
    virtual void SetUpPostPowerUp();
    virtual u32 ProgStatusCheck();
    virtual u32 GetProgResult(u32 block, u32* dieBlocks, u32 page);
    // The flash interface's one-block erase stays as FlashAlg64 has it.
    using FlashAlg64::EraseBlock;
    virtual u32 EraseBlock(u32 block, u32* dieBlocks, u32* phys);
    virtual u32 ProgramBlock_Std(ImagePageInfo& info, u32 block, u32* dieBlocks);
    virtual u32 ProgramBlock_SM(ImagePageInfo& info, u32 block, u32* dieBlocks);
    virtual u32 VerifyBlock_Std(ImagePageInfo& info, u32 block, u32* dieBlocks);
    virtual u32 VerifyBlock_SM(ImagePageInfo& info, u32 block, u32* dieBlocks);
    virtual u32 PreProgVeriBlocks();
    virtual void PreProgVeriBlocksFlagRestore();
    virtual u32 BlankCheckOTP();
    virtual u32 ProgramOTP(ImagePageInfo& info);
    virtual u32 VerifyOTP(ImagePageInfo& info);
    virtual u32 ReadOTP(ImagePageInfo& info);
    virtual u32 BlockNumTranslate(u32 logical, u32* phys, u32* dieBlocks, u32* dies);
    virtual u8 MisCompare(DEV_OP_E op, u8 dutMask, u32 address, u16 data);
    virtual bool CheckDieExist(u32 die, u32* dies);
    virtual bool SwitchToDie(u32 die, u32* dies);
    virtual int GetBBMarkPages(int block);
    virtual int GetRealBBMarkPage(int block, int k);

    // CXAlgorithm / FlashAlg interface.
    u32 Initialize() override;
    u32 AlgoTypeGet() override;
    u32 PowerUp() override;
    u32 PowerDown() override;
    u32 IDCheck() override;
    u32 BlankCheck() override;
    u32 Erase() override;
    u32 Protect() override;

    // Which of its blocks a pass takes: those the host enables for
    // `enables` (an enable kind of the host's; kEveryBlock: all of them),
    // the host numbering them from the device's block-select base or from
    // 0; and whether the host's abort check comes before the enable check.
    struct BlockRule {
        int enables;
        bool from_select_base;
        bool abort_first;
    };
    static constexpr int kEraseEnables = 0;
    static constexpr int kProgramEnables = 1;
    static constexpr int kEveryBlock = -1;

    // Access primitives.
    bool SetDutsState(u32 wanted);
    void DisableAllDutsExcept(int keep, bool* switchedOff);
    void EnableDutsExcept(int keep, bool* switchedOff);
    static u32 GetSocketEnumFromWord(u16 socket);
    u32 BlkAddSet(u8 cmd, bool waitAndRepeat, u32 block, u32* dieBlocks, u32 page, u32 pollCount, bool rowOnly);
    u32 BlkAddSet(u8 cmd, bool waitAndRepeat, u32 block, u32 page, u32 pollCount, bool rowOnly);
    u32 BusyWait(int count, DEV_OP_E op, u32 address, bool report);
    u32 ResetDie();
    u32 ResetDevice();
    void GenerateDevAddr(u32* dieBlocks, u32 page, u32* words);
    static u32 DeviceAddrCompute(u32 block, u32 page) { return (block << 12) | page; }
    void GetDutsValue(u16* values);

    // Power-up and identification.
    void InitAPIParams(NAND_API_PARMS* parms);
    bool IDCheckLoop(int count);

    // Bad-block detection and marking.
    u32 BadBlockMemUpdate(u8* table);
    u16 SpecialBBmarkCompare(const u16* codes);
    bool IsBlockBad(int dut, u32 block);
    void AddNewBadBlocksToTable(u8* table);
    u32 PageProgramDut(int dut, u32 block, u32* dieBlocks, u32 page, u8* data, u32 words);
    void FillBadBlock();
    void MarkBadBlock();
    void WriteNewBadBlocks();
    u32 SetBadBlockMarks();

    // Erase, blank check.
    u32 EraseFullDevice();
    u32 EraseUsingBBM();
    u32 BlankCheck_Std();
    u32 BlankCheck_SM();

    // Program and verify.
    u32 Program_Std(ImagePageInfo& info);
    u32 Program_SM(ImagePageInfo& info);
    u32 Verify_Std(ImagePageInfo& info);
    u32 Verify_SM(ImagePageInfo& info);
    // Pass shared by Program and Verify: the standard, super-boost or
    // speed-up path, then the OTP area and a device reset (reset_fail when
    // it fails); clears the operation's first-op-after-power-up bit.
    u32 RunProgramOrVerify(ImagePageInfo& info, DEV_OP_E op, u32 (StdNand::*std_pass)(ImagePageInfo&),
                           u32 (StdNand::*sm_pass)(ImagePageInfo&), u32 (StdNand::*otp_pass)(ImagePageInfo&),
                           u32 reset_fail, u8 first_op_bit);
    int ProgramPagePrologue(ImagePageInfo& info, u32 block, u32 page, u32& words, BadBlockMgr::DATA_MODE_E& mode,
                            u8** data);
    int VerifyPagePrologue(ImagePageInfo& info, u32 block, u32 page, u32& words, BadBlockMgr::DATA_MODE_E& mode,
                           u8** data);
    void VerifyBlockSetUp(u32 block);
    void VerifyAllowancesSetUp(u32 block);
    u32 ReportSmCompare(u32 block, u32 page, u8 result);
    // The status of a good page program and the bits left out of it.
    u16 GoodProgStatus() const;
    u16 GoodProgStatusMask() const;
    // The good program status into the compare registers, and its poll
    // (READ STATUS sent before it), added to an operation.
    BusOp& ProgStatusCompare(BusOp& op) const;
    BusOp& ProgStatusPoll(BusOp& op) const;
    u32 ReportProgFail(u32 block, u32 page, u8 mask);
    void PageErrorLimits(u32* limit) const;
    u32 VerifyBlockCount();
    u8 CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8** data);
    // A page's data cycles, the same on every DUT, added to an operation.
    BusOp& PageOut(BusOp& op, const u8* data, u32 words) const;
    u8 QueryExpOnChipECCState(int block);
    void SetChipECC(u8 state) { m_OnChipECCState = state; }
    u32 PageVerifyGang(u32 block, u32 page, const u8* data, u32 words);
    u32 PageVerifySet(u32 block, u32 page, u8* const* data, u32 words);
    u16 ProcessVerifyBitFail(u32 block, u32 page, u16 mask, int32_t* counts);

    // Super-Boost.
    u32 PV_SB(ImagePageInfo& info, DEV_OP_E op);
    bool SB_Seek(u64 pos);
    void CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& info);

    // Image side of programming.
    void CheckImageBadBlkmark(u32 words, u8** data, BadBlockMgr::DATA_MODE_E mode, u32 block, u32 page,
                              const u16* table);
    u32 CheckBlockFreePages(ImagePageInfo& info, u32 block);
    bool SkipPageAsFree(u32 block, u32 page);
    u32 CheckPageFree(u8* data, u32 block, u32 page, u16 words);

    // Write guard (nand/write_guard.cpp).  The record is opened with the
    // bad-block table; GuardListsBuilt arms it for the DUTs whose list a
    // power-up has built.  GuardPage narrows a programmed page's DUT
    // selection (0xF = every active DUT) to the DUTs that may take it: -1
    // none, -2 the host ended the operation on a report.  GuardErase
    // answers the DUTs that may erase the block `logical` translates to.
    // GuardNamedMissed fails the DUTs that no page of a block named for
    // pre-programming reached.  GuardReport posts and reports each finding;
    // false: the host ended the operation.
    void GuardListsBuilt(u8 duts);
    int GuardPage(u32 block, u32 page, int sel);
    u8 GuardErase(u32 logical, const u32* phys, bool& goOn);
    bool GuardNamedMissed(u32 logical);
    bool GuardReport(DEV_OP_E op, u32 logical, u32 page, const WriteGuard::Finding* found);

    // ---- members (declaration order of the device algorithm) ----
    BadBlockMgr* m_bb_mgr_p;
    NANDHardwareAPI* m_nand_api_p;
    u32 m_AleStyle, m_DevBlocks, m_LogicalBlocks, m_BlkBadMax;
    u64 m_DieAvailStart, m_DieDataStart, m_DevAvailSize, m_DieAvailEnd, m_DieDataEnd;
    u64 m_BlockSelectBase;
    u64 m_SBImagePos;
    NAND_OTP_Info* m_pOTPInfo;
    u32 m_PagesPerBlock, m_MainWords, m_SpareWords;
    u32 m_PageWords, m_PageBytes;
    u32 m_read_timeout, m_reset_timeout;
    u8 m_WaitStates;
    u32 m_CurPageErrorBitsAllowed, m_PageErrorBitsAllowed;
    u32 m_pdwErrorBitsAllowLeftInBlock[4];
    u32 m_ErrorBitsAllowedPerChip;
    int32_t m_pErrorBitsAllowLeftPerChip[4];
    u32 m_BitErrorStats[4][4];
    u32 m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE, m_pinSE;
    const char* m_BBSchemeSFName;
    u16 m_DefaultBBMarkCompMask;
    u16 m_ReadyMask;
    u8 m_DataWidth;
    u32 m_BadBlkmarkOffset;
    u16 m_BBMarkCompMask;
    u8 m_VerifyStep;
    u8 m_bUse8BitBadBlockMarking;
    u8 m_bLegacyAdapter;
    u8 m_bCheckBBMarkInDataFile, m_bInitialized, m_bVerifyAfterProg;
    u8 m_bResetBeforeProgram, m_bResetBeforeRead;
    u8 m_bForceOTPBlankCheck;
    u8 m_bReadDone;
    u8 m_bImageMarksChecked;
    u8* m_PrimaryBadBlockInfo_p;
    u8* m_SecondaryBadBlockInfo_p;
    int m_MarkBadResult;
    int* m_NumBlocksToMarkBad;
    u32** m_pBlocksToMarkBad;
    u8* m_pMarkPageBuf;
    int m_NumMarkPages;
    u8* m_pBadBlockInfoCopy;
    u32 m_DisabledDuts;
    NandDieInfo* m_pDieInfo;
    u8 m_FirstOpAfterPowerUp;
    u32 m_BBHandlingType;
    u8 m_bFill00InitialBB;
    u8* m_pPageFreeStatus;
    u16* m_pBlockLastFreeSpaceBgnPage;
    u8 m_bSkipFreePages, m_bSkipLastFreeSpace;
    u32 m_uSdelayBusyPoll;
    u32 m_BBMarkStyle, m_BadBlockDetection;
    u8* m_pPreProgFlags;
    u8 m_OnChipECCState;
    u8 m_bHardwareECC, m_bNoSafetyIDCheck;
    u32 m_NumExtraIDs;
    u16 m_ExtraIDs[10];

    // Bookkeeping of this implementation: the die record built when the
    // definition gives none, and the number of pre-program flag bytes held.
    NandDieInfo m_DefaultDie;
    u32 m_NumPreProgFlags;
    int m_MarkPageCount;        // mark pages per block, -1 until computed
    int m_MarkPageOf[4];        // page of the k-th mark page, -1 until computed
    u32 m_LastScannedBlock;     // last block whose free pages were scanned
    u32 m_NumDevSectorEntries;  // 0: the sector table has dev_sectors entries
    WriteGuard m_Guard;         // what each socket's blocks were written with since their erase

private:
    // ---- The job's set-up (nand/stdnand_init.cpp) ----
    // The job's settings by concern, each with the setting it holds and its
    // value when the job gives none.  A group is read in one piece by the
    // step that takes it, not all at the start of the job: a set-up refused
    // at one step has not asked for the later steps' settings, and the
    // job's report names those the job gave as never read.
    struct JobSettings {
        // A setting without a default: whether the job gives it, and its
        // value when it does.
        struct Given {
            bool given;
            u32 value;
        };
        // The devices' marks; read before the scheme is built.
        struct Marks {
            Given max_bad;   // "BB: max allowed": below the device's blocks
            Given position;  // "BB: mark position": below the spare words
            Given mask;      // "BB: mark mask": 0xFFFF = the device's own
        };
        // What is checked of the image and of the pages read back.
        struct Checks {
            u32 marks_in_file;    // "Check BB Marker In DataFile", 1
            u32 page_error_bits;  // "Error bits allowed in one page", 0
            u32 chip_error_bits;  // "Error bits allowed per chip", 0 = no limit
        };
        // What the job does beside programming.
        struct Options {
            bool force_otp_blank_check;  // "Force OTP Blank Check"
            u32 bb_handling_type;        // "Bad block handling type", 1
            u32 fill00_initial_bb;       // "Fill00 to Initial BB", 0; program jobs only
        };
        // Pages of all 0xFF left unprogrammed.
        struct FreePages {
            bool pages;       // "Skip Free Pages"
            bool last_space;  // "Skip Last Free Space"
        };
        // How the devices are identified and driven: the safety ID check,
        // their on-chip ECC, the Super-Boost path and the extra IDs they
        // must answer.
        struct Devices {
            bool no_safety_id_check;   // "forcely close safety ID check"
            bool hardware_ecc;         // "Hardware ECC" = 1
            bool disable_super_boost;  // "Disable Super-Boost"
            u32 extra_ids;             // "extra ID: check extra IDs", 1 to 10, else none
            u16 extra_id[10];          // "extra ID: <n>th ID value", 0xFFFF
        };
        // Read by their own steps: "Verify After Programming" (0 or 1),
        // "Verify Level" (10, 25, 50 or 100 %, 100) and "bad block
        // detection" (0).
    };
    JobSettings::Given Setting(const char* name) const;
    u32 SettingOr(const char* name, u32 fallback) const;
    JobSettings::Marks ReadMarks() const;
    JobSettings::Checks ReadChecks() const;
    JobSettings::Options ReadOptions() const;
    JobSettings::FreePages ReadFreePages() const;
    JobSettings::Devices ReadDevices() const;

    // The steps of InitializeJob, in their order.
    void InitializeJob();
    void AllocateBadBlockTables();
    void OpenDriver();
    void TakeMarks(const JobSettings::Marks& s);
    void SetBusyPollDelay();
    void SetUpScheme();
    BadBlockMgr::BB_SCHEME_PARAMS SchemeRecord() const;
    void TakeChecks(const JobSettings::Checks& s);
    void TakeOptions(const JobSettings::Options& s);
    void SetReadyMask();
    void SetUpVerify();
    void AllocateMarkPage();
    void TakeFreePages(const JobSettings::FreePages& s);
    void SetUpMarkDetection();
    void SetUpDies();
    void NoteDeviceOptions();
    void AllocatePreProgFlags();
    void TakeSafetyAndEcc(const JobSettings::Devices& s);
    void DecideSuperBoost(const JobSettings::Devices& s);
    void TakeExtraIds(const JobSettings::Devices& s);

    void CtorInit();
    void CommonCtor(DEVPARMS* parms, u32 mainWords, u32 spareWords, u32 pagesPerBlock, u32 devBlocks, u32 logicalBlocks,
                    u32 blkBadMax, u32 aleStyle, u32 readTimeout, u32 resetTimeout, bool use8BitMarks);
    void CheckW318SePin();
    void DriverSetUp();

    // Bus operations on the FPGA driver: an operation run whole from
    // instruction `from` on; run with its ready waits reported as
    // BusyWait reports them (answers 1 when a report ends it); a ready
    // wait of `count` polls, the address cycles of a table on the DUTs'
    // lanes and the die's CE pin added to an operation.
    BusResult Exec(const BusOp& op, unsigned from = 0);
    u32 RunOp(const BusOp& op, DEV_OP_E devop, u32 address, bool report);
    BusOp& ReadyWait(BusOp& op, int count) const;
    BusOp& AddrLanes(BusOp& op, const u8 (*table)[6], unsigned first, unsigned count) const;
    BusOp& Ce(BusOp& op, BusInstr::Level level) const;
    // Operations of one instruction.
    void CmdCycle(u8 cmd);
    void CePulse();
    void CeHigh();
    void CeLow();
    u16 GangRead();
    void CmpValueSet(u16 value);
    void CmpMaskSet(u16 value);
    u16 CmpValueGet();
    u16 CmpMaskGet();
    u16 ActiveDuts();
    u32 DieCount() const;
    unsigned FullAddrCycles() const;
    unsigned ColumnBytes() const;
    bool LargePage() const;
    u32 PageReadStart(u32 block, u32* dieBlocks, u32 page, bool repeatConfirm, bool noIntVerify = false);
    bool SafetyIdCheck(const char* fmt, u32 number);
    u32 ScanTable(u8* table);
    bool ScanPageCheck();
    u32 ScanDefault(u8* table);
    void SwitchBackOn(const bool* switchedOff);
    bool ProgramBlockEnter(u32 block, const u32* phys);
    u32 PerDutProgramPage(u32 block, u32* dieBlocks, u32 page, u8* const* data, u32 words);
    u8 ReportPageFailure(DEV_OP_E op, u8 mask, u32 address, u16 data);
    u32 OtpSequence(ImagePageInfo* info, int kind);
    u32 BlockImageRange(u32 block, u64& start, u64& size) const;
    bool SectorRange(u32 index, u64& start, u64& length) const;
    [[noreturn]] void Raise(u32 code, int line, const char* text);
    // Page operations: a pass of the kind with this device's compare mask
    // and good program status; a page of (dieBlocks, page) with its data
    // (or as the scheme gave them: mode, data), words and run cycles.  The
    // passes' steps in the driver's page runs.
    PagePass PagePassOf(PagePass::Kind kind) const;
    PageOp PageOpOf(u32* dieBlocks, u32 page, const PageData& data, u32 words, u32 cycles);
    PageOp PageOpOf(u32* dieBlocks, u32 page, BadBlockMgr::DATA_MODE_E mode, u8* const* data, u32 words,
                    u32 cycles);
    struct VerifySteps;
    struct ProgramSteps;
    struct StreamSteps;
    void PostLine(const char* text);

    // The blocks a pass walks: first up to last, as its rule takes them.
    struct BlockWalk {
        u32 first;
        u32 last;
        BlockRule rule;
    };
    struct WalkNoStep {
        template <typename... A>
        bool operator()(const A&...) const
        {
            return true;
        }
    };
    // The block loop every pass shares: enable and abort checks (an abort
    // sets RESULT_ABORTED), translation and the die loop, while result stays
    // RESULT_OK; answers the block it stopped at.  The pass's steps:
    // die(b, dieBlocks, phys) on each present die (sets result to stop);
    // block(b, phys) after the translation and enter(b) before it, each
    // leaving the block out when false; leave(b) after the die loop;
    // disabled(b) for a block the host has not enabled.
    template <typename Die, typename Block = WalkNoStep, typename Enter = WalkNoStep, typename Leave = WalkNoStep,
              typename Disabled = WalkNoStep>
    u32 WalkBlocks(const BlockWalk& w, u32& result, Die die, Block block = {}, Enter enter = {}, Leave leave = {},
                   Disabled disabled = {});
    // The pages of a block on one die in a pass of page operations:
    // page(p) for each of `pages` while result stays RESULT_OK (false: the
    // pages stop at p), between the driver's start of the block's pages and
    // their end (the last run ended, failed: the pages stopped on a
    // failure); answers the end's failure.
    template <typename Page>
    u32 BlockPages(PageSteps& steps, u32 pages, const u32& result, Page page);
};

template <typename Page>
StdNand::u32 StdNand::BlockPages(PageSteps& steps, u32 pages, const u32& result, Page page)
{
    m_nand_api_p->BlockPagesBegin();
    u32 p = 0;
    for (; p < pages && result == RESULT_OK; ++p)
        if (!page(p))
            break;
    return m_nand_api_p->BlockPagesEnd(steps, p, result != RESULT_OK);
}

template <typename Die, typename Block, typename Enter, typename Leave, typename Disabled>
StdNand::u32 StdNand::WalkBlocks(const BlockWalk& w, u32& result, Die die, Block block, Enter enter, Leave leave,
                                 Disabled disabled)
{
    const auto aborted = [&] {
        if (!m_pFlashProgAPI->SysEvtChk())
            return false;
        result = RESULT_ABORTED;
        return true;
    };
    const u64 base = w.rule.from_select_base ? m_BlockSelectBase : 0;
    u32 b = w.first;
    for (; b < w.last && result == RESULT_OK; ++b) {
        if (w.rule.abort_first && aborted())
            break;
        if (w.rule.enables >= 0 &&
            !m_pFlashProgAPI->BlockEnableGet(static_cast<u32>(w.rule.enables), static_cast<u32>(b + base))) {
            disabled(b);
            continue;
        }
        if (!w.rule.abort_first && aborted())
            break;
        if (!enter(b))
            continue;
        u32 phys[4], dieBlocks[4], dies[4];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        if (!block(b, phys))
            continue;
        for (u32 d = 0; d < DieCount() && result == RESULT_OK; ++d) {
            if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies))
                continue;
            die(b, dieBlocks, phys);
        }
        leave(b);
    }
    return b;
}

// Module-wide state of the NAND algorithm.
extern bool bDisable_SB;
extern std::uint16_t default_BBmark_16bitsmallpage[33];
extern const char* strSFVerfiyAfterProg;
extern const char* strSFVerfiyLevel;

// Returns the module-wide state above to its state at load, as a fresh
// load of the module would.
void StdNandLoadReset();

// AlgoCreate: builds this module's device algorithm in the object buffer.
CXAlgorithm* AlgoCreate();
