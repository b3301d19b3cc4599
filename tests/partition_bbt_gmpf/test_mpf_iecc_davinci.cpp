// MPF IECC and MPF - Davinci: partition maps, program enables, the on-chip
// ECC switch, the boot area kept in place and the boot signature check.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "table_support.h"
#include "host_fixture.h"
#include "scheme_bench.h"
#include "event_log.h"

using testsupport::LoggedContaining;

namespace {

using table_tests::Part;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kIecc = 257;
constexpr std::uint32_t kDavinci = 284;

class MpfIecc : public testsupport::HostFixture {};

TEST_F(MpfIecc, EnablesMapsAndOnChipEccSwitch)
{
    testsupport::SchemeBench bench(*host);
    host->SetValue("Internal ECC Starting Block #", 100);
    table_tests::SetParts(*host, {{0, 9, 8}, {10, 19, 8}, {20, 200, 100}});
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kIecc).failed());
    for (std::uint32_t b : {10u, 17u})
        EXPECT_TRUE(host->BlockEnabled(1, b)) << b;
    for (std::uint32_t b : {8u, 18u, 19u, 120u, 1023u})
        EXPECT_FALSE(host->BlockEnabled(1, b)) << b;
    BadBlockMgr* s = bench.Scheme();
    EXPECT_EQ(s->QueryExpOnChipECCState(99), 0);
    EXPECT_EQ(s->QueryExpOnChipECCState(100), 15);
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_TABLE);
    EXPECT_EQ(s->BB_TableGetNumPages(), 0);

    bench.SetFactoryBad(0, 12);
    bench.SetFactoryBad(0, 13);
    bench.SetFactoryBad(1, 12);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(12)[0], 14u);
    EXPECT_EQ(bench.Translate(12)[1], 13u);
    EXPECT_EQ(bench.Translate(12)[2], 12u);
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "SKT:3, Blocks mapped 12 --> 13"));
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Skt P StartB EndB Size BB"));
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "  4 1   10   19    8    2"));
    EXPECT_TRUE(host->MisCompares().empty());
}

TEST_F(MpfIecc, ThirdBadBlockOverflowsThePartition)
{
    testsupport::SchemeBench bench(*host);
    table_tests::SetParts(*host, {{0, 9, 8}, {10, 19, 8}});
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kIecc).failed());
    bench.SetFactoryBad(0x8, {11, 12, 15});
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Not enough blocks in partition 1 on DUT1 \n"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x8);
}

TEST_F(MpfIecc, NoMappedLinesWithoutBadBlocks)
{
    testsupport::SchemeBench bench(*host);
    table_tests::SetParts(*host, {{0, 9, 8}});
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kIecc).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_FALSE(LoggedContaining(host->EventLog(), "Blocks mapped"));
}

TEST_F(MpfIecc, PartitionChecks)
{
    struct Case {
        std::vector<Part> parts;
        const char* text;
    };
    const Case cases[] = {
        {{{0, 1023, 8}}, nullptr},
        {{{0, 1024, 8}}, "Partition End Address exceeds device size."},
        {{{0, 9, 8}, {0xFFFFFFFF, 0xFFFFFFFF, 0}, {20, 30, 2}}, "Partition overlap."},
        {{{0, 9, 11}}, "Partition length exceeds partition size."},
    };
    for (const Case& c : cases) {
        testsupport::SchemeBench bench(*host);
        table_tests::SetParts(*host, c.parts);
        const auto r = bench.Init(kIecc);
        EXPECT_EQ(r.failed(), c.text != nullptr);
        if (c.text && r.failed()) {
            EXPECT_EQ(r.error->code, 553u);
            EXPECT_EQ(r.error->text, c.text);
        }
    }
    table_tests::SetParts(*host, {{0, 9, 8}});
    host->RemoveSetting("QMP Partition 7 Length");
    testsupport::SchemeBench bench(*host);
    const auto r = bench.Init(kIecc);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Missing parameter: QMP Partition 7 Length");
}

