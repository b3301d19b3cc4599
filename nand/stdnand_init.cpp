// Job initialization: job-long buffers, the FPGA driver, the bad-block
// scheme, the job's settings and the Super-Boost decision.
#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;

// Module-wide Super-Boost veto; once set it stays set.
bool bDisable_SB = false;

// Mark-code table of 16-bit small-page devices: the mark word must be all
// ones, then six words are skipped.
std::uint16_t default_BBmark_16bitsmallpage[33] = {2, 0, 0, 0, 0, 0, 15};

void StdNandLoadReset()
{
    bDisable_SB = false;
    const std::uint16_t atLoad[33] = {2, 0, 0, 0, 0, 0, 15};
    std::memcpy(default_BBmark_16bitsmallpage, atLoad, sizeof atLoad);
}

const char* strSFVerfiyAfterProg = "Verify After Programming";
const char* strSFVerfiyLevel = "Verify Level";

void StdNand::PostLine(const char* text)
{
    m_pFlashProgAPI->EvtLogPost(text);
}

StdNand::u32 StdNand::Initialize()
{
    InitializeJob();
    return 0;
}

// The job's set-up, as its steps.  Each group of settings is read by the
// step that takes it (see JobSettings); a step that refuses a value stops
// the set-up there.
void StdNand::InitializeJob()
{
    Dbg("*******StdNand was built at %s*******************\n", __TIME__);
    AllocateBadBlockTables();
    CXAlgorithm::Initialize();
    OpenDriver();
    TakeMarks(ReadMarks());
    SetBusyPollDelay();
    DriverSetUp();
    SetUpScheme();
    TakeChecks(ReadChecks());
    TakeOptions(ReadOptions());
    SetReadyMask();
    SetUpVerify();
    AllocateMarkPage();
    TakeFreePages(ReadFreePages());
    SetUpMarkDetection();
    SetUpDies();
    NoteDeviceOptions();
    AllocatePreProgFlags();
    PostLine("While an addressed error report, The address is formatted as:\n");
    PostLine("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");
    const JobSettings::Devices devices = ReadDevices();
    TakeSafetyAndEcc(devices);
    DecideSuperBoost(devices);
    TakeExtraIds(devices);
}

// ---- Reading the settings ----

StdNand::JobSettings::Given StdNand::Setting(const char* name) const
{
    JobSettings::Given s = {false, 0};
    s.given = m_pFlashProgAPI->SFValueGet(name, &s.value) != 0;
    return s;
}

StdNand::u32 StdNand::SettingOr(const char* name, u32 fallback) const
{
    u32 v = fallback;
    m_pFlashProgAPI->SFValueGet(name, &v);
    return v;
}

StdNand::JobSettings::Marks StdNand::ReadMarks() const
{
    JobSettings::Marks s;
    s.max_bad = Setting("BB: max allowed");
    s.position = Setting("BB: mark position");
    s.mask = Setting("BB: mark mask");
    return s;
}

StdNand::JobSettings::Checks StdNand::ReadChecks() const
{
    JobSettings::Checks s;
    s.marks_in_file = SettingOr("Check BB Marker In DataFile", 1);
    s.page_error_bits = SettingOr("Error bits allowed in one page", 0);
    s.chip_error_bits = SettingOr("Error bits allowed per chip", 0);
    return s;
}

StdNand::JobSettings::Options StdNand::ReadOptions() const
{
    JobSettings::Options s;
    const JobSettings::Given otp = Setting("Force OTP Blank Check");
    s.force_otp_blank_check = otp.given && otp.value != 0;
    s.bb_handling_type = SettingOr("Bad block handling type", 1);
    s.fill00_initial_bb = SettingOr("Fill00 to Initial BB", 0);
    return s;
}

StdNand::JobSettings::FreePages StdNand::ReadFreePages() const
{
    JobSettings::FreePages s;
    const JobSettings::Given pages = Setting("Skip Free Pages");
    const JobSettings::Given last = Setting("Skip Last Free Space");
    s.pages = pages.given && pages.value != 0;
    s.last_space = last.given && last.value != 0;
    return s;
}

