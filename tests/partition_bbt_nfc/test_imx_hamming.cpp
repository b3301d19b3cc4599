// The i.MX Hamming table schemes: "Generic MPF NFC_IMX_ECC & BBT" (table
// page completed from the image) and "Generic MPF IMX27 BBT" (two
// synthesised copies among the last four blocks).
#include <gtest/gtest.h>

#include <cstring>

#include "bbt_check.h"

namespace {

using namespace bbtcheck;

class ImxHamming : public TableBench {
protected:
    // An image whose last block's page 0 starts with the table header.
    void TableImage(testsupport::SchemeBench& bench, bool with_header = true)
    {
        bench.SetPatternImage(64);
        std::vector<std::uint8_t> img = host->Image();
        std::uint8_t* p = &img[std::size_t(63) * 4 * 2176];
        if (with_header) {
            const std::uint8_t hdr[] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
            std::memcpy(p, hdr, 6);
        }
        host->SetImage(img);
    }
};

TEST_F(ImxHamming, ImxEccCompletesTheImagesTablePage)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts({{0, 63, 50}});
    ASSERT_FALSE(bench.Init(173).failed());
    EXPECT_EQ(Enabled(64), Cat(Range(0, 49), {63}));
    bench.SetFactoryBad(0, 5);
    bench.SetFactoryBad(0, 6);
    bench.SetFactoryBad(1, 63);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(63), (std::array<u32, 4>{63, 62, 63, 63}));
    EXPECT_EQ(bench.Translate(62)[1], 62u);  // no mirror: the rest keeps its place
    TableImage(bench);
    auto r = bench.Program(bench.WholeImage());
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_TRUE(LogHas("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 63 "));

    const Bytes p = bench.Device(0).Page(63, 0);
    Bytes image(2176);
    std::memcpy(image.data(), &host->Image()[std::size_t(63) * 4 * 2176], 2176);
    EXPECT_EQ(p[1], 0xC3);
    EXPECT_TRUE(std::all_of(p.begin() + 2, p.begin() + 512, [](std::uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(p[0], 0xFF);
    const Bytes spare = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x01};
    EXPECT_EQ(Bytes(p.begin() + 512, p.begin() + 523), spare);
    EXPECT_TRUE(std::equal(p.begin() + 523, p.end(), image.begin() + 523));
    EXPECT_EQ(BadCells(bench.Device(1).Page(62, 0), 64, LinearOffset), (std::set<u32>{63}));

    // Read back: found at a quarter of the page.
    host->SetValue("bad block detection", 1);
    host->SetValue("Debug Messages in Eventlog", 2);
    ASSERT_FALSE(bench.InitFromSettings().failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.BadBlockBytes()[5], 0x1);
    EXPECT_EQ(bench.BadBlockBytes()[6], 0x1);
    EXPECT_EQ(bench.BadBlockBytes()[63], 0x2);
    EXPECT_TRUE(LogHas("BB-Signature found in device: 3  block: 62  index: 2"));
    EXPECT_TRUE(host->MisCompares().empty());
}

TEST_F(ImxHamming, ImxEccNeedsTheHeaderInTheImage)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts({{0, 63, 50}});
    ASSERT_FALSE(bench.Init(173).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    TableImage(bench, false);
    auto r = bench.Program(bench.WholeImage());
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 552u);
    EXPECT_EQ(r.error->text, "Bbt0 Signature not found in image.bin");
    EXPECT_TRUE(LogHas("BB-TABLE not found in image.bin - 0"));
}

TEST_F(ImxHamming, Imx27TwoCopiesAmongTheLastFourBlocks)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts({{0, 29, 25}, {30, 59, 25}});
    ASSERT_FALSE(bench.Init(270).failed());
    EXPECT_EQ(Enabled(64), Cat(Cat(Range(0, 24), Range(30, 54)), {62, 63}));
    bench.SetFactoryBad(0, 63);
    for (u32 b : {61u, 62u, 63u})
        bench.SetFactoryBad(1, b);
    bench.SetFactoryBad(2, 35);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(63)[0], 62u);
    EXPECT_EQ(bench.Translate(62)[0], 61u);
    EXPECT_EQ(bench.Translate(35)[2], 36u);  // the last partition skips too
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host->MisCompares()[0].address, 3u);
    EXPECT_EQ(host->MisCompares()[0].data, 0x5555);
    EXPECT_TRUE(LogHas("Too many bad (3) blocks in BBTs reserved blocks on DUT3"));
    EXPECT_TRUE(LogHas("SKT:4 BBT[0] mapped 63 --> 62, BBT[1] mapped 62 --> 61\n"));

    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes m = bench.Device(3).Page(63, 0), r = bench.Device(3).Page(62, 0);
    Bytes expect(2176, 0xFF);
    const std::uint8_t main_sp[] = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x01};
    std::memcpy(&expect[512], main_sp, sizeof main_sp);
    EXPECT_EQ(m, expect);
    const std::uint8_t mirr_sp[] = {'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0C, 0x03};
    std::memcpy(&expect[512], mirr_sp, sizeof mirr_sp);
    EXPECT_EQ(r, expect);
    EXPECT_FALSE(bench.Device(3).Programmed(63, 1));
    EXPECT_EQ(BadCells(bench.Device(0).Page(61, 0), 64, LinearOffset), (std::set<u32>{63}));
}

TEST_F(ImxHamming, Imx27ReadBackStopsWhenEverySocketHasATable)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0x3);
    SetParts({{0, 29, 25}});
    ASSERT_FALSE(bench.Init(270).failed());
    bench.SetFactoryBad(0, 63);  // main on 62, mirror on 61
    bench.SetFactoryBad(1, 9);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    bench.Device(0).Erase(63);
    bench.Device(1).Erase(9);

    host->SetValue("bad block detection", 1);
    host->SetValue("Debug Messages in Eventlog", 2);
    ASSERT_FALSE(bench.InitFromSettings().failed());
    host->ClearLogs();
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.BadBlockBytes()[63], 0x1);
    EXPECT_EQ(bench.BadBlockBytes()[9], 0x2);
    // DUT 1 shows its mirror at index 1 (block 61) first; DUT 2 its mirror
    // at index 2 (62), after which both have one: index 3 is not read.
    EXPECT_TRUE(LogHas("BB-Signature found in device: 4  block: 61  index: 1"));
    EXPECT_TRUE(LogHas("BB-Signature found in device: 3  block: 62  index: 2"));
    EXPECT_FALSE(LogHas("index: 3"));

    // A fresh device in socket 3 (DUT 2) is told from a reprogrammed one.
    bench.Device(1).Clear();
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host->MisCompares()[0].address, 0x4242u);
}

TEST_F(ImxHamming, Imx27NeedsTheTopFourBlocksFree)
{
    testsupport::SchemeBench bench(*host, Small());
    SetParts({{0, 60, 25}});  // the top four blocks are 60..63
    auto r = bench.Init(270);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "There are no enough blocks for BBTs.");
}

}  // namespace
