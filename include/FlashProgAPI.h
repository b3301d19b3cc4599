// The host firmware's service object.  The host owns it and hands it to the
// algorithm at start-up; every call is synchronous.  The slots keep the
// host's declaration order; the positions the algorithm never calls are
// placeholders.
#pragma once

#include <cstdint>

#include "AlgorithmTypes.h"

// A 32-bit bus address of a host-supplied register or port.
using HostBusAddr = std::uint32_t;

// The host's description of the operation it is running.
struct HostOpInfo {
    std::uint32_t op;  // 3 program; 10 and 13 two kinds of verify
    std::uint32_t host_words[7];
};

// A window of the job's data image, filled by the host for one paged
// operation (or by the algorithm for a window of its own).
struct ImagePageInfo {
    std::uint8_t* beg_data_p;     // first image byte of the window
    std::uint8_t* end_data_p;     // last byte of the window (inclusive)
    std::uint32_t beg_offset_lo;  // image offset of beg_data_p, low word
    std::uint32_t beg_sector;     // first logical block of the window
    std::uint32_t num_sectors;    // blocks in the window
    std::uint8_t host_byte20;
    std::uint8_t host_byte21;
    std::uint16_t host_word22;
    std::uint16_t host_word24;
    std::uint8_t host_byte26;
    std::uint8_t host_byte27;
    std::uint32_t beg_offset_hi;  // image offset, high word
    std::uint32_t page_mode;      // PAGE_MODE_WHOLE_IMAGE: the whole image is present
    std::uint32_t host_word36;
    std::uint64_t sb_offset;  // stream position for Super-Boost; all ones = window offset

    std::uint64_t beg_offset() const { return (static_cast<std::uint64_t>(beg_offset_hi) << 32) | beg_offset_lo; }
};

constexpr std::uint32_t PAGE_MODE_WHOLE_IMAGE = 4;
constexpr std::uint64_t SB_OFFSET_FROM_WINDOW = ~0ull;

class ProgAPI {
public:
    virtual void Reserved0() {}
    virtual void Supply1Set(std::uint16_t level, int apply) = 0;  // 1
    virtual void Supply2Set(std::uint16_t level, int apply) = 0;  // 2
    virtual void Supply3Set(std::uint16_t level, int apply) = 0;  // 3
    virtual void Reserved4() {}
    virtual void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) = 0;  // 5
    virtual int SysEvtChk() = 0;                                               // 6
    virtual void Reserved7() {}
    virtual void Reserved8() {}
    virtual void PinModeSet(PIN_NAME_E pin, int mode, PIN_LEVEL_E level) = 0;  // 9
    virtual void DelayLong(std::uint32_t count) = 0;                           // 10
    virtual void DelayShort(std::uint32_t count) = 0;                          // 11
    virtual HostBusAddr DevBaseAddrGet() = 0;                                  // 12
    virtual HostBusAddr GangSktBaseAddrGet() = 0;                              // 13
    virtual HostBusAddr CmpDataAddrGet() = 0;                                  // 14
    virtual HostBusAddr CmpMaskAddrGet() = 0;                                  // 15

protected:
    ~ProgAPI() = default;
};