StdNand::JobSettings::Devices StdNand::ReadDevices() const
{
    JobSettings::Devices s = {};
    const JobSettings::Given safety = Setting("forcely close safety ID check");
    s.no_safety_id_check = safety.given && safety.value != 0;
    const JobSettings::Given ecc = Setting("Hardware ECC");
    s.hardware_ecc = ecc.given && ecc.value == 1;
    const JobSettings::Given sb = Setting("Disable Super-Boost");
    s.disable_super_boost = sb.given && sb.value != 0;
    const JobSettings::Given ids = Setting("extra ID: check extra IDs");
    s.extra_ids = ids.given && ids.value >= 1 && ids.value <= 10 ? ids.value : 0;
    for (u32 n = 1; n <= s.extra_ids; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "extra ID: %dth ID value", n);
        s.extra_id[n - 1] = static_cast<u16>(SettingOr(name, 0xFFFF));
    }
    return s;
}

// ---- The steps ----

// The tables hold no bad block until a power-up has read the devices'
// marks; until then the write guard refuses every write.  Its record of the
// blocks lives as long as the table.
void StdNand::AllocateBadBlockTables()
{
    if (!m_PrimaryBadBlockInfo_p) {
        m_PrimaryBadBlockInfo_p = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_DevBlocks));
        if (!m_PrimaryBadBlockInfo_p)
            Raise(553, __LINE__, "No enough memory m_PrimaryBadBlockInfo_p");
        std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
        m_Guard.Open(m_PrimaryBadBlockInfo_p, m_DevBlocks, m_PagesPerBlock);
    }
    if (!m_SecondaryBadBlockInfo_p) {
        m_SecondaryBadBlockInfo_p = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_DevBlocks));
        if (!m_SecondaryBadBlockInfo_p)
            Raise(553, __LINE__, "No enough memory m_SecondaryBadBlockInfo_p");
        std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    }
}

void StdNand::OpenDriver()
{
    if (!m_nand_api_p)
        m_nand_api_p = NANDHardwareAPI::CreateObj();
    if (m_nand_api_p->Initialize(m_pFlashProgAPI, m_bLegacyAdapter != 0) != 0)
        Raise(552, __LINE__, "NandAPI initialize failed");
}

// The limit of bad blocks, the mark's position and its compare mask; a
// 16-bit small-page device's mark-code table follows the position and mask.
void StdNand::TakeMarks(const JobSettings::Marks& s)
{
    if (s.max_bad.given && s.max_bad.value < m_DevBlocks)
        m_BlkBadMax = s.max_bad.value;

    const bool small16 = m_pDevParms->data_width > 8 && m_MainWords < 1024;
    if (s.position.given && s.position.value < m_SpareWords) {
        const u32 v = s.position.value;
        m_BadBlkmarkOffset = v;
        if (m_pDevParms->data_width == 16 && m_MainWords < 1024) {
            for (int i = 0; i < 32; ++i)
                default_BBmark_16bitsmallpage[i] = 0;
            default_BBmark_16bitsmallpage[32] = 15;
            if (v < 32)
                default_BBmark_16bitsmallpage[v] = 2;
        }
    }

    m_BBMarkCompMask = m_DefaultBBMarkCompMask;
    if (s.mask.given && s.mask.value != 0xFFFF && m_pDevParms->data_width > 8 && !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = static_cast<u16>(s.mask.value);
        if (small16) {
            const u16 mask = m_BBMarkCompMask;
            const int shift = mask == 0 ? 0 : mask == 0xFF00 ? 2 : mask == 0x00FF ? 4 : -1;
            if (shift >= 0) {
                for (int i = 0; i < 32; ++i) {
                    u16& c = default_BBmark_16bitsmallpage[i];
                    if (c == 2 || c == 4 || c == 6)
                        c = static_cast<u16>(2 + shift);
                    else if (c == 1 || c == 3 || c == 5)
                        c = static_cast<u16>(1 + shift);
                }
            }
        }
    }
    Dbg("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", m_BlkBadMax, m_BadBlkmarkOffset,
        m_BBMarkCompMask);
}

void StdNand::SetBusyPollDelay()
{
    const u32 pollDelay = (m_pDevParms->reset_flags & RF_BUSY_POLL_DELAY) >> RF_BUSY_POLL_DELAY_SHIFT;
    m_uSdelayBusyPoll = pollDelay ? 50u * ((1u << pollDelay) - 1u) : 0;
    Dbg("m_uSdelayBusyPoll = #%d(uS)\n", m_uSdelayBusyPoll);
}

