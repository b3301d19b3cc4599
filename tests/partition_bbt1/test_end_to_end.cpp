// The table schemes on the simulated programmer through the NAND
// algorithm: program an image, then read the devices' bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bbt_check.h"
#include "tests/nand/nand_rig.h"

namespace {

using bbtcheck::u32;
using Bad = std::array<std::vector<u32>, 4>;

class EndToEnd : public ::testing::Test {
protected:
    void Make(const Bad& bad) { rig = std::make_unique<nandtest::Rig>(nandtest::Config(sim::ProgrammerConfig::Standard(), bad)); }

    void SetParts(u32 id, const std::vector<bbtcheck::Part>& parts)
    {
        rig->host().SetValue("Bad block handling type", id);
        for (unsigned n = 1; n <= 16; ++n) {
            const auto p = n <= parts.size() ? parts[n - 1] : bbtcheck::Part{~0u, ~0u, 0};
            const std::string base = "QMP Partition " + std::to_string(n);
            rig->host().SetValue(base + " Start", p.start);
            rig->host().SetValue(base + " End", p.end);
            rig->host().SetValue(base + " Length", p.length);
        }
    }

    void ProgramImage(u32 blocks)
    {
        rig->host().SetImage(nandtest::PatternImage(blocks));
        rig->Start();
        auto r = rig->Program(rig->Window(0, blocks));
        ASSERT_FALSE(r.failed()) << r.error->text;
        ASSERT_EQ(r.result, 0);
    }

    std::vector<std::uint8_t> Page(int dut, u32 block, u32 page = 0) { return rig->prog.ReadPage(dut, block, page); }

    std::unique_ptr<nandtest::Rig> rig;
};

TEST_F(EndToEnd, Imx35TablePagesOnTheDevices)
{
    Make({{{3, 4}, {1023}, {}, {}}});
    SetParts(220, {{0, 39, 30}, {1000, 1023, 2}});
    ProgramImage(40);
    // The pre-programmed table block verified on every socket.
    EXPECT_TRUE(rig->host().MisCompares().empty());
    // DUT 2's last block is bad: its table one block down.
    for (int d = 0; d < 4; ++d) {
        const u32 blk = d == 1 ? 1022 : 1023;
        const auto p = Page(d, blk);
        EXPECT_EQ(std::memcmp(&p[512], "Bbt0\x01\xFF\xFF", 7), 0) << d;
        for (int sec = 0; sec < 4; ++sec)
            EXPECT_TRUE(bbtcheck::NfcSectorValid(&p[528 * sec])) << d << " " << sec;
    }
    EXPECT_EQ(bbtcheck::BadCells(Page(0, 1023), 1024, bbtcheck::NfcOffset), (std::set<u32>{3, 4}));
    EXPECT_EQ(bbtcheck::BadCells(Page(1, 1022), 1024, bbtcheck::NfcOffset), (std::set<u32>{1023}));
    EXPECT_TRUE(bbtcheck::BadCells(Page(3, 1023), 1024, bbtcheck::NfcOffset).empty());
    // Image block 3 of DUT 1 two blocks up, past the run 3-4.
    const auto img = nandtest::PatternImage(40);
    const auto p5 = Page(0, 5, 7);
    EXPECT_TRUE(std::equal(p5.begin(), p5.begin() + 2048, img.begin() + (3 * 64 + 7) * nandtest::kPageBytes));
}

}  // namespace
