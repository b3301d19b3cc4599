// The NAND algorithm object: construction from the device records,
// destruction, failure reports and the small operations.
#include "nand/StdNand.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/stdnand_util.h"
#include "platform/interrupts.h"
#include "platform/mpc8xx.h"
#if __has_include("platform/ose.h")
#include "platform/ose.h"
#define STDNAND_HAVE_OSE 1
#endif

namespace stdnand {

void Dbg(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vdbgprintf(fmt, ap);
    va_end(ap);
}

void Pause(unsigned passes)
{
    platform::CpuSpin(passes);
}

IrqMask::IrqMask(bool active) : m_active(active), m_saved(0)
{
    if (m_active)
        m_saved = platform::IntMaskSave();
}

IrqMask::~IrqMask()
{
    Release();
}

void IrqMask::Release()
{
    if (m_active)
        platform::IntRestore(m_saved);
    m_active = false;
}

void KernelDelayMs(unsigned ms)
{
#ifdef STDNAND_HAVE_OSE
    delay(ms);
#else
    (void)ms;
#endif
}

}  // namespace stdnand

namespace {

// Adapters with the NAND control lines on the standard pins; the FPGA then
// drives WE, OE, ALE, CLE itself and each DUT's CE from its control
// register.
constexpr std::uint32_t kLegacyAdapters[24] = {
    0x0101, 0x0102, 0x0105, 0x0108, 0x0110, 0x0112, 0x0118, 0x0120, 0x0124, 0x0130, 0x0134, 0x0138,
    0x0140, 0x0142, 0x0150, 0x0152, 0x0160, 0x0187, 0x0201, 0x0210, 0x0225, 0x0263, 0x0318, 0x0322,
};

}  // namespace

// Adapter W318: its SE line must be on pin A9.
constexpr std::uint32_t kAdapterW318 = 0x0318;

void StdNand::Raise(u32 code, int line, const char* text)
{
    RaiseError(nullptr, code, static_cast<u16>(line), stdnand::kFile, text);
    std::abort();  // the host's error service ends the operation
}

void StdNand::CommonCtor(DEVPARMS* parms, u32 mainWords, u32 spareWords, u32 pagesPerBlock, u32 devBlocks,
                         u32 logicalBlocks, u32 blkBadMax, u32 aleStyle, u32 readTimeout, u32 resetTimeout,
                         bool use8BitMarks)
{
    m_bb_mgr_p = nullptr;
    m_nand_api_p = nullptr;
    m_AleStyle = aleStyle;
    m_DevBlocks = devBlocks;
    m_LogicalBlocks = logicalBlocks;
    m_BlkBadMax = blkBadMax;
    m_DieAvailStart = m_DieDataStart = m_DevAvailSize = m_DieAvailEnd = m_DieDataEnd = 0;
    m_BlockSelectBase = 0;
    m_SBImagePos = ~0ull;
    m_pOTPInfo = nullptr;
    m_PagesPerBlock = pagesPerBlock;
    m_MainWords = mainWords;
    m_SpareWords = spareWords;
    m_PageWords = m_PageBytes = 0;
    m_read_timeout = readTimeout;
    m_reset_timeout = resetTimeout;
    m_WaitStates = 0;
    m_CurPageErrorBitsAllowed = m_PageErrorBitsAllowed = 0;
    for (int k = 0; k < 4; ++k) {
        m_pdwErrorBitsAllowLeftInBlock[k] = 0xFFFFFFFF;
        m_pErrorBitsAllowLeftPerChip[k] = 0;
    }
    m_ErrorBitsAllowedPerChip = 0;
    std::memset(m_BitErrorStats, 0, sizeof m_BitErrorStats);
    m_pinCE = PIN_CE;
    m_pinWE = m_pinOE = m_pinALE = m_pinCLE = m_pinSE = 0;
    m_BBSchemeSFName = nullptr;
    m_DefaultBBMarkCompMask = 0;
    m_ReadyMask = 0x40;
    m_DataWidth = parms->data_width;
    m_BadBlkmarkOffset = 0;
    m_BBMarkCompMask = 0;
    m_VerifyStep = 1;
    m_bUse8BitBadBlockMarking = use8BitMarks ? 1 : 0;
    m_bLegacyAdapter = 0;
    m_bCheckBBMarkInDataFile = m_bInitialized = m_bVerifyAfterProg = 0;
    m_bResetBeforeProgram = m_bResetBeforeRead = 0;
    m_bForceOTPBlankCheck = 0;
    m_bReadDone = 0;
    m_bImageMarksChecked = 0;
    m_PrimaryBadBlockInfo_p = m_SecondaryBadBlockInfo_p = nullptr;
    m_MarkBadResult = 2;
    m_NumBlocksToMarkBad = nullptr;
    m_pBlocksToMarkBad = nullptr;
    m_pMarkPageBuf = nullptr;
    m_NumMarkPages = 0;
    m_pBadBlockInfoCopy = nullptr;
    m_DisabledDuts = 0;
    m_pDieInfo = nullptr;
    m_FirstOpAfterPowerUp = 0;
    m_BBHandlingType = 0;
    m_bFill00InitialBB = 0;
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_bSkipFreePages = m_bSkipLastFreeSpace = 0;
    m_uSdelayBusyPoll = 0;
    m_BBMarkStyle = m_BadBlockDetection = 0;
    m_pPreProgFlags = nullptr;
    m_OnChipECCState = 0xF0;
    m_bHardwareECC = m_bNoSafetyIDCheck = 0;
    m_NumExtraIDs = 0;
    for (u16& id : m_ExtraIDs)
        id = 0xFFFF;
    m_DefaultDie = NandDieInfo{};
    m_NumPreProgFlags = 0;
    m_MarkPageCount = -1;
    for (int& p : m_MarkPageOf)
        p = -1;
    m_LastScannedBlock = 0;
    m_NumDevSectorEntries = 0;
}

