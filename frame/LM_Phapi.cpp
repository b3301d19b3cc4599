#include "frame/LM_Phapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/mpc8xx.h"

namespace {

constexpr const char* kFile = "..\\LM_Phapi.cpp";
constexpr std::size_t kEvtPiece = 85;

std::uint16_t BitReverse4(std::uint16_t m)
{
    return static_cast<std::uint16_t>(((m & 1) << 3) | ((m & 2) << 1) | ((m & 4) >> 1) | ((m & 8) >> 3));
}

}  // namespace

std::uint8_t LM_Phapi::m_initialized = 0;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
alignas(std::max_align_t) std::uint8_t LM_Phapi::PsHeapBuff[LM_Phapi::kObjectBufferSize];
std::uint8_t* LM_Phapi::pPsElements[LM_Phapi::kMaxObjects + 1];
std::uint32_t LM_Phapi::pPSCurPtrNum = 0;
void (*LM_Phapi::InitializeCallBacks[LM_Phapi::kMaxInitCallbacks])();
std::uint32_t LM_Phapi::nNumInitCB = 0;
LM_Phapi::MallocRecord** LM_Phapi::m_MallocInfo = nullptr;
std::uint16_t LM_Phapi::m_MallocInfoCount = 0;
BadBlockMgr* LM_Phapi::m_bbmgr_p = nullptr;

LM_Phapi theLM_Phapi;

LM_Phapi::LM_Phapi()
    : m_SavedFPGAWaitStates(8), m_BoardType(0), m_SingleSktBase(0), m_GangSktBase(0), m_pCmpDataReg(0),
      m_pCmpMaskReg(0), m_bDebugMsgInEventlog(0), m_SocketFail{}
{}

void LM_Phapi::LoadReset()
{
    m_initialized = 0;
    m_flashapi_p = nullptr;
    std::memset(PsHeapBuff, 0, sizeof PsHeapBuff);
    std::memset(pPsElements, 0, sizeof pPsElements);
    pPSCurPtrNum = 0;
    std::memset(InitializeCallBacks, 0, sizeof InitializeCallBacks);
    nNumInitCB = 0;
    for (std::uint16_t i = 0; i < m_MallocInfoCount; ++i)
        std::free(m_MallocInfo[i]);
    std::free(m_MallocInfo);
    m_MallocInfo = nullptr;
    m_MallocInfoCount = 0;
    m_bbmgr_p = nullptr;
    theLM_Phapi = LM_Phapi();
}

void LM_Phapi::Raise(std::uint32_t code, int line, const char* text)
{
    ExceptionThrow(code, static_cast<std::uint16_t>(line), kFile, text);
}