// Builds the job's scheme from the record once; the scheme's own mark
// offset, when it has one, replaces the setting's.
void StdNand::SetUpScheme()
{
    BadBlockMgr::GetAllBBSchemes();
    if (!m_bb_mgr_p) {
        BadBlockMgr::BB_SCHEME_PARAMS params = SchemeRecord();
        m_bb_mgr_p = BadBlockMgr::Construct(&params, const_cast<char*>(m_BBSchemeSFName));
        if (m_bb_mgr_p) {
            const u32 off = m_bb_mgr_p->GetBadBlockMarkOffset();
            if (off)
                m_BadBlkmarkOffset = off & 0xFF;
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            m_bInitialized = 1;
        }
    }
    if (!m_bInitialized)
        Raise(553, __LINE__, "Initialization failed");
}

// What the scheme is built from: the device's geometry and its areas.
BadBlockMgr::BB_SCHEME_PARAMS StdNand::SchemeRecord() const
{
    BadBlockMgr::BB_SCHEME_PARAMS params = {};
    params.dev_blocks = m_DevBlocks;
    params.img_blocks = m_LogicalBlocks;
    params.pages_per_blk = m_PagesPerBlock;
    params.blk_bad_max = m_BlkBadMax;
    params.page_size = m_MainWords;
    params.spare_sz = m_SpareWords;
    params.api_p = m_pFlashProgAPI;
    params.dev_width = m_pDevParms->data_width;
    params.die_avail_start = static_cast<u32>(m_DieAvailStart);
    params.die_data_start = static_cast<u32>(m_DieDataStart);
    params.die_avail_end = static_cast<u32>(m_DieAvailEnd);
    params.die_data_end = static_cast<u32>(m_DieDataEnd);
    params.dev_avail_size = static_cast<u32>(m_DevAvailSize);
    return params;
}

// The image's marks and the error bits a page and a chip may hold; a page
// allowance the controller cannot count is refused.
void StdNand::TakeChecks(const JobSettings::Checks& s)
{
    char line[256];
    m_bCheckBBMarkInDataFile = s.marks_in_file != 0;

    m_PageErrorBitsAllowed = m_CurPageErrorBitsAllowed = s.page_error_bits;
    std::snprintf(line, sizeof line, "Error bits allowed in one page=#%d", m_PageErrorBitsAllowed);
    PostLine(line);

    m_ErrorBitsAllowedPerChip = s.chip_error_bits ? s.chip_error_bits : 0x0FFFFFFF;
    std::snprintf(line, sizeof line, "Error bits allowed per chip=#%d", m_ErrorBitsAllowedPerChip);
    PostLine(line);

    const BoardFacts board = m_nand_api_p->Facts();
    if (m_PageErrorBitsAllowed > 14 && board.fpga_version != 0xF116 && board.fpga_version != 0xF117)
        Raise(553, __LINE__, "Error bits allowed per page exceeds maximum of 14");
    if (m_PageErrorBitsAllowed > 254) {
        if (board.err_bits_per_sector == 0)
            Raise(553, __LINE__, "Error bits allowed per page exceeds maximum of 254");
        PostLine("We don't check SF <Error bits allowed in one page>");
    }
}

