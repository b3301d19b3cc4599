// "Generic MPF NFC BBT ECC" on the scheme bench: partition enables and maps,
// the table pages programmed per socket, and their read-back at the next
// power-up.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "bbm/schemes/partition_bbt/BBMgr_GMPF_NFC_IMX35_BBT.h"
#include "bbt_check.h"

namespace {

using namespace bbtcheck;

constexpr u32 kId = 220;
const std::vector<Part> kParts = {{0, 19, 16}, {20, 59, 30}, {60, 63, 2}};

class Imx35 : public TableBench {};

TEST_F(Imx35, EnablesForwardPartitionsFromTheStartAndTheTablePartitionFromTheEnd)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts(kParts);
    ASSERT_FALSE(bench.Init(kId).failed());
    auto* s = static_cast<BBMgr_GMPF_NFC_IMX35_BBT*>(bench.Scheme());
    EXPECT_EQ(s->PartCount(), 3u);
    EXPECT_EQ(Enabled(64), Cat(Cat(Range(0, 15), Range(20, 49)), {62, 63}));
    EXPECT_EQ(host->BlockEnableCommits(), 1);

    bench.SetFactoryBad(0, 3);
    bench.SetFactoryBad(0, 4);
    bench.SetFactoryBad(0, 10);
    bench.SetFactoryBad(1, 62);
    bench.SetFactoryBad(1, 63);
    bench.SetFactoryBad(2, 25);
    ASSERT_FALSE(bench.PowerUp().failed());

    // DUT 1: the run 3-4 skipped as a whole, then 10.
    EXPECT_EQ(bench.Translate(2)[0], 2u);
    EXPECT_EQ(bench.Translate(3)[0], 5u);
    EXPECT_EQ(bench.Translate(7)[0], 9u);
    EXPECT_EQ(bench.Translate(8)[0], 11u);
    EXPECT_EQ(bench.Translate(25)[2], 26u);
    // The table block sits below DUT 2's bad top blocks, the mirror on the
    // next good block below it; the rest of the partition keeps its place.
    EXPECT_EQ(bench.Translate(63), (std::array<u32, 4>{63, 61, 63, 63}));
    EXPECT_EQ(bench.Translate(62), (std::array<u32, 4>{62, 60, 62, 62}));
    EXPECT_EQ(bench.Translate(61), (std::array<u32, 4>{61, 61, 61, 61}));
    EXPECT_TRUE(LogHas("Mapped socket: 3  BB/PP-table blocks to: 61 "));
    EXPECT_TRUE(LogHas("Skt P StartB EndB Size BB"));
    EXPECT_TRUE(LogHas("SKT:4, Blocks mapped 3 --> 5"));
    EXPECT_TRUE(LogHas("SKT:3, Blocks mapped 63 --> 61"));
    EXPECT_TRUE(host->MisCompares().empty());

    std::array<u32, 4> phys{};
    auto r = host->RunOperation([&] {
        bench.Scheme()->BlockNumTranslate(64, phys.data());
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 552u);
    EXPECT_EQ(r.error->text, "Wrong Block # Passed In");
}

TEST_F(Imx35, PartitionSettingsAreChecked)
{
    struct Case {
        std::vector<Part> parts;
        const char* error;  // null: accepted
    };
    const Case cases[] = {
        {{{0, 63, 60}}, nullptr},  // End = last block
        {{{0, 64, 60}}, "Partition End Address exceeds device size."},
        {{{10, 9, 0}}, "Partition Start address exceeds end address."},
        {{{0, 9, 11}}, "Partition length exceeds partition size."},
        {{{0, 9, 5}, {9, 20, 5}}, "Partition overlap."},
        {{{0, 9, 5}, {~0u, ~0u, 0}, {30, 40, 5}}, "Partition overlap."},  // gap in the numbering
        {{}, "No partition is used."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error ? c.error : "accepted");
        testsupport::SchemeBench bench(*host, Small());
        bench.SetActiveDuts(0xF);
        SetParts(c.parts);
        auto r = bench.Init(kId);
        if (!c.error) {
            EXPECT_FALSE(r.failed()) << r.error->text;
            continue;
        }
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, c.error);
    }
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts(kParts);
    host->RemoveSetting("QMP Partition 7 Length");
    auto r = bench.Init(kId);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Missing parameter: QMP Partition 7 Length");
}

