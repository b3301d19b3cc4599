// RBA table schemes with a fixed table area (RBALGE25, RBALGE22) on the
// scheme bench, on test-only devices of 2048 and 4096 blocks.
#include "tests/reserved_area_rba_icera_samms/ra_bench.h"

#include "bbm/schemes/reserved_area/BBMgr_RBA_LGE25.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace ra;

namespace {

constexpr u32 kLge25 = 275, kLge22 = 280;

// A run goes Init, SetFactoryBad, PowerUp, then Translate or Program where the case needs them.
// Init settles the layout from the geometry, PowerUp builds the map from the bad blocks, and
// Program writes image data and tables through that map. Bad blocks therefore have to be in place
// before PowerUp.
class Rba : public RaTest {};

// Spare code of one chunk checked against the bitwise divider.
void ExpectChunkCode(const Bytes& page, u32 chunk)
{
    // Nine spare bytes belong to the message, so the code covers 512 + 9 = 521 bytes and its 7
    // check bytes fill spare bytes 9..15. Chunk 3, for example, takes main bytes 1536..2047 and
    // the spare bytes at 2096..2111.
    Bytes msg = Slice(page, 512 * chunk, 512);
    const Bytes spare = Slice(page, 2048 + 16 * chunk, 16);
    msg.insert(msg.end(), spare.begin(), spare.begin() + 9);
    const auto r = PolyRem(MsbBits(msg), (unsigned __int128)0x1B98B3A06375B75ull, 56);
    // The 56-bit remainder is stored high byte first: i = 0 takes bits 55..48, i = 6 takes bits
    // 7..0.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(spare[9 + i], u8(r >> (48 - 8 * i))) << "chunk " << chunk << " byte " << i;
}

TEST_F(Rba, RelocatesIntoTheRbaAndWritesBothTableCopies)
{
    testsupport::SchemeBench bench(*host, Geo(2048, 20, 2048, 64, 2));
    bench.SetActiveDuts(0xF);
    bench.SetPatternImage(2048);
    ASSERT_FALSE(bench.Init(kLge25).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Device Total Blocks=2048, Reserved Area Blocks = 64"));
    EXPECT_TRUE(LoggedLine(host->EventLog(), "User Block Start=0"));
    for (u32 b : {10u, 20u, 2047u})
        bench.SetFactoryBad(0, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    // 1976 user blocks plus 2 table blocks. The RBA starts at 2048 - 64 = 1984, and the eight
    // blocks 1976..1983 below it are the zone the two table copies may use.
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 1978u);

    // Replacements are taken from the top of the device downwards, lowest bad block first. 2047 is
    // bad itself, so 10 gets 2046 and 20 gets 2045. The map is kept per device: device 1 has no
    // bad blocks and keeps 10.
    EXPECT_EQ(bench.Translate(10)[0], 2046u);
    EXPECT_EQ(bench.Translate(20)[0], 2045u);
    EXPECT_EQ(bench.Translate(10)[1], 10u);
    EXPECT_EQ(bench.Translate(1976), (std::array<u32, 4>{1976, 1976, 1976, 1976}));
    // The second table copy goes to the far end of the zone, not next to the first.
    EXPECT_EQ(bench.Translate(1977), (std::array<u32, 4>{1983, 1983, 1983, 1983}));

    // Only the user blocks and the two table blocks are programmed.
    EXPECT_FALSE(host->BlockEnabled(1, 1978));
    EXPECT_TRUE(host->BlockEnabled(1, 1977));
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    const Bytes table = bench.Device(0).Page(1976, 0);
    // Four marker bytes, then big-endian 32-bit fields: count 3, next candidate 0x07FC = 2044,
    // pairs 10 -> 2046 and 20 -> 2045. Two pairs give a count of 3 because the bad block 2047 used
    // up a place as well: 2047 - 2044 = 3.
    const Bytes head = {0x81, 0x92, 0xA5, 0xA7, 0,    0,    0, 3, 0, 0,    0x07, 0xFC, 0,    0,
                        0,    0x0A, 0,    0,    0x07, 0xFE, 0, 0, 0, 0x14, 0,    0,    0x07, 0xFD};
    EXPECT_EQ(Slice(table, 0, head.size()), head);
    EXPECT_EQ(Slice(table, head.size(), 2048 - head.size()), Bytes(2048 - head.size(), 0x00));
    EXPECT_EQ(bench.Device(0).Page(1983, 0), table);
    for (u32 c = 0; c < 4; ++c) {
        EXPECT_EQ(Slice(table, 2048 + 16 * c, 9), Bytes(9, 0xFF));
        ExpectChunkCode(table, c);
    }
    // A socket without bad blocks: count 0, next search from the top.
    const Bytes clean = bench.Device(1).Page(1976, 0);
    EXPECT_EQ(Slice(clean, 0, 16), (Bytes{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 0, 0, 0, 0x07, 0xFF, 0, 0, 0, 0}));

    // The filler page: zero main area, the code's check value per chunk.
    const Bytes filler = bench.Device(2).Page(1976, 1);
    EXPECT_EQ(Slice(filler, 0, 2048), Bytes(2048, 0x00));
    for (u32 c = 0; c < 4; ++c)
        EXPECT_EQ(Slice(filler, 2048 + 16 * c + 9, 7), (Bytes{0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19}));
    // Image data of a relocated block lands on its replacement.
    Bytes expect(bench.PageBytes());
    bench.PatternPage(10, 1, expect.data());
    EXPECT_EQ(bench.Device(0).Page(2046, 1), expect);
}

TEST_F(Rba, TableBlocksMoveOffBadBlocks)
{
    testsupport::SchemeBench bench(*host, Geo(2048, 20, 2048, 64, 2));
    bench.SetActiveDuts(0x3);
    bench.SetPatternImage(2048);
    ASSERT_FALSE(bench.Init(kLge25).failed());
    bench.SetFactoryBad(0, 1976);
    bench.SetFactoryBad(1, 1983);
    bench.SetFactoryBad(1, 2000);  // inside the RBA: neither relocated nor listed
    ASSERT_FALSE(bench.PowerUp().failed());
    // The first copy searches upwards from 1976 and the second downwards from 1983, so a bad block
    // at either end moves that copy one block inwards.
    EXPECT_EQ(bench.Translate(1976)[0], 1977u);
    EXPECT_EQ(bench.Translate(1977)[0], 1983u);
    EXPECT_EQ(bench.Translate(1977)[1], 1982u);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes t0 = bench.Device(0).Page(1977, 0);
    // A bad table block is listed as a pair too, 1976 (0x07B8) -> 2047, and moves the next
    // candidate on to 2046, yet the count stays 0. The count is thus not the number of pairs.
    EXPECT_EQ(Slice(t0, 0, 20),
              (Bytes{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 0, 0, 0, 0x07, 0xFE, 0, 0, 0x07, 0xB8, 0, 0, 0x07, 0xFF}));
    const Bytes t1 = bench.Device(1).Page(1976, 0);
    EXPECT_EQ(Slice(t1, 0, 20),
              (Bytes{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 0, 0, 0, 0x07, 0xFE, 0, 0, 0x07, 0xBF, 0, 0, 0x07, 0xFF}));
    EXPECT_EQ(Slice(t1, 20, 8), Bytes(8, 0x00));
}

TEST_F(Rba, RebuildLeavesNoEarlierPairs)
{
    testsupport::SchemeBench bench(*host, Geo(2048, 20, 2048, 64, 2));
    bench.SetActiveDuts(0x1);
    bench.SetPatternImage(2048);
    ASSERT_FALSE(bench.Init(kLge25).failed());
    bench.SetFactoryBad(0, 30);
    bench.SetFactoryBad(0, 40);
    ASSERT_FALSE(bench.PowerUp().failed());
    // Clearing the device drops the mark on block 30, and the same scheme object then powers up
    // again. The first build gave 2047 to block 30 and 2046 to block 40, so a map carried over
    // would show in both checks below.
    bench.Device(0).Clear();
    bench.SetFactoryBad(0, 40);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(30)[0], 30u);
    EXPECT_EQ(bench.Translate(40)[0], 2047u);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes t = bench.Device(0).Page(1976, 0);
    // Bytes 20..27 held the second pair of the first build and have to be zero now.
    EXPECT_EQ(Slice(t, 0, 28), (Bytes{0x81, 0x92, 0xA5, 0xA7, 0,    0,    0, 1, 0, 0, 0x07, 0xFE, 0, 0,
                                      0,    40,   0,    0,    0x07, 0xFF, 0, 0, 0, 0, 0,    0,    0, 0}));
}

TEST_F(Rba, NoGoodTableBlockIsASetUpError)
{
    {
        testsupport::SchemeBench bench(*host, Geo(2048, 20, 2048, 64, 2));
        bench.SetActiveDuts(0x1);
        ASSERT_FALSE(bench.Init(kLge25).failed());
        // This leaves 1983 as the one good block of the zone. It can hold the second copy but does
        // not stand in for the first, so set-up fails.
        for (u32 b = 1976; b <= 1982; ++b)
            bench.SetFactoryBad(0, b);
        const auto r = bench.PowerUp();
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, ".");
    }
}