// Blank check of the OTP area, the scheme type for the erase and the fill
// of initial bad blocks, which only a program job may ask for.
void StdNand::TakeOptions(const JobSettings::Options& s)
{
    m_bForceOTPBlankCheck = s.force_otp_blank_check;
    if (m_bForceOTPBlankCheck)
        Dbg("Force OTP Blank Check Enabled \n");

    m_BBHandlingType = s.bb_handling_type;
    if (s.bb_handling_type == 0)
        Dbg("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    if (s.fill00_initial_bb != 0 && m_pFlashProgAPI->JobTypeGet() != 1)
        Raise(553, __LINE__, "\"Fill00 to Initial BB\" can only be used in Program Job");
    m_bFill00InitialBB = s.fill00_initial_bb != 0;
    if (m_bFill00InitialBB)
        Dbg("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
}

void StdNand::SetReadyMask()
{
    m_ReadyMask = 0x40;
    if (m_pDevParms->protocol_flags & PF_READY_BIT_SELECT) {
        m_ReadyMask = static_cast<u16>(1u << ((m_pDevParms->protocol_flags & PF_READY_BIT) >> PF_READY_BIT_SHIFT));
        Dbg("Ready Bit status is 0x%X\n", m_ReadyMask);
    }
}

// Verify after programming and the share of pages verified, each logged
// and refused when it is not one the module knows; the level is not read
// once the first is refused.
void StdNand::SetUpVerify()
{
    char line[256];
    const JobSettings::Given after = Setting(strSFVerfiyAfterProg);
    if (after.given) {
        std::snprintf(line, sizeof line, "%s=%d", strSFVerfiyAfterProg, after.value);
        PostLine(line);
        if (after.value > 1) {
            std::snprintf(line, sizeof line, "Unexpected setting for %s", strSFVerfiyAfterProg);
            Raise(553, __LINE__, line);
        }
        m_bVerifyAfterProg = static_cast<u8>(after.value);
    }

    const u32 level = SettingOr(strSFVerfiyLevel, 100);
    std::snprintf(line, sizeof line, "%s=%d", strSFVerfiyLevel, level);
    PostLine(line);
    switch (level) {
    case 10:
        m_VerifyStep = 10;
        break;
    case 25:
        m_VerifyStep = 4;
        break;
    case 50:
        m_VerifyStep = 2;
        break;
    case 100:
        m_VerifyStep = 1;
        break;
    default:
        std::snprintf(line, sizeof line, "Unexpected setting for %s", strSFVerfiyLevel);
        Raise(553, __LINE__, line);
    }
}

void StdNand::AllocateMarkPage()
{
    if (!m_pMarkPageBuf) {
        m_pMarkPageBuf = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_PageBytes));
        if (!m_pMarkPageBuf)
            Raise(553, __LINE__, "No enough memory m_pMarkPageBuf");
    }
    std::memset(m_pMarkPageBuf, 0xFF, m_PageBytes);
}

// Skipping free pages needs a bit per image page and each block's first
// page of its free end.
void StdNand::TakeFreePages(const JobSettings::FreePages& s)
{
    m_bSkipFreePages = s.pages;
    m_bSkipLastFreeSpace = s.last_space;
    if (m_bSkipFreePages)
        Dbg("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    if (m_bSkipLastFreeSpace)
        Dbg("Within a block, The last Free spaces which all pages are filled with all 0xFF will skip programming\n");
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace)
        return;
    const u32 statusBytes = (m_LogicalBlocks * m_PagesPerBlock + 7) / 8;
    if (!m_pPageFreeStatus) {
        m_pPageFreeStatus = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(statusBytes));
        if (!m_pPageFreeStatus)
            Raise(553, __LINE__, "No enough space for m_pPageFreeStatus");
    }
    if (!m_pBlockLastFreeSpaceBgnPage) {
        m_pBlockLastFreeSpaceBgnPage = static_cast<u16*>(m_pFlashProgAPI->MemAlloc(m_LogicalBlocks * sizeof(u16)));
        if (!m_pBlockLastFreeSpaceBgnPage)
            Raise(553, __LINE__, "No enough space for m_pBlockLastFreeSpaceBgnPage");
    }
    std::memset(m_pPageFreeStatus, 0, statusBytes);
    std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, m_LogicalBlocks * sizeof(u16));
}

