// Device-definition records of the NAND algorithm: geometry, pins, OTP area
// and die layout of one NAND type, compiled into the module.
#pragma once

#include <cstdint>

#include "FlashProgAPI.h"

// Older parameter record: geometry and time-outs only.
struct StdNandParams {
    std::uint32_t DevBlocks;
    std::uint32_t LogicalBlocks;
    std::uint32_t PagesPerBlock;
    std::uint32_t BlkBadMax;
    std::uint32_t MainWords;
    std::uint32_t SpareWords;
    std::uint32_t AleStyle;
    std::uint32_t read_timeout;
    std::uint32_t reset_timeout;
};

struct StdNandParamsPins {
    std::uint32_t DevBlocks;      // physical blocks
    std::uint32_t LogicalBlocks;  // blocks of the image
    std::uint32_t PagesPerBlock;
    std::uint32_t BlkBadMax;      // most bad blocks per device
    std::uint32_t MainWords;      // main area per page, bus words
    std::uint32_t SpareWords;     // spare area per page, bus words
    std::uint32_t AleStyle;       // address-cycle layout 0-7
    std::uint32_t read_timeout;   // ready tests for a read
    std::uint32_t reset_timeout;  // ready tests after RESET
    std::uint32_t pinWE;
    std::uint32_t pinOE;
    std::uint32_t pinALE;
    std::uint32_t pinCLE;
    std::uint32_t pinCE;
    std::uint32_t pinSE;
    const char* BBSchemeSFName;     // null: "Bad block handling type"
    std::uint32_t BlockSelectBase;  // added to a block before BlockEnableGet
    std::uint8_t WaitStates;        // FPGA state-machine wait states
};

struct NandOtpSector {
    std::uint32_t SectorIndex;
    std::uint32_t Block;
    std::uint32_t FirstPage;
    std::uint32_t Column;
};

struct NAND_OTP_Info {
    std::uint32_t NumSectors;
    std::uint8_t EntryCmdLen;
    std::uint8_t EntryCmds[14];
    std::uint8_t ConfirmFlags;  // bit 0 read confirm, bit 1 program confirm
    std::uint8_t ReadConfirmCmd;
    std::uint8_t ProgConfirmCmd;
    const NandOtpSector* Sectors;
};

struct NandDieInfo {
    std::uint32_t DieDeviceID;
    std::uint32_t DieCEPin;
    std::uint32_t FirstBlock;
    std::uint32_t LastBlock;  // inclusive
};