TEST_F(Rba, SetUpChecks)
{
    // A device of 1984 blocks ends just where the RBA would begin. With 2048-byte pages the code
    // needs 4 x 16 = 64 spare bytes, and 300 pairs would need 12 + 300 x 8 = 2412 bytes of table.
    struct Case {
        u32 id, blocks, img, bad_max, spare;
        const char* text;
    } cases[] = {
        {kLge25, 1024, 1024, 20, 64, "RBA area exceeds device size."},
        {kLge25, 1984, 1984, 20, 64, "RBA area exceeds device size."},
        {kLge22, 2048, 2048, 20, 64, "RBA area exceeds device size."},
        {kLge25, 2048, 2049, 20, 64, "Image blks exceed device blks"},
        {kLge25, 2048, 2048, 20, 32, "Spare area too small for the RBA table code."},
        {kLge25, 4096, 4096, 300, 64, "Too many bad blocks allowed for the RBA table page."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto g = Geo(c.blocks, c.bad_max, 2048, c.spare, 2);
        g.img_blocks = c.img;
        testsupport::SchemeBench bench(*host, g);
        const auto r = bench.Init(c.id);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, c.text);
    }
}

TEST_F(Rba, Lge22UsesItsLargerLayout)
{
    testsupport::SchemeBench bench(*host, Geo(4096, 20, 2048, 64, 2));
    bench.SetActiveDuts(0x1);
    bench.SetPatternImage(4096);
    ASSERT_FALSE(bench.Init(kLge22).failed());
    bench.SetFactoryBad(0, 3952);
    ASSERT_FALSE(bench.PowerUp().failed());
    // 3952 user blocks plus 2 table blocks. The zone here is 3952..3967, sixteen blocks against
    // eight for RBALGE25.
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 3954u);
    EXPECT_EQ(bench.Translate(3952)[0], 3953u);
    EXPECT_EQ(bench.Translate(3953)[0], 3967u);
    EXPECT_EQ(bench.Translate(100)[0], 100u);
    EXPECT_FALSE(host->BlockEnabled(1, 3954));
}

}  // namespace