void LM_Phapi::Initialize()
{
    FlashProgAPI* api = m_flashapi_p;
    if (!api)
        return;  // nothing to set up without the host's addresses

    m_pSocketReg = platform::Reg16(api->HWAddrGet(HW_SOCKET));
    m_pModeCtrlReg = platform::Reg16(api->HWAddrGet(HW_MODE_CTRL));
    m_pNandModeReg = platform::Reg16(api->HWAddrGet(HW_NAND_MODE));
    m_pFPGAVersionReg = platform::Reg32(api->HWAddrGet(HW_FPGA_VERSION));
    m_pScopeReg = platform::Reg16((m_pSocketReg.addr() & 0xFFFF0000u) + 0xC);
    m_SingleSktBase = api->SingleSktBaseAddrGet();
    m_GangSktBase = api->GangSktBaseAddrGet();
    m_pCmpDataReg = api->CmpDataAddrGet();
    m_pCmpMaskReg = api->CmpMaskAddrGet();
    m_pDataPinCtrlReg = platform::Reg32(api->HWAddrGet(HW_DATA_PIN_CTRL));
    m_pOscReg = platform::Reg32(api->HWAddrGet(HW_OSC));

    // Which chip select the FPGA sits on tells the controller board apart.
    const platform::BusAddr immr = platform::ImmrBase();
    if ((platform::In32(immr + platform::kMcBr3) & 0xFFF00000u) == FPGA_CS_BASE) {
        m_BoardType = 1;
        m_SavedFPGAWaitStates = (platform::In32(immr + platform::kMcOr3) >> 4) & 0xF;
    } else if ((platform::In32(immr + platform::kMcBr0) & 0xFFF00000u) == FPGA_CS_BASE) {
        m_BoardType = 2;
        m_SavedFPGAWaitStates = (platform::In32(immr + platform::kMcOr0) >> 4) & 0xF;
    } else {
        m_BoardType = 0;
        Raise(ERR_BOARD_TYPE, __LINE__, "unable to determine Controller Board type");
    }

    std::uint32_t debug = 0;
    if (api->SFValueGet("Debug Messages in Eventlog", &debug))
        m_bDebugMsgInEventlog = debug != 0;

    SocketFailStatusClear();
    m_initialized = 1;

    for (std::uint32_t i = 0; i < nNumInitCB; ++i) {
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", static_cast<int>(i));
        if (InitializeCallBacks[i])
            InitializeCallBacks[i]();
    }
}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api)
{
    if (api)
        m_flashapi_p = api;
    if (!m_initialized)
        theLM_Phapi.Initialize();
}

void LM_Phapi::RegisterAPI(BadBlockMgr* scheme)
{
    m_bbmgr_p = scheme;
}

std::uint16_t LM_Phapi::ActiveDUTMaskGet()
{
    return static_cast<std::uint16_t>((m_pSocketReg.read() >> 12) & 0xF);
}

std::uint16_t LM_Phapi::ActiveSocketMaskGet()
{
    return BitReverse4(ActiveDUTMaskGet());
}

