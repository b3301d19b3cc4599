// A test-only device definition: this device's parameters with another
// geometry, for the NAND algorithm on the simulated programmer (four
// sockets, the factory mark in the first spare byte).  One definition is
// live at a time: each call replaces the tables the last one built.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "nand/StdNand.h"
#include "sim/programmer.h"
#include "tests/nand/nand_rig.h"
#include "tests/support/test_device.h"

namespace skiptab_test {

struct DeviceGeometry {
    std::uint32_t blocks, pages, main, spare, bad_max;
    std::uint32_t page_bytes() const { return main + spare; }
};

// The algorithm object's factory for the geometry.
inline std::function<CXAlgorithm*()> DeviceDefinition(const DeviceGeometry& g)
{
    static DEVPARMS parms;
    static DEVPINS pins[63];
    static DEVSECTORS sectors[1];
    static StdNandParamsPins params;
    parms = testsupport::TestDevParms(g.blocks * g.pages * g.page_bytes(), g.blocks);
    params = testsupport::TestNandParams(g.blocks, g.pages, g.bad_max, g.main, g.spare);
    return [] {
        StdNand* n = StdNand::CreateObj(&parms, pins, sectors, &params, 0, 0, 0, 0, 0, false);
        n->DevSectorEntriesSet(1);
        return n;
    };
}

// Four populated sockets of such devices with factory bad blocks (by DUT).
inline sim::ProgrammerConfig DeviceConfig(const DeviceGeometry& g, std::array<std::vector<std::uint32_t>, 4> bad)
{
    sim::ProgrammerConfig cfg = sim::ProgrammerConfig::Standard();
    cfg.geometry.blocks = g.blocks;
    cfg.geometry.pages_per_block = g.pages;
    cfg.geometry.main_bytes = g.main;
    cfg.geometry.spare_bytes = g.spare;
    cfg.geometry.mark_offset = g.main;
    return nandtest::Config(cfg, bad);
}

}  // namespace skiptab_test
