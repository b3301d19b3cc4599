// Enumerations and codes shared by the host firmware and every device
// algorithm of the programmer family.
#pragma once

#include <cstdint>

struct AlgorithmTypes {
    // Operation codes, as the host reports them and as failures are tagged.
    enum DEV_OP_E : std::uint32_t {
        ID_CHECK = 0,
        BLANK_CHECK = 1,
        ERASE = 2,
        PROGRAM = 3,
        VERIFY = 5,
        READ = 6,
        BAD_BLOCK_CHECK = 7,
        NO_OP = 23,
    };

    // Low 16 bits of an algorithm's type word.
    enum ALGO_TYPE_E : std::uint32_t {
        ALGO_TYPE_GENERIC = 1,
        ALGO_TYPE_FLASH = 2,
        ALGO_TYPE_NAND = 5,
    };

    enum ALG_SUPPORT_QUERY_E : std::uint32_t {
        ALG_SUPPORT_PAGING = 0,
        ALG_SUPPORT_SUPER_BOOST = 2,
    };

    // Oscillator frequency code for the address-line-31 clock output.
    enum OSC_FREQ_E : std::uint32_t {
        OSC_FREQ_NONE = 0,
    };
};

// Bit 31 of an algorithm's type word: the object lives in the board
// services' object buffer.
constexpr std::uint32_t ALGO_TYPE_IN_OBJECT_BUFFER = 0x80000000u;

enum PROG_API_TYPE_E : std::uint32_t {
    PROG_API_GENERIC = 1,
    PROG_API_FLASH = 2,
};

// Programmer pin codes.  Values not named here are handed to the host as
// they are (cast from the device's pin table).
enum PIN_NAME_E : std::uint32_t {
    PIN_CE = 8,
    PIN_A0 = 160,
    PIN_A1,
    PIN_A2,
    PIN_A3,
    PIN_A4,
    PIN_A5,
    PIN_A6,
    PIN_A7,
    PIN_A8,
    PIN_A9,
    PIN_A10,
    PIN_A11,
    PIN_A12,
    PIN_A13,
    PIN_A14,
    PIN_A15,
    PIN_A16,
    PIN_A17,
    PIN_A18,
    PIN_A19,
    PIN_A20,
    PIN_A21,
    PIN_A22,
    PIN_A23,
    PIN_A24,
    PIN_A25,
    PIN_A26,
    PIN_A27,
    PIN_A28,
    PIN_A29,
    PIN_A30,
    PIN_A31,
    PIN_NC = 0x1F,  // not connected, in a device pin table
};

enum PIN_LEVEL_E : std::uint32_t {
    PIN_LOW = 0,
    PIN_HIGH = 1,
};

// Result of every device operation.
enum RESULT_E : std::uint32_t {
    RESULT_OK = 0,
    RESULT_ABORTED = 1,  // the host's system event check asked to stop
    RESULT_BLANK_FAIL = 3,
    RESULT_PROGRAM_FAIL = 6,
    RESULT_ERASE_FAIL = 10,
    RESULT_VERIFY_FAIL = 11,
    RESULT_READ_FAIL = 12,
};

// Codes of fatal errors raised through the host's error service.
enum ERROR_CODE_E : std::uint32_t {
    ERR_OBJECT_BUFFER = 31,   // object buffer exhausted
    ERR_ASSERT = 32,          // assertion failed or component not initialised
    ERR_NOT_SUPPORTED = 33,   // operation or pin setting not supported
    ERR_BOARD_TYPE = 37,      // controller board type
    ERR_ARG_RANGE = 39,       // argument out of range
    ERR_BLOCK_RANGE = 40,     // block or page beyond the device or the image
    ERR_USER_DATA = 41,       // user data larger than the usable area
    ERR_SCHEME_MEMORY = 545,  // out of memory or host work space in a scheme
    ERR_OPERATION = 552,      // hardware, data or operation error
    ERR_SETUP = 553,          // set-up error: memory, settings, bad-block handling
    ERR_SEEK = 689,           // mass-storage seek failed
};
