// Test-only definitions of this device at another geometry, bus width or
// option: its own records with the fields a test changes.  The records
// must outlive the algorithm object, which keeps pointers to them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "nand/StdNand.h"
#include "sim/programmer.h"
#include "tests/nand/nand_rig.h"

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

// A geometry of this device.  Main and spare area count bus words: on a
// 16-bit bus a page holds twice as many bytes.
struct DeviceGeometry {
    std::uint32_t blocks, pages, main, spare, bad_max;
    std::uint8_t bus_width = 8;  // 8 or 16

    std::uint32_t word_bytes() const { return bus_width / 8u; }
    std::uint32_t main_bytes() const { return main * word_bytes(); }
    std::uint32_t page_bytes() const { return (main + spare) * word_bytes(); }
    bool operator==(const DeviceGeometry& o) const
    {
        return blocks == o.blocks && pages == o.pages && main == o.main && spare == o.spare && bad_max == o.bad_max &&
               bus_width == o.bus_width;
    }
};

// The algorithm object's factory for the geometry.  Each geometry has its
// own records, kept to the end of the run, so that definitions of two
// geometries can be live at once; a further call for the same geometry
// rebuilds that geometry's records.
inline std::function<CXAlgorithm*()> DeviceDefinition(const DeviceGeometry& g)
{
    struct Records {
        DeviceGeometry geo;
        DEVPARMS parms;
        DEVPINS pins[63];
        DEVSECTORS sectors[1];
        StdNandParamsPins params;
    };
    static std::deque<Records> all;  // grows at the end only: the records never move
    Records* r = nullptr;
    for (Records& x : all)
        if (x.geo == g)
            r = &x;
    if (!r) {
        r = &all.emplace_back();
        r->geo = g;
    }
    r->parms = TestDevParms(g.blocks * g.pages * g.page_bytes(), g.blocks, g.bus_width);
    r->params = TestNandParams(g.blocks, g.pages, g.bad_max, g.main, g.spare);
    return [r] {
        StdNand* n = StdNand::CreateObj(&r->parms, r->pins, r->sectors, &r->params, 0, 0, 0, 0, 0, false);
        n->DevSectorEntriesSet(1);
        return n;
    };
}

// Four populated sockets of such devices with factory bad blocks (by DUT),
// the factory mark in the first spare byte, on the given board ...
inline sim::ProgrammerConfig DeviceConfig(const DeviceGeometry& g, const std::array<std::vector<std::uint32_t>, 4>& bad,
                                          sim::ProgrammerConfig cfg)
{
    cfg.geometry.blocks = g.blocks;
    cfg.geometry.pages_per_block = g.pages;
    cfg.geometry.main_bytes = g.main_bytes();
    cfg.geometry.spare_bytes = g.spare * g.word_bytes();
    cfg.geometry.mark_offset = g.main_bytes();
    cfg.geometry.bus_width = g.bus_width;
    return nandtest::Config(cfg, bad);
}
// ... or on the standard board (an overload, as nandtest::Config).
inline sim::ProgrammerConfig DeviceConfig(const DeviceGeometry& g, const std::array<std::vector<std::uint32_t>, 4>& bad)
{
    return DeviceConfig(g, bad, sim::ProgrammerConfig::Standard());
}

}  // namespace testsupport