TEST_F(Imx35, PartitionOverflowReportsTheSocketAndMapsTheRest)
{
    for (u32 nbad : {4u, 5u}) {
        SCOPED_TRACE(nbad);
        host->ClearLogs();
        testsupport::SchemeBench bench(*host, Small());
        bench.SetActiveDuts(0xF);
        SetParts(kParts);
        ASSERT_FALSE(bench.Init(kId).failed());
        for (u32 b = 1; b <= nbad; ++b)
            bench.SetFactoryBad(2, b);
        ASSERT_FALSE(bench.PowerUp().failed());
        if (nbad == 4) {
            EXPECT_TRUE(host->MisCompares().empty());
        } else {
            ASSERT_EQ(host->MisCompares().size(), 1u);
            EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x4);
            EXPECT_EQ(host->MisCompares()[0].address, 0u);
            EXPECT_EQ(host->MisCompares()[0].data, 1u);
            EXPECT_TRUE(LogHas("Not enough blocks in partition 0 on DUT2 \n"));
        }
        EXPECT_EQ(bench.Translate(1)[2], nbad + 1);
    }
}

TEST_F(Imx35, ProgramsEachSocketsTableAndItsMirror)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts(kParts);
    host->SetValue("Debug Messages in Eventlog", 2);
    ASSERT_FALSE(bench.Init(kId).failed());
    for (u32 b : {3u, 4u, 10u})
        bench.SetFactoryBad(0, b);
    bench.SetFactoryBad(1, 63);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(64);
    auto r = bench.Program(bench.WholeImage());
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_TRUE(LogHas("PreProgram (BB-table) Block # 63 "));
    EXPECT_TRUE(LogHas("Dut: 4 Tbl:1: Adding B.Blk#   10 loc:   2 dat:cf  2"));

    // DUTs 3 and 4: no bad blocks, the known pages.
    for (int d : {2, 3}) {
        EXPECT_EQ(bench.Device(d).Page(63, 0), NfcEmptyTable(true));
        EXPECT_EQ(bench.Device(d).Page(62, 0), NfcEmptyTable(false));
    }
    // DUT 1: cells of 3, 4 and 10 cleared; sector 0 a codeword again.
    const Bytes main = bench.Device(0).Page(63, 0);
    EXPECT_EQ(main[0], 0x3F);
    EXPECT_EQ(main[1], 0xFC);
    EXPECT_EQ(main[2], 0xCF);
    EXPECT_EQ(BadCells(main, 64, NfcOffset), (std::set<u32>{3, 4, 10}));
    EXPECT_TRUE(std::equal(main.begin() + 512, main.begin() + 519, NfcEmptyTable(true).begin() + 512));
    EXPECT_NE(main[519], 0xC8);
    for (int sec = 0; sec < 4; ++sec)
        EXPECT_TRUE(NfcSectorValid(&main[528 * sec])) << sec;
    EXPECT_TRUE(
        std::all_of(main.begin() + 528 + 519, main.begin() + 528 + 528, [](std::uint8_t v) { return v == 0xFF; }));
    // DUT 2: the table one block down; the mirror's block keeps its place.
    EXPECT_EQ(BadCells(bench.Device(1).Page(62, 0), 64, NfcOffset), (std::set<u32>{63}));
    EXPECT_EQ(std::memcmp(&bench.Device(1).Page(62, 0)[512], "Bbt0", 4), 0);
    // The other pages of both blocks come from the image.
    std::vector<std::uint8_t> expect(2176);
    bench.PatternPage(63, 1, expect.data());
    EXPECT_EQ(bench.Device(3).Page(63, 1), expect);
}