bool LM_Phapi::ActiveReadDUTGet(std::uint16_t* dut)
{
    *dut = static_cast<std::uint16_t>(((m_pSocketReg.read() >> 8) & 0x3) + 1);
    return (m_pModeCtrlReg.read() & MODE_SINGLE_SKT) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(std::uint16_t* socket)
{
    std::uint16_t dut = 0;
    bool single = ActiveReadDUTGet(&dut);
    *socket = static_cast<std::uint16_t>(5 - dut);
    return single;
}

void LM_Phapi::SetGangSktMode(std::uint16_t dut_mask)
{
    if (dut_mask > 15) {
        Raise(ERR_ARG_RANGE, __LINE__, "SetGangSktMode: DUT mask out of range");
        return;
    }
    m_pModeCtrlReg.clear(MODE_SINGLE_SKT);
    std::uint16_t v = static_cast<std::uint16_t>(m_pSocketReg.read() & ~SKT_ACTIVE_DUTS);
    m_pSocketReg.write(static_cast<std::uint16_t>(v | (dut_mask << 12)));
}

void LM_Phapi::SetSingleSktMode(std::uint16_t dut)
{
    if (dut > 4) {
        Raise(ERR_ARG_RANGE, __LINE__, "SetSingleSktMode: DUT out of range");
        return;
    }
    m_pModeCtrlReg.set(MODE_SINGLE_SKT);
    std::uint16_t v = static_cast<std::uint16_t>(m_pSocketReg.read() & ~(SKT_ACTIVE_DUTS | SKT_READ_DUT));
    if (dut >= 1)
        v = static_cast<std::uint16_t>(v | ((dut - 1) << 8) | (1u << (12 + dut - 1)));
    m_pSocketReg.write(v);
}

platform::BusAddr LM_Phapi::OptionReg() const
{
    return platform::ImmrBase() + (m_BoardType == 1 ? platform::kMcOr3 : platform::kMcOr0);
}

void LM_Phapi::SetFPGAAccessWS(int ws)
{
    if (m_BoardType == 0) {
        Raise(ERR_BOARD_TYPE, __LINE__, "unknown Controller Board type");
        return;
    }
    std::uint32_t value;
    if (ws == -1) {
        if (m_SavedFPGAWaitStates > 15) {
            Raise(ERR_ARG_RANGE, __LINE__, "SetFPGAAccessWS: saved wait states out of range");
            return;
        }
        value = m_SavedFPGAWaitStates;
    } else if (ws >= 0 && ws <= 15) {
        value = static_cast<std::uint32_t>(ws);
    } else {
        Raise(ERR_ARG_RANGE, __LINE__, "SetFPGAAccessWS: wait states out of range");
        return;
    }
    WriteFPGAAccessWS(value);
}

void LM_Phapi::RestoreFPGAAccessWS()
{
    // Without a known board no wait states were ever set; the saved value
    // was read as four bits.
    if (m_BoardType != 0)
        WriteFPGAAccessWS(m_SavedFPGAWaitStates);
}

void LM_Phapi::WriteFPGAAccessWS(std::uint32_t value)
{
    const platform::BusAddr orx = OptionReg();
    platform::Out32(orx, (platform::In32(orx) & ~0xF0u) | (value << 4));
    if (m_BoardType == 1 && (platform::In32(orx) & 0x8000u)) {
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        platform::Out32(orx, platform::In32(orx) & ~0x8000u);
    }
}

void LM_Phapi::SetNandLegacyMode(bool on)
{
    if (on)
        m_pNandModeReg.set(NAND_LEGACY);
    else
        m_pNandModeReg.clear(NAND_LEGACY);
}

void LM_Phapi::EnableHWByteSwap(bool on)
{
    if (on)
        m_pSocketReg.set(SKT_HW_BYTE_SWAP);
    else
        m_pSocketReg.clear(SKT_HW_BYTE_SWAP);
}

void LM_Phapi::EnableAddressShift(bool on)
{
    bool swap = (m_pSocketReg.read() & SKT_HW_BYTE_SWAP) != 0;
    bool shift = swap ? on : !on;
    if (shift)
        m_pNandModeReg.set(NAND_ADDR_SHIFT);
    else
        m_pNandModeReg.clear(NAND_ADDR_SHIFT);
}

void LM_Phapi::Set32BitAddressShift(int mode)
{
    m_pNandModeReg.clear(NAND_ADDR_SHIFT32 | NAND_ADDR_SHIFT);
    if (mode == 1)
        m_pNandModeReg.set(NAND_ADDR_SHIFT32);
    else if (mode == 0)
        m_pNandModeReg.set(NAND_ADDR_SHIFT);
}

std::uint32_t LM_Phapi::FPGAVerGet()
{
    return m_pFPGAVersionReg.read() & 0xFFFF;
}

void LM_Phapi::SetGNGWSBit(bool on)
{
    if (on)
        m_pModeCtrlReg.set(MODE_GNG_WS);
    else
        m_pModeCtrlReg.clear(MODE_GNG_WS);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq)
{
    if (on) {
        m_pDataPinCtrlReg.clear(0x80000000u);
        m_pOscReg.write((m_pOscReg.read() & ~0x00FF0000u) | ((static_cast<std::uint32_t>(freq) & 0xFF) << 16));
        m_pModeCtrlReg.set(MODE_OSC_A31);
    } else {
        m_pModeCtrlReg.clear(MODE_OSC_A31);
        m_pDataPinCtrlReg.set(0x80000000u);
    }
}

void LM_Phapi::ScopePinSet(bool on)
{
    if (on)
        m_pScopeReg.set(0x80);
    else
        m_pScopeReg.clear(0x80);
}

std::uint32_t LM_Phapi::ClockMS()
{
    static std::clock_t last = 0;
    static std::uint32_t wraps = 0;
    std::clock_t now = std::clock();
    if (now < last)
        ++wraps;
    last = now;
    return static_cast<std::uint32_t>(now / 1000) + wraps * 4294967u;
}

void* LM_Phapi::AlignedBufGet(std::uint32_t size)
{
    if (pPSCurPtrNum == 0) {
        auto start = reinterpret_cast<std::uintptr_t>(PsHeapBuff);
        start = (start + kObjectGranule - 1) & ~(kObjectGranule - 1);
        pPsElements[0] = reinterpret_cast<std::uint8_t*>(start);
    }
    if (pPSCurPtrNum >= static_cast<std::uint32_t>(kMaxObjects)) {
        Raise(ERR_OBJECT_BUFFER, __LINE__, "too many elements allocated");
        return nullptr;
    }
    std::size_t want = size ? size : 1;
    std::uint8_t* begin = pPsElements[pPSCurPtrNum];
    std::size_t used = static_cast<std::size_t>(begin - PsHeapBuff);
    std::size_t rounded = (want + kObjectGranule - 1) & ~(kObjectGranule - 1);
    if (used + rounded > kObjectBufferSize) {
        char text[64];
        std::snprintf(text, sizeof text, "unable to alloc %d bytes", static_cast<int>(want));
        Raise(ERR_OBJECT_BUFFER, __LINE__, text);
        return nullptr;
    }
    ++pPSCurPtrNum;
    pPsElements[pPSCurPtrNum] = begin + rounded;
    return begin;
}

void LM_Phapi::AlignedBufFree(void*)
{
    // The buffer is a stack: a release frees the most recent block.
    if (pPSCurPtrNum > 0)
        --pPSCurPtrNum;
}

std::size_t LM_Phapi::ObjectBytesUsed()
{
    if (pPSCurPtrNum == 0)
        return 0;
    return static_cast<std::size_t>(pPsElements[pPSCurPtrNum] - pPsElements[0]);
}

void LM_Phapi::ExceptionThrow(std::uint32_t code, std::uint16_t line, const char* file, const char* text)
{
    if (m_flashapi_p) {
        m_flashapi_p->ExceptionThrow(code, line, file, text);
        return;
    }
    if (text)
        dbgprintf("Error at %s line %d: %s\n", file, line, text);
    else
        dbgprintf("Error at %s line %d\n", file, line);
}

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, std::uint8_t dut_mask, std::uint64_t address)
{
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (dut_mask & (1u << i))
            m_SocketFail[i] = {op, address};
    }
}