class FlashProgAPI : public ProgAPI {
public:
    virtual const char* ParamStrGet(int index) = 0;  // 16; 18 = image bytes
    virtual int ParamGet(int index) = 0;             // 17; 8 = 16-bit low byte first
    virtual HostBusAddr SingleSktBaseAddrGet() = 0;  // 18
    virtual void PinsInit(int count) = 0;            // 19
    // Reports the DUTs of the mask as failing; 0 = end the operation.
    virtual std::uint8_t MisCompare(AlgorithmTypes::DEV_OP_E op, std::uint8_t dut_mask, std::uint32_t address,
                                    std::uint16_t data) = 0;  // 20
    virtual void Reserved21() {}
    virtual void Reserved22() {}
    // kind 0 erase, 1 program
    virtual int BlockEnableGet(std::uint32_t kind, std::uint32_t block) = 0;                         // 23
    virtual void BlockEnableSet(std::uint32_t kind, std::uint32_t block, std::uint32_t enable) = 0;  // 24
    virtual void AccessTimingSet(std::uint32_t value) = 0;                                           // 25
    virtual void Reserved26() {}
    virtual void* MemAlloc(std::uint32_t bytes) = 0;  // 27
    virtual void MemFree(void* p) = 0;                // 28
    // Nonzero when the job defines the setting; otherwise *value is untouched.
    virtual int SFValueGet(const char* name, std::uint32_t* value) = 0;  // 29
    // Nonzero when the job defines the byte-array setting; *data is then a
    // host buffer holding its bytes followed by a zero byte (the length is
    // not handed out: a text setting ends at that terminator; a setting the
    // database keeps in a field of fixed size, such as the 32-byte
    // "SIGNATURE", comes as that whole field), which the caller returns
    // with MemFree.
    virtual int SFDataGet(const char* name, void** data) = 0;  // 30
    virtual void EvtLogPost(const char* text) = 0;             // 31
    virtual int PinAvailableGet(PIN_NAME_E pin) = 0;           // 32
    // Raises a fatal error; does not return to the caller but ends the
    // operation.  text may be null.
    virtual void ExceptionThrow(std::uint32_t code, std::uint16_t line, const char* file,
                                const char* text) = 0;       // 33
    virtual void SocketStateSet(int state, int socket) = 0;  // 34; 1 on, 4 off
    virtual void Reserved35() {}
    virtual HostOpInfo* OpInfoGet() = 0;         // 36
    virtual int SocketStateGet(int socket) = 0;  // 37; 1 = on
    virtual void Reserved38() {}
    virtual void Reserved39() {}
    virtual std::uint32_t WorkSpaceGet(void** buffer) = 0;  // 40
    // Copies length image bytes from offset into *buffer (when the caller
    // presets it) and answers the bytes delivered.
    virtual std::uint32_t ImageBufGet(std::uint32_t offset, std::uint8_t** buffer,
                                      std::uint32_t length) = 0;  // 41
    virtual void Reserved42() {}
    virtual void Reserved43() {}
    virtual void Reserved44() {}
    virtual void Reserved45() {}
    virtual void Reserved46() {}
    virtual void ReadPhaseSet(int phase) = 0;  // 47; 1 command, 2 data
    virtual void Reserved48() {}
    virtual void Reserved49() {}
    virtual void Reserved50() {}
    virtual HostBusAddr HWAddrGet(int id) = 0;  // 51
    virtual void Reserved52() {}
    virtual void Reserved53() {}
    virtual void Reserved54() {}
    virtual void Reserved55() {}
    virtual void Reserved56() {}
    virtual void Reserved57() {}
    virtual void BBScanStateSet(int state) = 0;  // 58; 0 start, 1 end
    virtual void PowerStateSet(int on) = 0;      // 59
    virtual void Reserved60() {}
    virtual void BlockEnableCommit() = 0;  // 61
    virtual void Reserved62() {}
    virtual void Reserved63() {}
    virtual void Reserved64() {}
    virtual void Reserved65() {}
    virtual void Reserved66() {}
    virtual void Reserved67() {}
    virtual int JobTypeGet() = 0;  // 68; 1 = program
    virtual void Reserved69() {}
    virtual void Reserved70() {}
    virtual void Reserved71() {}
    virtual void Reserved72() {}
    virtual void Reserved73() {}
    virtual void Reserved74() {}
    virtual void Reserved75() {}
    virtual void Reserved76() {}
    virtual void Reserved77() {}
    virtual void Reserved78() {}
    virtual void Reserved79() {}
    virtual void Reserved80() {}
    virtual void Reserved81() {}
    virtual void Reserved82() {}
    virtual void Reserved83() {}
    virtual void Reserved84() {}
    virtual int MassStorageCtrl(int cmd, std::uint64_t* count, std::uint64_t* position,
                                std::uint64_t* extra) = 0;  // 85

protected:
    ~FlashProgAPI() = default;
};

// Mass-storage stream commands.
enum MASS_STORAGE_CMD_E : int {
    MS_QUERY = 1,
    MS_REPORT_POSITION = 2,
    MS_SEEK = 3,
};

// Host register ids of HWAddrGet.
enum HW_ADDR_ID_E : int {
    HW_DUT1_ADDR = 0,
    HW_DUT2_ADDR = 1,
    HW_DUT3_ADDR = 2,
    HW_DUT4_ADDR = 3,
    HW_FPGA_CTRL = 4,
    HW_MODE_CTRL = 5,
    HW_SOCKET = 6,
    HW_DUT_ADDR_EN = 7,
    HW_DATA_PIN_CTRL = 8,
    HW_AUX_CTRL = 9,
    HW_FPGA_VERSION = 12,
    HW_DUT1_DATA = 13,
    HW_DUT2_DATA = 14,
    HW_DUT3_DATA = 15,
    HW_DUT4_DATA = 16,
    HW_OSC = 21,
    HW_NAND_MODE = 26,
};