TEST_F(MpfIecc, MarkerOffsetOutsideTheTemplateIsRefused)
{
    table_tests::SetParts(*host, {{0, 9, 8}});
    host->SetValue("Special BB Mark Valid", 1);
    host->SetValue("Bad Block Marker Offset", 63);
    testsupport::SchemeBench bench(*host);
    const auto r = bench.Init(kIecc);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, "Bad Block Marker Offset is outside the bad block mark template.");
}

class MpfDavinci : public testsupport::HostFixture {
protected:
    // Image with block 1 page 0 starting with the given four bytes.
    void Image(testsupport::SchemeBench& bench, Bytes head)
    {
        bench.SetPatternImage(120);
        std::copy(head.begin(), head.end(), host->Image().begin() + bench.BlockBytes());
    }
};

TEST_F(MpfDavinci, BootAreaStaysInPlaceAndBadBootBlocksAreNotWritten)
{
    testsupport::SchemeBench bench(*host);
    table_tests::SetParts(*host, {{0, 9, 6}, {10, 49, 30}, {50, 200, 60}});
    Image(bench, {0x00, 0xED, 0xAC, 0xA1});
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kDavinci).failed());
    bench.SetFactoryBad(0, 7);
    bench.SetFactoryBad(0, 12);
    bench.SetFactoryBad(0, 60);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(8)[0], 8u);
    EXPECT_EQ(bench.Translate(12)[0], 12u);
    EXPECT_EQ(bench.Translate(60)[0], 61u);
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "SKT:4, Blocks mapped 60 --> 61"));
    EXPECT_FALSE(LoggedContaining(host->EventLog(), "Blocks mapped 12 --> Not used"));  // only at level 2
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    EXPECT_FALSE(bench.Device(0).Programmed(12, 2));
    EXPECT_TRUE(bench.Device(1).Programmed(12, 2));
    EXPECT_TRUE(bench.Device(0).Programmed(13, 2));
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Device bad block igored DUT 4 block#: c"));
    EXPECT_TRUE(bench.Scheme()->BBMDisturbBlankCheck());
}

TEST_F(MpfDavinci, BootSignatureCheck)
{
    struct Case {
        Bytes head;
        bool ok;
    };
    const Case cases[] = {
        {{0x00, 0xED, 0xAC, 0xA1}, true},
        {{0x00, 0x12, 0x34, 0x56}, false},
        {{0x00, 0x00, 0x34, 0x56}, true},
        {{0x00, 0xED, 0x34, 0x56}, true},
    };
    for (const Case& c : cases) {
        host->ClearLogs();
        testsupport::SchemeBench bench(*host);
        table_tests::SetParts(*host, {{0, 9, 6}, {10, 49, 30}});
        Image(bench, c.head);
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(kDavinci).failed());
        ASSERT_FALSE(bench.PowerUp().failed());
        const auto r = bench.Program(bench.WholeImage());
        EXPECT_EQ(r.failed(), !c.ok);
        if (r.failed()) {
            EXPECT_EQ(r.error->code, 552u);
            EXPECT_EQ(r.error->text, "Signature missing in image.");
            EXPECT_TRUE(LoggedContaining(host->EventLog(), "Image does not have proper Signature- 12 34 56"));
        }
    }
}

TEST_F(MpfDavinci, BootPartitionWithoutGoodBlocksFailsTheSocket)
{
    testsupport::SchemeBench bench(*host);
    host->SetValue("Debug Messages in Eventlog", 2);
    table_tests::SetParts(*host, {{1, 3, 3}, {10, 49, 30}});
    Image(bench, {0x00, 0xED, 0xAC, 0xA1});
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kDavinci).failed());
    bench.SetFactoryBad(0x4, {1, 2, 3});
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Not enough good blocks in partition 0 on DUT2 \n"));
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "SKT:2, Blocks mapped 2 --> Not used"));
    EXPECT_TRUE(
        LoggedContaining(host->EventLog(), "BB found & ignored for Skt: 2 P: 0 i:1 LogB:    1 Map2:    1 EndP:    3"));
}