static void TakePins(StdNand& n, const StdNandParamsPins* np)
{
    n.m_pinWE = np->pinWE;
    n.m_pinOE = np->pinOE;
    n.m_pinALE = np->pinALE;
    n.m_pinCLE = np->pinCLE;
    n.m_pinCE = np->pinCE;
    n.m_pinSE = np->pinSE;
    n.m_BBSchemeSFName = np->BBSchemeSFName;
    n.m_BlockSelectBase = np->BlockSelectBase;
    n.m_WaitStates = np->WaitStates;
}

void StdNand::CheckW318SePin()
{
    if (m_pDevParms->adapter_num == kAdapterW318 && m_pinSE != PIN_A9)
        Raise(552, __LINE__, "m_pinSE must be A9 on adapter W318");
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* np, bool use8BitMarks)
    : FlashAlg64(parms, pins, sectors, nullptr, nullptr, ALGO_TYPE_NAND)
{
    CommonCtor(parms, np->MainWords, np->SpareWords, np->PagesPerBlock, np->DevBlocks, np->LogicalBlocks, np->BlkBadMax,
               np->AleStyle, np->read_timeout, np->reset_timeout, use8BitMarks);
    CtorInit();
    if (m_bLegacyAdapter) {
        m_pinWE = PIN_A6;
        m_pinOE = PIN_A7;
        m_pinALE = PIN_A5;
        m_pinCLE = PIN_A4;
        m_pinSE = PIN_A9;
    } else {
        Raise(552, __LINE__, "Obsolete ctor used; please use Parameterset with Pins");
    }
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* np, u32 availStart,
                 u32 dataStart, u32 availSize, u32 availEnd, u32 dataEnd, bool use8BitMarks)
    : StdNand(parms, pins, sectors, np, nullptr, nullptr, availStart, dataStart, availSize, availEnd, dataEnd,
              use8BitMarks)
{}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* np, NAND_OTP_Info* otp,
                 u32 availStart, u32 dataStart, u32 availSize, u32 availEnd, u32 dataEnd, bool use8BitMarks)
    : StdNand(parms, pins, sectors, np, otp, nullptr, availStart, dataStart, availSize, availEnd, dataEnd, use8BitMarks)
{}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* np, NAND_OTP_Info* otp,
                 NandDieInfo* dies, u32 availStart, u32 dataStart, u32 availSize, u32 availEnd, u32 dataEnd,
                 bool use8BitMarks)
    : FlashAlg64(parms, pins, sectors, nullptr, nullptr, ALGO_TYPE_NAND)
{
    CommonCtor(parms, np->MainWords, np->SpareWords, np->PagesPerBlock, np->DevBlocks, np->LogicalBlocks, np->BlkBadMax,
               np->AleStyle, np->read_timeout, np->reset_timeout, use8BitMarks);
    TakePins(*this, np);
    m_DieAvailStart = availStart;
    m_DieDataStart = dataStart;
    m_DevAvailSize = availSize;
    m_DieAvailEnd = availEnd;
    m_DieDataEnd = dataEnd;
    m_pOTPInfo = otp;
    m_pDieInfo = dies;
    CtorInit();
    CheckW318SePin();
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* np, NAND_OTP_Info* otp,
                 NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 availStart, u64 dataStart,
                 u64 availSize, u64 availEnd, u64 dataEnd, bool use8BitMarks)
    : FlashAlg64(parms, pins, nullptr, groups, parms64, type)
{
    CommonCtor(parms, np->MainWords, np->SpareWords, np->PagesPerBlock, np->DevBlocks, np->LogicalBlocks, np->BlkBadMax,
               np->AleStyle, np->read_timeout, np->reset_timeout, use8BitMarks);
    TakePins(*this, np);
    m_DieAvailStart = availStart;
    m_DieDataStart = dataStart;
    m_DevAvailSize = availSize;
    m_DieAvailEnd = availEnd;
    m_DieDataEnd = dataEnd;
    m_pOTPInfo = otp;
    m_pDieInfo = dies;
    CtorInit();
    CheckW318SePin();
}