void LM_Phapi::SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, std::uint64_t& address)
{
    if (dut < 0) {
        Raise(ERR_ASSERT, __LINE__, "assert failed: nDUT>=0");
        return;
    }
    if (dut >= MAX_SOCKET_NUM) {
        Raise(ERR_ASSERT, __LINE__, "assert failed: nDUT<MAX_SOCKET_NUM");
        return;
    }
    op = m_SocketFail[dut].op;
    address = m_SocketFail[dut].address;
}

void LM_Phapi::SocketFailStatusClear()
{
    for (auto& rec : m_SocketFail)
        rec = {AlgorithmTypes::NO_OP, 0};
}

void LM_Phapi::InitCallbackSet(void (*callback)())
{
    if (nNumInitCB < static_cast<std::uint32_t>(kMaxInitCallbacks)) {
        InitializeCallBacks[nNumInitCB++] = callback;
    } else {
        dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
    }
}

void LM_Phapi::AddMallocInfo(void* p, std::uint32_t line, const char* file)
{
    auto* rec = static_cast<MallocRecord*>(std::calloc(1, sizeof(MallocRecord)));
    auto** grown =
        static_cast<MallocRecord**>(std::realloc(m_MallocInfo, sizeof(MallocRecord*) * (m_MallocInfoCount + 1u)));
    if (!rec || !grown) {
        std::free(rec);
        if (grown)
            m_MallocInfo = grown;
        return;
    }
    rec->p = p;
    rec->line = line;
    std::snprintf(rec->file, sizeof rec->file, "%s", file ? file : "");
    m_MallocInfo = grown;
    m_MallocInfo[m_MallocInfoCount++] = rec;
}

