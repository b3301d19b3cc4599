// Records in which a device definition describes its device to the host and
// to the algorithm.  Fields marked "host" are never read by the algorithm.
#pragma once

#include <cstdint>

struct DEVPARMS {
    std::uint32_t host_word0;
    std::uint32_t adapter_num;  // socket adapter the definition is made for
    std::uint8_t host_byte8;
    std::uint8_t host_byte9;
    std::uint16_t maker_id;   // expected first ID byte
    std::uint16_t device_id;  // expected second ID byte
    std::uint8_t data_width;  // bus width in bits, 8 or 16
    std::uint8_t host_byte15;
    std::uint32_t dev_size;     // device bytes including spare (host)
    std::uint32_t dev_sectors;  // number of sectors
    std::uint16_t num_pins;     // entries of the pin table (host)
    std::uint16_t supply1_level;
    std::uint16_t supply2_level;
    std::uint16_t supply3_level;
    std::uint32_t host_word32;
    std::uint32_t erase_poll_count;    // status reads after an erase
    std::uint32_t program_poll_count;  // ready tests after a page program
    std::uint32_t host_word44;
    std::uint32_t bb_mark_spec;  // bit 15: mark offset in bits 0-14
    std::uint32_t protocol_flags;
    std::uint32_t reset_flags;
    std::uint32_t option_flags;
    std::uint32_t host_words64[5];
};

// protocol_flags
constexpr std::uint32_t PF_READ_CONFIRM = 0x1;
constexpr std::uint32_t PF_REPEAT_READ_CONFIRM = 0x10;
constexpr std::uint32_t PF_NOINT_ADDRESS = 0x100;
constexpr std::uint32_t PF_STATUS_EACH_PAGE = 0x1000;
constexpr std::uint32_t PF_CE_PULSE_AFTER_CMD = 0x10000;
constexpr std::uint32_t PF_CE_PULSE_BEFORE_ID = 0x20000;
constexpr std::uint32_t PF_READY_BIT_SHIFT = 20;  // 3 bits: status bit meaning ready
constexpr std::uint32_t PF_READY_BIT = 0x7u << PF_READY_BIT_SHIFT;
constexpr std::uint32_t PF_READY_BIT_SELECT = 0x800000;
constexpr std::uint32_t PF_ID_LOW_BYTE_ONLY = 0x1000000;

// reset_flags
constexpr std::uint32_t RF_RESET_BEFORE_PROGRAM = 0x1;
constexpr std::uint32_t RF_RESET_AFTER_ID = 0x2;
constexpr std::uint32_t RF_RESET_BEFORE_READ = 0x4;
constexpr std::uint32_t RF_RESET_ONCE_AFTER_ERASE = 0x8;
constexpr std::uint32_t RF_RESET_AFTER_VERIFY_BLOCK = 0x10;
constexpr std::uint32_t RF_BUS_IDLE_ON_DUT_SWITCH = 0x20;
constexpr std::uint32_t RF_RESET_BEFORE_BB_READ = 0x40;
constexpr std::uint32_t RF_BUSY_POLL_DELAY_SHIFT = 8;  // 4 bits: 50 x (2^n - 1) us
constexpr std::uint32_t RF_BUSY_POLL_DELAY = 0xFu << RF_BUSY_POLL_DELAY_SHIFT;

// option_flags
constexpr std::uint32_t OF_ERASE_BY_SCHEME = 0x1;
constexpr std::uint32_t OF_REISSUE_STATUS_CMD = 0x2;
constexpr std::uint32_t OF_FORCE_STD_MODE = 0x4;
constexpr std::uint32_t OF_BBMARK_LAST_PAGE = 0x10;
constexpr std::uint32_t OF_BBMARK_LAST_BUT_ONE_PAGE = 0x20;
constexpr std::uint32_t OF_BBMARK_FIRST_PAGE = 0x40;
constexpr std::uint32_t OF_BBMARK_ZERO_IS_BAD = 0x80;
constexpr std::uint32_t OF_DIE_COUNT_SHIFT = 8;  // 4 bits: dies - 1
constexpr std::uint32_t OF_DIE_COUNT = 0xFu << OF_DIE_COUNT_SHIFT;
constexpr std::uint32_t SUBTRACT_STARTBLK = 0x1000;
constexpr std::uint32_t OF_BBMARK_SECOND_PAGE = 0x2000;
constexpr std::uint32_t OF_NOINT_VERIFY_READ = 0x40000000;
constexpr std::uint32_t OF_SUPPLY3_FIRST = 0x80000000;

// One entry of the device's pin table (read by the host only).
struct DEVPINS {
    std::uint32_t pin;       // pin code of the package ball, 0x1F = not connected
    std::uint32_t pin_type;  // 0 unused, 1 and 4 signal pins, 10 supply, 11 ground
};

// One sector: inclusive addresses in bus words.
struct DEVSECTORS {
    std::uint32_t first_addr;
    std::uint32_t last_addr;
};

// Sector groups of a 64-bit device; a zero size or count ends the list.
struct DEVSECTORGROUPS {
    std::uint32_t start_hi;
    std::uint32_t start_lo;
    std::uint32_t sector_size;
    std::uint32_t sector_count;
};

// 64-bit device parameters; only the address is kept.
struct DEVPARMS_64 {
    std::uint32_t reserved[4];
};
static_assert(sizeof(DEVPARMS) == 84, "device parameter record layout");
