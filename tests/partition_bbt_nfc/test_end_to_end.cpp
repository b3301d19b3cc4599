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
    void Make(const Bad& bad)
    {
        rig = std::make_unique<nandtest::Rig>(nandtest::Config(sim::ProgrammerConfig::Standard(), bad));
    }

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

TEST_F(EndToEnd, Imx35TablesAreReadBackByTheAlgorithm)
{
    Make({{{3, 4}, {1023}, {}, {}}});
    SetParts(220, {{0, 39, 30}, {1000, 1023, 2}});
    ProgramImage(40);
    // The factory marks are erased with the blocks; the next power-up finds
    // the bad blocks in the tables.
    const std::vector<std::uint8_t> erased(nandtest::kPageBytes, 0xFF);
    for (int d = 0; d < 4; ++d)
        for (u32 b : {3u, 4u, 1023u})
            if ((d == 0 && b != 1023) || (d == 1 && b == 1023))
                for (u32 pg = 0; pg < 2; ++pg)
                    rig->prog.WritePage(d, b, pg, erased);
    rig->host().SetValue("bad block detection", 1);
    rig->host().ClearLogs();
    auto r = rig->Init();
    ASSERT_FALSE(r.failed()) << r.error->text;
    r = rig->PowerUp();
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_TRUE(rig->EventLogHas("BB-Signature found in device: 4  block: 1023  index: 3"));
    EXPECT_TRUE(rig->EventLogHas("BB-Signature found in device: 3  block: 1022  index: 2"));
    EXPECT_TRUE(rig->EventLogHas("Skt4 bad blocks= < 2> 3, 4,"));
    EXPECT_TRUE(rig->EventLogHas("Skt3 bad blocks= < 1> 1023,"));
    EXPECT_TRUE(rig->host().MisCompares().empty());
}

TEST_F(EndToEnd, UbootTablePagesOnTheDevices)
{
    Make({{{5, 6}, {}, {30}, {}}});
    SetParts(184, {{0, 39, 30}, {40, 99, 40}});
    // The scheme's own pages of the last two blocks are programmed before
    // the image, which ends below them.
    ProgramImage(40);
    EXPECT_TRUE(rig->host().MisCompares().empty());
    const auto main = Page(0, 1023), mirror = Page(0, 1022);
    EXPECT_EQ(main[1], 0xC3);
    EXPECT_EQ(std::memcmp(&main[512], "Bbt0\x01\xFF\xFF", 7), 0);
    EXPECT_EQ(std::memcmp(&mirror[512], "1tbB\x01\xFF\xFF", 7), 0);
    for (int sec = 0; sec < 4; ++sec) {
        EXPECT_TRUE(bbtcheck::NfcSectorValid(&main[528 * sec])) << sec;
        EXPECT_TRUE(bbtcheck::NfcSectorValid(&mirror[528 * sec])) << sec;
    }
    EXPECT_EQ(bbtcheck::BadCells(Page(2, 1023), 1024, bbtcheck::NfcOffset), (std::set<u32>{30}));
    EXPECT_EQ(Page(1, 1023), bbtcheck::NfcEmptyTable(true));
}

TEST_F(EndToEnd, Imx27TwoCopiesOnTheDevices)
{
    Make({{{1023}, {}, {1021, 1022}, {}}});
    SetParts(270, {{0, 39, 30}});
    ProgramImage(40);
    EXPECT_TRUE(rig->host().MisCompares().empty());
    // DUT 1: main on 1022, mirror on 1021; DUT 3: main 1023, mirror 1020.
    EXPECT_EQ(std::memcmp(&Page(0, 1022)[512], "Bbt0\x01\xFF", 6), 0);
    EXPECT_EQ(std::memcmp(&Page(0, 1021)[512], "1tbB\x01\xFF", 6), 0);
    EXPECT_EQ(std::memcmp(&Page(2, 1023)[512], "Bbt0\x01\xFF", 6), 0);
    EXPECT_EQ(std::memcmp(&Page(2, 1020)[512], "1tbB\x01\xFF", 6), 0);
    EXPECT_EQ(bbtcheck::BadCells(Page(2, 1020), 1024, bbtcheck::LinearOffset), (std::set<u32>{1021, 1022}));
    // The i.MX code of the cells and of the signature, low byte first.
    const auto p = Page(2, 1023);
    EXPECT_EQ(p[521], 0xAA);
    EXPECT_EQ(p[522], 0x01);
    EXPECT_EQ(Page(2, 1023, 1), std::vector<std::uint8_t>(nandtest::kPageBytes, 0xFF));
}

}  // namespace
