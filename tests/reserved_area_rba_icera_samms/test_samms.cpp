// Samsung Windows CE replacement table on a test-only 16-bit device with
// 512-byte pages (256 main words, 8 spare words) and 32 pages per block.
#include "tests/reserved_area_rba_icera_samms/ra_bench.h"

#include "bbm/codes/byteorder.h"
#include "bbm/codes/spare_ecc.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace ra;

namespace {

constexpr u32 kSamMS = 16;

class SamMS : public RaTest {
protected:
    static testsupport::SchemeGeometry Wide(u32 bad_max = 20) { return Geo(1024, bad_max, 256, 8, 32, 16); }
};

// A factory bad block with its mark in the third spare word.
void MarkBad(testsupport::SchemeBench& bench, int s, u32 block)
{
    Bytes page(bench.PageBytes(), 0xFF);
    page[512 + 4] = page[512 + 5] = 0x00;
    for (u32 p = 0; p < 2; ++p)
        bench.Device(s).Program(block, p, page.data(), u32(page.size()));
}

u32 Cell(const Bytes& page, u32 i)
{
    return codes::Load16LE(&page[2 * i]);
}

TEST_F(SamMS, TableInTheTopGoodBlockAndShiftedImage)
{
    testsupport::SchemeBench bench(*host, Wide());
    bench.SetActiveDuts(0x3);
    bench.SetPatternImage(1004);
    ASSERT_FALSE(bench.Init(kSamMS).failed());
    EXPECT_EQ(bench.Scheme()->GetBadBlockMarkOffset(), 2u);
    for (u32 b : {10u, 1023u})
        MarkBad(bench, 0, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(bench.Translate(1003)[0], 1022u);
    EXPECT_EQ(bench.Translate(1003)[1], 1023u);
    EXPECT_EQ(bench.Translate(10)[0], 1021u);
    EXPECT_EQ(bench.Translate(10)[1], 10u);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    // Table page 0 (block page 1): count 3, then cell 1 + b per block.
    const Bytes t0 = bench.Device(0).Page(1022, 1);
    EXPECT_EQ(Cell(t0, 0), 3u);
    EXPECT_EQ(Cell(t0, 11), 1021u);
    EXPECT_EQ(Cell(t0, 1), 0xFFFFu);
    const Bytes t4 = bench.Device(0).Page(1022, 5);
    EXPECT_EQ(Cell(t4, 0), 1020u);  // block 1023's cell: cell 1024
    // Full pages carry the image's first spare with the code at 8..10.
    Bytes first(bench.PageBytes());
    bench.PatternPage(0, 0, first.data());
    Bytes main0 = Slice(t0, 0, 512);
    make_ecc_512(main0.data());
    EXPECT_EQ(Slice(t0, 512 + 8, 3), Bytes(ecc_gen, ecc_gen + 3));
    EXPECT_EQ(Slice(t0, 512, 8), Slice(first, 512, 8));
    EXPECT_EQ(Slice(t0, 512 + 11, 5), Slice(first, 512 + 11, 5));
    // The last table page (one cell) keeps an erased spare area.
    const Bytes t_last = bench.Device(1).Page(1023, 5);
    EXPECT_EQ(Cell(t_last, 0), 0xFFFFu);
    EXPECT_EQ(Slice(t_last, 512, 16), Bytes(16, 0xFF));
    EXPECT_EQ(Cell(bench.Device(1).Page(1023, 1), 0), 0u);

    // The image's first page in the table block, the others one page down.
    EXPECT_EQ(bench.Device(1).Page(1023, 0), first);
    Bytes expect(bench.PageBytes());
    bench.PatternPage(0, 1, expect.data());
    EXPECT_EQ(bench.Device(1).Page(0, 0), expect);
    bench.PatternPage(1, 0, expect.data());
    EXPECT_EQ(bench.Device(1).Page(0, 31), expect);
    bench.PatternPage(11, 0, expect.data());
    EXPECT_EQ(bench.Device(0).Page(1021, 31), expect);
}

TEST_F(SamMS, CandidatesPassListedBlocks)
{
    testsupport::SchemeBench bench(*host, Wide());
    bench.SetActiveDuts(0x1);
    bench.SetPatternImage(8);
    ASSERT_FALSE(bench.Init(kSamMS).failed());
    for (u32 b : {10u, 1021u})
        MarkBad(bench, 0, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(10)[0], 1022u);
    // Block 1021's cell 1022 lies in table page 3 (block page 4), cell 254.
    std::uint8_t* data[4] = {};
    BadBlockMgr::DATA_MODE_E mode{};
    ImagePageInfo window = bench.WholeImage();
    bench.Scheme()->PageDataGet(1003, 4, mode, data, window);
    EXPECT_EQ(codes::Load16LE(data[0] + 2 * 254), 1020u);
    EXPECT_EQ(bench.Translate(1003)[0], 1023u);
}

TEST_F(SamMS, TooManyBadBlocksAndNarrowDevices)
{
    {
        testsupport::SchemeBench bench(*host, Wide(3));
        bench.SetActiveDuts(0x1);
        bench.SetPatternImage(8);
        ASSERT_FALSE(bench.Init(kSamMS).failed());
        for (u32 b : {100u, 200u, 300u})
            MarkBad(bench, 0, b);
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_TRUE(LoggedLine(host->EventLog(), "Number of bad blocks exceeds maximum on dut4"));
        ASSERT_EQ(host->MisCompares().size(), 1u);
    }
    testsupport::SchemeBench narrow(*host, Geo(1024, 20, 2048, 64, 2));
    const auto r = narrow.Init(kSamMS);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Samsung Windows CE style needs a 16-bit device.");
}

}  // namespace
