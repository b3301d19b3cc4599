// Test-only definitions of this device at another geometry, bus width or
// option: its own records with the fields a test changes.  The records
// must outlive the algorithm object, which keeps pointers to them.
#pragma once

#include <cstdint>

#include "nand/StdNand.h"

namespace testsupport {

inline DEVPARMS TestDevParms(std::uint32_t dev_size, std::uint32_t dev_sectors, std::uint8_t data_width = 8,
                             std::uint32_t option_flags = 0)
{
    DEVPARMS p{};
    p.host_word0 = 1;
    p.adapter_num = 0x0263;
    p.host_byte8 = 100;
    p.maker_id = 0x98;
    p.device_id = 0xF1;
    p.data_width = data_width;
    p.dev_size = dev_size;
    p.dev_sectors = dev_sectors;
    p.num_pins = 63;
    p.supply1_level = 330;
    p.supply2_level = 800;
    p.supply3_level = 310;
    p.erase_poll_count = 3000;
    p.program_poll_count = 750;
    p.host_word44 = 3;
    p.bb_mark_spec = 0x8000;  // mark at spare offset 0
    p.protocol_flags = PF_READ_CONFIRM;
    p.option_flags = option_flags;
    return p;
}

// Bus words of main and spare area per page.
inline StdNandParamsPins TestNandParams(std::uint32_t blocks, std::uint32_t pages, std::uint32_t bad_max,
                                        std::uint32_t main_words, std::uint32_t spare_words)
{
    return {blocks, blocks, pages,  bad_max, main_words, spare_words, 2,       30, 500,
            PIN_A6, PIN_A7, PIN_A5, PIN_A4,  PIN_CE,     PIN_A9,      nullptr, 0,  0};
}

}  // namespace testsupport
