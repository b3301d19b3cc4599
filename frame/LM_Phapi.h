// Board services of the controller board: the host's register addresses,
// board type and FPGA chip select, DUT and socket selection, the static
// object buffer for the few long-lived objects, error raising, event-log
// output and per-DUT failure records.  One instance, theLM_Phapi; the
// statics are shared by all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "platform/dbgcon.h"
#include "platform/regs.h"

class BadBlockMgr;

constexpr int MAX_SOCKET_NUM = 4;

class LM_Phapi {
public:
    // Object buffer: bytes, live blocks, and the block granule (the CPU's
    // pointer size, so that any object placed there is aligned).
    static constexpr std::size_t kObjectBufferSize = 14336;
    static constexpr int kMaxObjects = 14;
    static constexpr std::size_t kObjectGranule = sizeof(void*);
    static constexpr int kMaxInitCallbacks = 10;

    // Socket register bits.
    static constexpr std::uint16_t SKT_ACTIVE_DUTS = 0xF000;
    static constexpr std::uint16_t SKT_READ_DUT = 0x0300;
    static constexpr std::uint16_t SKT_HW_BYTE_SWAP = 0x0800;
    // Mode-control register bits.
    static constexpr std::uint16_t MODE_GNG_WS = 0x0080;
    static constexpr std::uint16_t MODE_SINGLE_SKT = 0x0200;
    static constexpr std::uint16_t MODE_OSC_A31 = 0x1000;
    // NAND mode register bits.
    static constexpr std::uint16_t NAND_ADDR_SHIFT = 0x0002;
    static constexpr std::uint16_t NAND_LEGACY = 0x0010;
    static constexpr std::uint16_t NAND_ADDR_SHIFT32 = 0x0400;
    // Memory-controller base-register value of the FPGA's chip select.
    static constexpr std::uint32_t FPGA_CS_BASE = 0xFA400000u;

    LM_Phapi();

    void Initialize();
    static void LMRegisterAPI(FlashProgAPI* api);
    static void RegisterAPI(BadBlockMgr* scheme);

    std::uint16_t ActiveDUTMaskGet();
    std::uint16_t ActiveSocketMaskGet();
    bool ActiveReadDUTGet(std::uint16_t* dut);
    bool ActiveReadSocketGet(std::uint16_t* socket);
    void SetGangSktMode(std::uint16_t dut_mask);
    void SetSingleSktMode(std::uint16_t dut);
    void SetFPGAAccessWS(int ws);
    // Puts back the wait states found at start-up; never raises.
    void RestoreFPGAAccessWS();
    void SetNandLegacyMode(bool on);
    void EnableHWByteSwap(bool on);
    void EnableAddressShift(bool on);
    void Set32BitAddressShift(int mode);
    std::uint32_t FPGAVerGet();
    void SetGNGWSBit(bool on);
    void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq);
    void ScopePinSet(bool on);
    HostBusAddr SingleSktBaseAddrGet() const { return m_SingleSktBase; }
    HostBusAddr GangSktBaseAddrGet() const { return m_GangSktBase; }
    static std::uint32_t ClockMS();

    static void* AlignedBufGet(std::uint32_t size);
    static void AlignedBufFree(void* p);

    // Through the host's error service, which does not return; without a
    // host object the error is printed to the debug console and this
    // returns.
    static void ExceptionThrow(std::uint32_t code, std::uint16_t line, const char* file, const char* text);

    void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, std::uint8_t dut_mask, std::uint64_t address);
    void SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, std::uint64_t& address);
    void SocketFailStatusClear();

    static void InitCallbackSet(void (*callback)());

    // Allocation tracking list.
    static void AddMallocInfo(void* p, std::uint32_t line, const char* file);
    static void RemoveMallocInfo(void* p);
    static void DumpMallocInfo();
    static std::uint16_t MallocInfoCount();

    // Returns every static and theLM_Phapi to their state at load, as a
    // fresh load of the module would.
    static void LoadReset();

    // Live blocks of the object buffer.
    static std::uint32_t ObjectCount() { return pPSCurPtrNum; }
    static std::size_t ObjectBytesUsed();

    static std::uint8_t m_initialized;
    static FlashProgAPI* m_flashapi_p;

    std::uint32_t m_SavedFPGAWaitStates;
    std::uint32_t m_BoardType;  // 0 unknown, 1 FPGA on chip select 3, 2 on chip select 0
    platform::Reg16 m_pSocketReg;
    platform::Reg16 m_pModeCtrlReg;
    platform::Reg32 m_pDataPinCtrlReg;
    platform::Reg32 m_pOscReg;
    platform::Reg16 m_pNandModeReg;
    platform::Reg32 m_pFPGAVersionReg;
    platform::Reg16 m_pScopeReg;
    HostBusAddr m_SingleSktBase;
    HostBusAddr m_GangSktBase;
    HostBusAddr m_pCmpDataReg;
    HostBusAddr m_pCmpMaskReg;
    std::uint8_t m_bDebugMsgInEventlog;

    struct SocketFail {
        AlgorithmTypes::DEV_OP_E op;
        std::uint64_t address;
    };
    SocketFail m_SocketFail[MAX_SOCKET_NUM];

private:
    struct MallocRecord {
        void* p;
        std::uint32_t line;
        char file[100];
    };

    static void Raise(std::uint32_t code, int line, const char* text);
    platform::BusAddr OptionReg() const;
    void WriteFPGAAccessWS(std::uint32_t value);

    alignas(std::max_align_t) static std::uint8_t PsHeapBuff[kObjectBufferSize];
    static std::uint8_t* pPsElements[kMaxObjects + 1];
    static std::uint32_t pPSCurPtrNum;
    static void (*InitializeCallBacks[kMaxInitCallbacks])();
    static std::uint32_t nNumInitCB;
    static MallocRecord** m_MallocInfo;
    static std::uint16_t m_MallocInfoCount;
    static BadBlockMgr* m_bbmgr_p;
};

extern LM_Phapi theLM_Phapi;

// Global wrappers; each sets the board services up first when needed.
std::uint16_t ActiveDUTMaskGet();
std::uint16_t ActiveSocketMaskGet();
void ScopePinSet(bool on);
HostBusAddr SingleSktBaseAddrGet();
HostBusAddr GangSktBaseAddrGet();
int SysEvtChk();
// The one way an error is raised: through `api` when given (the host object
// a scheme or the driver was handed), else as LM_Phapi::ExceptionThrow.
void RaiseError(FlashProgAPI* api, std::uint32_t code, std::uint16_t line, const char* file, const char* text);
// Raises an error through the host's error service.
void ExcErrorMsg(std::uint32_t code, std::uint16_t line, const char* file, const char* text);
// Posts a text to the event log line by line, in pieces of 85 characters.
void Post2EvtLog(const char* text);
// Debug output: to the event log when "Debug Messages in Eventlog" is on,
// else to the debug console.
int zp_printf(const char* format, ...) NANDALGO_PRINTF(1, 2);