void StdNand::CtorInit()
{
    stdnand::Dbg("StdNand CtorInit\n");
    m_AlgoType |= ALGO_TYPE_IN_OBJECT_BUFFER;

    m_BBHandlingType = 0;
    m_bFill00InitialBB = 0;
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_BBMarkStyle = m_BadBlockDetection = 0;
    m_pPreProgFlags = nullptr;
    m_OnChipECCState = 0xF0;
    m_bNoSafetyIDCheck = 0;

    const u32 markPos = m_pDevParms->bb_mark_spec;
    const bool bus8 = m_pDevParms->data_width == 8;
    if (markPos & 0x8000) {
        m_BadBlkmarkOffset = markPos & 0x7FFF;
        m_DefaultBBMarkCompMask = bus8 ? 0xFF00 : 0;
    } else if (bus8) {
        m_BadBlkmarkOffset = 5;
        m_DefaultBBMarkCompMask = 0xFF00;
    } else {
        m_BadBlkmarkOffset = m_bUse8BitBadBlockMarking ? 2 : 0;
        m_DefaultBBMarkCompMask = 0;
    }
    m_BBMarkCompMask = m_DefaultBBMarkCompMask;

    m_bResetBeforeProgram = (m_pDevParms->reset_flags & RF_RESET_BEFORE_PROGRAM) ? 1 : 0;
    m_bResetBeforeRead = (m_pDevParms->reset_flags & RF_RESET_BEFORE_READ) ? 1 : 0;

    for (u32 a : kLegacyAdapters)
        if (a == m_pDevParms->adapter_num)
            m_bLegacyAdapter = 1;

    m_PrimaryBadBlockInfo_p = m_SecondaryBadBlockInfo_p = nullptr;
    m_CurPageErrorBitsAllowed = m_PageErrorBitsAllowed = 0;
    m_ErrorBitsAllowedPerChip = 0x0FFFFFFF;
    m_NumBlocksToMarkBad = new int[4]();
    m_pBlocksToMarkBad = new u32*[4]();

    m_PageWords = m_MainWords + m_SpareWords;
    m_PageBytes = m_PageWords * (m_pDevParms->data_width / 8);
    m_bReadDone = 0;
    m_pBadBlockInfoCopy = nullptr;
    m_uSdelayBusyPoll = 0;
    m_NumExtraIDs = 0;
}