// "bad block detection": the marks are read in the scheme's style rather
// than the device's.
void StdNand::SetUpMarkDetection()
{
    m_BadBlockDetection = SettingOr("bad block detection", 0);
    m_BBMarkStyle = 0;
    if (!m_BadBlockDetection)
        return;
    m_BBMarkStyle = static_cast<u32>(m_bb_mgr_p->BB_QueryStyle());
    PostLine("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
    PostLine("Please NOT insert programmed chips and blank chips together!\n");
    switch (m_BBMarkStyle) {
    case 2:
        PostLine("BBM Use BBMARK_TABLE BB mark style\n");
        break;
    case 1:
        PostLine("BBM Use BBMARK_PAGECHECK BB mark style\n");
        break;
    case 0:
        PostLine("BBM Use BBMARK_DEFAULT BB mark style\n");
        if (m_pDevParms->option_flags & OF_BBMARK_ZERO_IS_BAD)
            PostLine("value 0x00 of BB mark means bad block, otherwise good block\n");
        break;
    default:
        Raise(553, __LINE__, "Error: Unknown BB MARK STYLE");
    }
}

// A definition without die records is one die over the whole device.
void StdNand::SetUpDies()
{
    if (m_pDieInfo)
        return;
    if (DieCount() > 1)
        Raise(553, __LINE__, "Error: No die info while die numbers > 1");
    m_DefaultDie.DieDeviceID = m_pDevParms->device_id;
    m_DefaultDie.DieCEPin = m_pinCE;
    m_DefaultDie.FirstBlock = 0;
    m_DefaultDie.LastBlock = m_DevBlocks - 1;
    m_pDieInfo = &m_DefaultDie;
}

void StdNand::NoteDeviceOptions()
{
    Dbg("bad block detection is #%d\n", m_BadBlockDetection);
    Dbg("StdNand::Initialize DieNumber = #%d\n", DieCount());
    if (m_pDevParms->option_flags & SUBTRACT_STARTBLK)
        Dbg("SUBTRACT_STARTBLK for die block translate = true\n");
    if (m_pDevParms->option_flags & OF_FORCE_STD_MODE)
        Dbg("Force ZPII to use std mode\n");
    if (m_PageBytes % 4)
        Dbg("Warnning, pagesize = #%dB not 4bytes aligned!\n", m_PageBytes);
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        Dbg("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
            "supportted!\n");
}

// A flag per block the scheme pre-programs, and five more.
void StdNand::AllocatePreProgFlags()
{
    const int preProg = m_bb_mgr_p->GetNumBlocksPreProg();
    if (preProg <= 0)
        return;
    if (m_pPreProgFlags)
        m_pFlashProgAPI->MemFree(m_pPreProgFlags);
    m_pPreProgFlags = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(static_cast<u32>(preProg) + 5));
    m_NumPreProgFlags = 0;
    if (!m_pPreProgFlags)
        Raise(553, __LINE__, "No enough memory m_pPreProgFlags");
    m_NumPreProgFlags = static_cast<u32>(preProg);
    std::memset(m_pPreProgFlags, 0, m_NumPreProgFlags + 5);
    Dbg("#%d blocks needs to be pre-programmed!\n", preProg);
}

void StdNand::TakeSafetyAndEcc(const JobSettings::Devices& s)
{
    m_bNoSafetyIDCheck = s.no_safety_id_check;
    if (m_bNoSafetyIDCheck)
        PostLine("safety ID check(what is designed to make sure the chip is properly working while detect BB) had "
                 "been forcely closed, NOT recommend!\n");
    m_bHardwareECC = s.hardware_ecc;
}

// Super-Boost is vetoed for the module's life by skipped free pages, an
// enabled block with on-chip ECC, more than one die or the setting.
void StdNand::DecideSuperBoost(const JobSettings::Devices& s)
{
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        bDisable_SB = true;
        PostLine("Disable SB as Skip Free Pages enabled.\n");
    }
    const u32 progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    for (u32 b = 0; b < progBlocks; ++b) {
        if (m_pFlashProgAPI->BlockEnableGet(1, static_cast<u32>(b + m_BlockSelectBase)) &&
            QueryExpOnChipECCState(static_cast<int>(b))) {
            bDisable_SB = true;
            PostLine("Disable SB as On-Chip ECC enabled.\n");
            break;
        }
    }
    if (DieCount() > 1) {
        bDisable_SB = true;
        PostLine("Disable SB as Multi-Dies not supported yet\n");
    }
    if (s.disable_super_boost) {
        bDisable_SB = true;
        PostLine("Disable SB as special feature disabled it\n");
    }
    if (IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr)) {
        PostLine("WARNNING: Super-Boost can't fully support checking BB mark within data file\n");
        PostLine("Super-Boost can be disabled via speical feature [Disable Super-Boost]\n");
    }
}

void StdNand::TakeExtraIds(const JobSettings::Devices& s)
{
    m_NumExtraIDs = s.extra_ids;
    if (m_NumExtraIDs == 0)
        return;
    char line[256];
    std::snprintf(line, sizeof line, "check #%d extra IDs: ", m_NumExtraIDs);
    for (u32 n = 1; n <= m_NumExtraIDs; ++n) {
        m_ExtraIDs[n - 1] = s.extra_id[n - 1];
        const std::size_t len = std::strlen(line);
        std::snprintf(line + len, sizeof line - len, "_0x%X", m_ExtraIDs[n - 1]);
    }
    PostLine(line);
}