void LM_Phapi::RemoveMallocInfo(void* p)
{
    for (std::uint16_t i = 0; i < m_MallocInfoCount; ++i) {
        if (m_MallocInfo[i]->p != p)
            continue;
        std::free(m_MallocInfo[i]);
        for (std::uint16_t j = i; j + 1 < m_MallocInfoCount; ++j)
            m_MallocInfo[j] = m_MallocInfo[j + 1];
        --m_MallocInfoCount;
        return;
    }
}

void LM_Phapi::DumpMallocInfo()
{
    dbgprintf("DumpMallocInfo:\n");
    for (std::uint16_t i = 0; i < m_MallocInfoCount; ++i) {
        const MallocRecord* r = m_MallocInfo[i];
        dbgprintf("MALLOC: p=0x%llX, %s line %d\n",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(r->p)), r->file,
                  static_cast<int>(r->line));
    }
}

std::uint16_t LM_Phapi::MallocInfoCount()
{
    return m_MallocInfoCount;
}

// ---- global wrappers ----

namespace {
void EnsureInitialized()
{
    if (!LM_Phapi::m_initialized)
        theLM_Phapi.Initialize();
}
}  // namespace

std::uint16_t ActiveDUTMaskGet()
{
    EnsureInitialized();
    return theLM_Phapi.ActiveDUTMaskGet();
}

std::uint16_t ActiveSocketMaskGet()
{
    EnsureInitialized();
    return theLM_Phapi.ActiveSocketMaskGet();
}

void ScopePinSet(bool on)
{
    EnsureInitialized();
    theLM_Phapi.ScopePinSet(on);
}

HostBusAddr SingleSktBaseAddrGet()
{
    EnsureInitialized();
    return theLM_Phapi.SingleSktBaseAddrGet();
}

HostBusAddr GangSktBaseAddrGet()
{
    EnsureInitialized();
    return theLM_Phapi.GangSktBaseAddrGet();
}

int SysEvtChk()
{
    EnsureInitialized();
    return LM_Phapi::m_flashapi_p ? LM_Phapi::m_flashapi_p->SysEvtChk() : 0;
}

void RaiseError(FlashProgAPI* api, std::uint32_t code, std::uint16_t line, const char* file, const char* text)
{
    if (api)
        api->ExceptionThrow(code, line, file, text);
    else
        LM_Phapi::ExceptionThrow(code, line, file, text);
}

void ExcErrorMsg(std::uint32_t code, std::uint16_t line, const char* file, const char* text)
{
    EnsureInitialized();
    LM_Phapi::ExceptionThrow(code, line, file, text);
}

void Post2EvtLog(const char* text)
{
    if (!text)
        return;
    std::string copy(text);
    std::size_t pos = 0;
    while (pos < copy.size()) {
        std::size_t end = copy.find('\n', pos);
        if (end == std::string::npos)
            end = copy.find('\r', pos);
        if (end == std::string::npos)
            end = copy.size();
        std::size_t next = end;
        while (next < copy.size() && (copy[next] == '\n' || copy[next] == '\r'))
            ++next;
        for (std::size_t p = pos; p < end; p += kEvtPiece) {
            std::string piece = copy.substr(p, std::min(kEvtPiece, end - p));
            EnsureInitialized();
            if (LM_Phapi::m_flashapi_p)
                LM_Phapi::m_flashapi_p->EvtLogPost(piece.c_str());
            else
                dbgprintf("%s\n", piece.c_str());
        }
        pos = next;
    }
}

int zp_printf(const char* format, ...)
{
    static char buffer[1000];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return n;
    if (LM_Phapi::m_initialized && theLM_Phapi.m_bDebugMsgInEventlog)
        Post2EvtLog(buffer);
    else
        dbgprintf("%s", buffer);
    return n < static_cast<int>(sizeof buffer) ? n : static_cast<int>(sizeof buffer) - 1;
}