StdNand::~StdNand()
{
    stdnand::Dbg("StdNand dtor\n");
    if (m_nand_api_p)
        m_nand_api_p->DeleteObj();
    m_nand_api_p = nullptr;
    if (m_bb_mgr_p)
        m_bb_mgr_p->DeleteObj();
    m_bb_mgr_p = nullptr;
    FlashProgAPI* host = m_pFlashProgAPI;
    if (host) {
        if (m_PrimaryBadBlockInfo_p)
            host->MemFree(m_PrimaryBadBlockInfo_p);
        if (m_SecondaryBadBlockInfo_p)
            host->MemFree(m_SecondaryBadBlockInfo_p);
        if (m_pMarkPageBuf)
            host->MemFree(m_pMarkPageBuf);
        if (m_pPageFreeStatus)
            host->MemFree(m_pPageFreeStatus);
        if (m_pBlockLastFreeSpaceBgnPage)
            host->MemFree(m_pBlockLastFreeSpaceBgnPage);
        if (m_pPreProgFlags)
            host->MemFree(m_pPreProgFlags);
    }
    delete[] m_pBadBlockInfoCopy;
    delete[] m_NumBlocksToMarkBad;
    delete[] m_pBlocksToMarkBad;
    m_pOTPInfo = nullptr;
}

template <class... A>
static StdNand* Place(A... args)
{
    void* p = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (!p)
        return nullptr;
    return new (p) StdNand(args...);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* np, bool use8)
{
    return Place(parms, pins, sectors, np, use8);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* np, u32 a, u32 b,
                            u32 c, u32 d, u32 e, bool use8)
{
    return Place(parms, pins, sectors, np, a, b, c, d, e, use8);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* np,
                            NAND_OTP_Info* otp, u32 a, u32 b, u32 c, u32 d, u32 e, bool use8)
{
    return Place(parms, pins, sectors, np, otp, a, b, c, d, e, use8);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* np,
                            NAND_OTP_Info* otp, NandDieInfo* dies, u32 a, u32 b, u32 c, u32 d, u32 e, bool use8)
{
    return Place(parms, pins, sectors, np, otp, dies, a, b, c, d, e, use8);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* np,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 a, u64 b,
                            u64 c, u64 d, u64 e, bool use8)
{
    return Place(parms, pins, groups, np, otp, dies, parms64, type, a, b, c, d, e, use8);
}

StdNand::u32 StdNand::AlgoTypeGet()
{
    return m_AlgoType & 0xFFFF;
}

bool StdNand::IsSupported(ALG_SUPPORT_QUERY_E query, void** out)
{
    if (out)
        *out = nullptr;
    if (query == ALG_SUPPORT_PAGING)
        return true;
    if (query == ALG_SUPPORT_SUPER_BOOST) {
        if (!m_nand_api_p)
            Raise(552, __LINE__, nullptr);
        return m_nand_api_p->Facts().super_boost && !bDisable_SB;
    }
    return false;
}

StdNand::u8 StdNand::MisCompare(DEV_OP_E op, u8 dutMask, u32 address, u16 data)
{
    if (!dutMask)
        return m_DisabledDuts ? 1 : 0;
    theLM_Phapi.SocketFailStatusSet(op, dutMask, address);
    const u8 answer = m_pFlashProgAPI->MisCompare(op, dutMask, address, data);
    return m_DisabledDuts ? 1 : answer;
}

StdNand::u32 StdNand::Protect()
{
    stdnand::Dbg("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return 0;
}

StdNand::u32 StdNand::VerifySecProt()
{
    SwitchToDie(0, nullptr);
    return 0;
}

StdNand::u32 StdNand::ReadSecProt()
{
    SwitchToDie(0, nullptr);
    return 0;
}
