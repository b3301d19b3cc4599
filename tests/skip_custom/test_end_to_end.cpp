// The skip schemes with pages of their own, run by the NAND algorithm on
// the simulated programmer: program and verify on four sockets with
// different factory bad blocks, then the devices' bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "bbm/schemes/skip_custom/BBMgr_Skip_HCC_EFFS.h"
#include "bch_check.h"
#include "tests/nand/nand_rig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using u32 = std::uint32_t;
using Bad = std::array<std::vector<u32>, 4>;
using nandtest::kImageLayout;
using testsupport::ImagePage;

class EndToEnd : public ::testing::Test {
protected:
    void Make(u32 id, const Bad& bad)
    {
        rig = std::make_unique<nandtest::Rig>(nandtest::Config(sim::ProgrammerConfig::Standard(), bad));
        rig->host().SetValue("Bad block handling type", id);
    }
    // Program and verify an image of `blocks` blocks.
    void Run(u32 blocks)
    {
        rig->host().SetImage(nandtest::PatternImage(blocks));
        rig->Start();
        auto r = rig->Program(rig->Window(0, blocks));
        ASSERT_FALSE(r.failed()) << r.error->code << " " << r.error->file << ":" << r.error->line << " "
                                 << r.error->text;
        r = rig->Verify(rig->Window(0, blocks));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_TRUE(rig->host().MisCompares().empty());
    }
    Bytes Page(int dut, u32 block, u32 page) { return rig->prog.ReadPage(dut, block, page); }
    std::unique_ptr<nandtest::Rig> rig;
};

TEST_F(EndToEnd, Block0ByteMapWithItsSectorCodes)
{
    Make(307, {{{2, 9}, {}, {6}, {}}});
    Run(20);
    for (int dut : {0, 2}) {
        const Bytes p = Page(dut, 0, 0);
        Bytes stream;
        for (int k = 0; k < 4; ++k)
            stream.insert(stream.end(), p.begin() + 12 + 525 * k, p.begin() + 12 + 525 * k + 512);
        EXPECT_EQ(stream[24], dut == 0 ? 2 : 1);
        EXPECT_EQ(stream[28 + 6], dut == 2 ? 0xA5 : 0xFF);
        EXPECT_EQ(stream[28 + 9], dut == 0 ? 0xA5 : 0xFF);
        for (int k = 0; k < 4; ++k) {
            const std::size_t from = k == 0 ? 0 : 525 * k + 12;
            EXPECT_TRUE(skiptest::BchCodewordValid(13, 0x201B, 8, &p[from], k == 0 ? 524 : 512, &p[525 * k + 524], 104,
                                                   {true, true}))
                << "DUT " << dut << " chunk " << k;
        }
    }
    // Logical 1 on the first good block from 5; logical 5 passes block 9 on DUT 1.
    EXPECT_EQ(Page(0, 5, 3), ImagePage(rig->host().Image(), kImageLayout, 1, 3));
    EXPECT_EQ(Page(0, 10, 0), ImagePage(rig->host().Image(), kImageLayout, 5, 0));
    EXPECT_EQ(Page(2, 7, 0), ImagePage(rig->host().Image(), kImageLayout, 2, 0));
}

TEST_F(EndToEnd, HccEffsListPage)
{
    Make(166, {{{}, {7, 300}, {}, {}}});
    Run(20);
    const Bytes p = Page(1, 0, 63);
    EXPECT_EQ(Bytes(p.begin() + 8, p.begin() + 14), Bytes({0x02, 0x00, 0x07, 0x00, 0x2C, 0x01}));
    const u32 crc = u32(p[4]) | u32(p[5]) << 8 | u32(p[6]) << 16 | u32(p[7]) << 24;
    EXPECT_EQ(crc, BBMgr_Skip_HCC_EFFS::CRC32Helper(&p[8], 2040));
    EXPECT_EQ(Page(0, 0, 62), ImagePage(rig->host().Image(), kImageLayout, 0, 62));
    EXPECT_EQ(Page(1, 8, 0), ImagePage(rig->host().Image(), kImageLayout, 7, 0));
}

TEST_F(EndToEnd, AvayaHeaderPerSocket)
{
    Make(267, {{{5}, {}, {}, {}}});
    for (u32 n = 1; n <= 9; ++n) {
        const std::string base = "QMP Partition " + std::to_string(n);
        rig->host().SetValue(base + " Start", 10 * (n - 1));
        rig->host().SetValue(base + " End", 10 * n - 1);
        rig->host().SetValue(base + " Length", 8);
    }
    Run(20);
    const u32 bs = 64 * 2048;
    auto le = [](const Bytes& b, std::size_t at) {
        return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
    };
    EXPECT_EQ(le(Page(0, 0, 0), 16), 11 * bs);
    EXPECT_EQ(le(Page(1, 0, 0), 16), 10 * bs);
    const Bytes p = Page(0, 0, 0);
    EXPECT_TRUE(skiptest::BchCodewordValid(13, 0x201B, 8, &p[0], 512, &p[2048 + 3], 104, {false, false}));
    EXPECT_EQ(Page(0, 0, 1), ImagePage(rig->host().Image(), kImageLayout, 0, 1));
    EXPECT_EQ(Page(0, 11, 0),
              ImagePage(rig->host().Image(), kImageLayout, 10, 0));  // partition 2 data, past the bad block
}

}  // namespace