TEST_F(MpfDavinci, SkippedBlocksBelowTheKernelBlockKeepTheirData)
{
    // Partition 3 skips from block 2; the kernel block lies above it.  A
    // logical block whose own number is bad moves to the next good block
    // and takes its data there.
    testsupport::SchemeBench bench(*host);
    table_tests::SetParts(*host, {{0, 0, 1}, {1, 1, 1}, {2, 39, 28}});
    host->SetValue("Kernel Block #", 20);
    Image(bench, {0x00, 0xED, 0xAC, 0xA1});
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kDavinci).failed());
    bench.SetFactoryBad(0, 5);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(5)[0], 6u);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    std::vector<std::uint8_t> want(bench.PageBytes());
    for (std::uint32_t logical = 4; logical <= 6; ++logical) {
        bench.PatternPage(logical, 3, want.data());
        EXPECT_EQ(bench.Device(0).Page(logical < 5 ? logical : logical + 1, 3), want) << logical;
    }
    EXPECT_FALSE(LoggedContaining(host->EventLog(), "Device bad block igored"));
}

TEST_F(MpfDavinci, BootPartitionWithoutGoodDataBlocksFailsTheSocket)
{
    // Partition 1 keeps one copy in block 1; blocks 2 and 3 hold no data.
    // With block 1 bad the socket holds no copy although good blocks remain.
    testsupport::SchemeBench bench(*host);
    table_tests::SetParts(*host, {{1, 3, 1}, {4, 4, 1}, {5, 49, 30}});
    Image(bench, {0x00, 0xED, 0xAC, 0xA1});
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kDavinci).failed());
    bench.SetFactoryBad(1, 1);
    bench.SetFactoryBad(2, 3);  // past the data: no copy lost
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Not enough good blocks in partition 0 on DUT3 \n"));
    EXPECT_FALSE(LoggedContaining(host->EventLog(), "Not enough good blocks in partition 0 on DUT2"));
    std::vector<int> masks;
    for (const auto& c : host->MisCompares())
        masks.push_back(c.dut_mask);
    EXPECT_EQ(masks, std::vector<int>{2});
}

TEST_F(MpfDavinci, BootSignatureIsReadFromTheImage)
{
    // The Super-Boost path asks for a per-socket page a second time with a
    // probe buffer in place of the image; the signature check reads the
    // image, so the probe's bytes are no reason to refuse it.
    testsupport::SchemeBench bench(*host);
    table_tests::SetParts(*host, {{0, 0, 1}, {1, 2, 2}, {3, 49, 30}});
    host->SetValue("Kernel Block #", 3);
    Image(bench, {0x00, 0xED, 0xAC, 0xA1});
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kDavinci).failed());
    bench.SetFactoryBad(0, 1);
    ASSERT_FALSE(bench.PowerUp().failed());
    std::vector<std::uint8_t> probe(bench.PageBytes(), 0xDE);
    ImagePageInfo window = bench.WholeImage();
    window.beg_data_p = probe.data();
    window.end_data_p = probe.data() + probe.size() - 1;
    window.beg_offset_lo = static_cast<std::uint32_t>(bench.BlockBytes());
    window.beg_sector = 1;
    window.num_sectors = 1;
    const auto r = host->RunOperation([&] {
        BadBlockMgr::DATA_MODE_E mode;
        std::uint8_t* data[4] = {};
        bench.Scheme()->PageDataGet(1, 0, mode, data, window);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_EQ(data[0], nullptr);
        EXPECT_EQ(data[1], probe.data());
        return 0;
    });
    EXPECT_FALSE(r.failed()) << r.error->text;
}

}  // namespace