TEST_F(Imx35, TablesReadBackAtTheNextPowerUp)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts(kParts);
    ASSERT_FALSE(bench.Init(kId).failed());
    for (u32 b : {3u, 4u, 10u})
        bench.SetFactoryBad(0, b);
    bench.SetFactoryBad(1, 63);
    bench.SetFactoryBad(2, 30);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    // The factory marks are gone (blocks erased); the tables remember them.
    for (int d = 0; d < 4; ++d)
        for (u32 b : {3u, 4u, 10u, 30u, 63u}) {
            if ((d == 0 && b != 30 && b != 63) || (d == 1 && b == 63) || (d == 2 && b == 30))
                bench.Device(d).Erase(b);
        }
    host->SetValue("bad block detection", 1);
    ASSERT_FALSE(bench.InitFromSettings().failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    const auto& bb = bench.BadBlockBytes();
    EXPECT_EQ(bb[3], 0x1);
    EXPECT_EQ(bb[4], 0x1);
    EXPECT_EQ(bb[10], 0x1);
    EXPECT_EQ(bb[63], 0x2);
    EXPECT_EQ(bb[30], 0x4);
    EXPECT_EQ(std::count_if(bb.begin(), bb.end(), [](std::uint8_t v) { return v != 0; }), 5);
    EXPECT_TRUE(LogHas("BB-Signature found in device: 3  block: 62  index: 2"));
    EXPECT_TRUE(host->MisCompares().empty());

    // A fresh device in socket 1 (DUT 4) beside three with tables.
    bench.Device(3).Clear();
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x8);
    EXPECT_EQ(host->MisCompares()[0].address, 0x4242u);
    EXPECT_EQ(host->MisCompares()[0].data, 1u);
    EXPECT_TRUE(LogHas("Fresh and Reprogram devices are mixed 3"));
}

TEST_F(Imx35, ReadBackCountsOnlyZeroPairsAsBad)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts(kParts);
    host->SetValue("bad block detection", 1);
    ASSERT_FALSE(bench.Init(kId).failed());
    Bytes page(2176, 0xFF);
    const std::uint8_t hdr[] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    std::memcpy(&page[512], hdr, 6);
    page[1] = 0x5A;  // 10 10 01 01: four good blocks
    page[2] = 0xCF;  // block 10 bad
    for (int d = 0; d < 4; ++d)
        bench.Device(d).Program(61, 0, page.data(), 2176);
    ASSERT_FALSE(bench.PowerUp().failed());
    const auto& bb = bench.BadBlockBytes();
    EXPECT_EQ(bb[10], 0xF);
    EXPECT_EQ(std::count_if(bb.begin(), bb.end(), [](std::uint8_t v) { return v != 0; }), 1);
}

TEST_F(Imx35, WithTheTableOffEveryPartitionIsMappedForwardAndNoTableIsWritten)
{
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts(kParts);
    host->SetValue("BBT Enabled", 1);
    ASSERT_FALSE(bench.Init(kId).failed());
    EXPECT_EQ(Enabled(64), Cat(Cat(Range(0, 15), Range(20, 49)), {60, 61}));
    bench.SetFactoryBad(0, 60);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(60)[0], 61u);
    // No table: nothing is programmed before the image, and the last two
    // logical blocks are image blocks like any other (not enabled here).
    EXPECT_EQ(bench.Scheme()->GetNumBlocksPreProg(), 0);
    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    EXPECT_FALSE(bench.Device(1).Programmed(63, 0));
    std::vector<std::uint8_t> expect(2176);
    bench.PatternPage(61, 0, expect.data());
    EXPECT_EQ(bench.Device(1).Page(61, 0), expect);
}

TEST_F(Imx35, MarkTemplate)
{
    struct Case {
        u32 valid, offset;
        std::vector<u32> marks;
    };
    for (const Case& c : {Case{0, 0, {0}}, Case{1, 9, {0, 9}}}) {
        testsupport::SchemeBench bench(*host, Small());
        bench.SetActiveDuts(0xF);
        SetParts(kParts);
        host->SetValue("Special BB Mark Valid", c.valid);
        host->SetValue("Bad Block Marker Offset", c.offset);
        ASSERT_FALSE(bench.Init(kId).failed());
        const std::uint16_t* t = bench.Scheme()->GetSpecialBBmark();
        ASSERT_NE(t, nullptr);
        std::vector<u32> marks;
        for (u32 k = 0; k < 63; ++k) {
            if (t[k] == BBMARK_LOW_GOOD)
                marks.push_back(k);
            else
                EXPECT_EQ(t[k], BBMARK_IGNORE);
        }
        EXPECT_EQ(t[63], BBMARK_END);
        EXPECT_EQ(marks, c.marks);
    }
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    SetParts(kParts);
    host->SetValue("Special BB Mark Valid", 1);
    host->SetValue("Bad Block Marker Offset", 63);
    auto r = bench.Init(kId);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, "Bad Block Marker Offset 63 is outside the mark table (63 entries).");
}

}  // namespace
