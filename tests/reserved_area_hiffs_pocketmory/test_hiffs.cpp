// HiFFS map blocks ("MTK_MTD_MP", id 214) on a test-only 2048-block device.
#include "tests/reserved_area_rba_icera_samms/ra_bench.h"

#include "bbm/codes/byteorder.h"

using namespace ra;

namespace {

constexpr u32 kTdHiffs = 214;

class Hiffs : public RaTest {};

u32 Le32(const Bytes& p, u32 off)
{
    return codes::Load32LE(p.data() + off);
}

u32 Sum127(const Bytes& p)
{
    u32 sum = 0;
    for (u32 i = 0; i < 127; ++i)
        sum += Le32(p, 4 * i);
    return sum;
}

TEST_F(Hiffs, MapPagesInTheReservedArea)
{
    testsupport::SchemeBench bench(*host, Geo(2048, 20, 2048, 64, 2));
    bench.SetActiveDuts(0x3);
    {
        // The two logical map blocks are left empty by the image.
        bench.SetPatternImage(2048);
    }
    ASSERT_FALSE(bench.Init(kTdHiffs).failed());
    EXPECT_TRUE(host->BlockEnabled(1, 2027));
    bench.SetFactoryBad(0, 100);
    bench.SetFactoryBad(1, 2026);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(100)[0], 2047u);
    EXPECT_EQ(bench.Translate(2027), (std::array<u32, 4>{2027, 2028, 2027, 2027}));
    EXPECT_EQ(bench.Translate(2026), (std::array<u32, 4>{2026, 2027, 2026, 2026}));

    // Page 0 of the logical map blocks as the scheme hands it out.
    std::uint8_t* data[4] = {};
    BadBlockMgr::DATA_MODE_E mode{};
    ImagePageInfo window = bench.WholeImage();
    bench.Scheme()->PageDataGet(2026, 0, mode, data, window);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const Bytes seq1(data[0], data[0] + bench.PageBytes());
    bench.Scheme()->PageDataGet(2027, 0, mode, data, window);
    const Bytes seq0(data[0], data[0] + bench.PageBytes());
    const Bytes other(data[1], data[1] + bench.PageBytes());

    EXPECT_EQ(Slice(seq1, 0, 12), (Bytes{0x0E, 0xC7, 0xB3, 0x5D, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Le32(seq0, 4), 0u);
    EXPECT_EQ(Slice(seq1, 12, 8), (Bytes{0xFC, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00}));
    for (u32 i = 2; i <= 20; ++i)
        EXPECT_EQ(Le32(seq1, 12 + 4 * i), 0x00FFFFFFu) << i;
    EXPECT_EQ(Slice(seq1, 12 + 4 * 21, 4), (Bytes{0x64, 0, 0, 0}));
    for (u32 i = 22; i < 120; ++i)
        EXPECT_EQ(Le32(seq1, 12 + 4 * i), 0xFFFFFFFFu) << i;
    EXPECT_EQ(Slice(seq1, 492, 16), Bytes(16, 0x00));
    EXPECT_EQ(Slice(seq1, 508, 4), (Bytes{0xF6, 0xC6, 0xB3, 0x72}));
    EXPECT_EQ(Slice(seq0, 508, 4), (Bytes{0xF5, 0xC6, 0xB3, 0x72}));
    EXPECT_EQ(Le32(seq1, 508), Sum127(seq1));
    EXPECT_EQ(Le32(other, 508), Sum127(other));
    EXPECT_EQ(Slice(seq1, 512, seq1.size() - 512), Bytes(seq1.size() - 512, 0xFF));
    // The socket with a bad first reserved block: 2026 reads bad.
    EXPECT_EQ(Slice(other, 12, 12), (Bytes{0xF9, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00}));
}

TEST_F(Hiffs, TooManyAllowedBadBlocks)
{
    testsupport::SchemeBench bench(*host, Geo(2048, 121, 2048, 64, 2));
    const auto r = bench.Init(kTdHiffs);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Too many bad block allowed");
}

}  // namespace
