// Where the simulated controller board puts its registers.  The FPGA sits
// in a 128 KiB window W on the chip select that the memory controller
// decodes at 0xFA400000; the host hands out the addresses of the ports and
// of the registers with host ids, the rest lie at fixed offsets in W or at
// fixed board addresses (CPLD, tick counter, Super-Boost page RAM).
#pragma once

#include <cstdint>

namespace sim::board_map {

constexpr std::uint32_t kWindow = 0xFA400000u;
constexpr std::uint32_t kWindowSize = 0x20000u;

// Host-supplied registers (host id in the comment); the host's HWAddrGet
// and port services answer these addresses.
constexpr std::uint32_t kFpgaCtrl = kWindow + 0x00;     // id 4, 32-bit
constexpr std::uint32_t kModeCtrl = kWindow + 0x04;     // id 5
constexpr std::uint32_t kSocket = kWindow + 0x06;       // id 6
constexpr std::uint32_t kDutAddrEn = kWindow + 0x08;    // id 7
constexpr std::uint32_t kAuxCtrl = kWindow + 0x0A;      // id 9
constexpr std::uint32_t kScope = kWindow + 0x0C;        // scope pin register
constexpr std::uint32_t kDataPinCtrl = kWindow + 0x10;  // id 8, 32-bit
constexpr std::uint32_t kFpgaVersion = kWindow + 0x14;  // id 12, 32-bit
constexpr std::uint32_t kOsc = kWindow + 0x18;          // id 21, 32-bit
constexpr std::uint32_t kNandMode = kWindow + 0x1C;     // id 26
constexpr std::uint32_t kDutAddr0 = kWindow + 0x20;     // ids 0-3, 2 apart
constexpr std::uint32_t kDutData0 = kWindow + 0x28;     // ids 13-16, 2 apart
constexpr std::uint32_t kSinglePort = kWindow + 0x40;   // single-socket data port
constexpr std::uint32_t kGangPort = kWindow + 0x44;     // gang data port
constexpr std::uint32_t kCmpData = kWindow + 0x48;      // compare value
constexpr std::uint32_t kCmpMask = kWindow + 0x4C;      // compare mask
constexpr std::uint32_t kDevBase = kWindow + 0x60;      // device window (unused by NAND)

// State machine and fixed FPGA registers.
constexpr std::uint32_t kSmCtrl = kWindow + 0x80;
constexpr std::uint32_t kSmCount = kWindow + 0x84;
constexpr std::uint32_t kSmStartAddr = kWindow + 0x88;
constexpr std::uint32_t kSmCompQ = kWindow + 0x8C;
constexpr std::uint32_t kSmDataMask = kWindow + 0x90;
constexpr std::uint32_t kSmAddrMask = kWindow + 0x94;
constexpr std::uint32_t kSmPinMask = kWindow + 0x98;
constexpr std::uint32_t kPinOwner = kWindow + 0xA0;
constexpr std::uint32_t kSmBitErr = kWindow + 0xA4;
constexpr std::uint32_t kExtPin = kWindow + 0xA8;
constexpr std::uint32_t kSmBusyWait = kWindow + 0xAC;
constexpr std::uint32_t kSmBramAddr = kWindow + 0xB0;
constexpr std::uint32_t kMsBramAddr = kWindow + 0x250;

// Block RAM.
constexpr std::uint32_t kBram = kWindow + 0x10000;   // page buffers
constexpr std::uint32_t kBram2 = kWindow + 0x12000;  // address words
constexpr std::uint32_t kBram3 = kWindow + 0x14000;  // second page buffer (revision 4 on)
constexpr std::uint32_t kBramSize = 0x2000;
constexpr std::uint32_t kErrRecords = kWindow + 0x16000;
constexpr std::uint32_t kErrRecordCount = 255;
constexpr std::uint32_t kSbBram = kWindow + 0x18000;  // Nand-SB: the page RAM itself
constexpr std::uint32_t kSbRamSize = 0x4800;

// Fixed board addresses.
constexpr std::uint32_t kTickCounter = 0xFA20099C;  // 16-bit
constexpr std::uint32_t kCpldBase = 0xFA800200;
constexpr std::uint32_t kMsCtrl = 0xFA800218;
constexpr std::uint32_t kSbCount1 = 0xFA800228;
constexpr std::uint32_t kSbCount2 = 0xFA800240;
constexpr std::uint32_t kSbRamWindow = 0xFA824000;

}  // namespace sim::board_map
