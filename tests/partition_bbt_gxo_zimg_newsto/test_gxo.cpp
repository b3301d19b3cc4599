// BBM GXO: the "BBM" table page with its byte sums and spare fields, spare
// block replacement in the replacement range, and the IPL check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/codes/byteorder.h"
#include "bbm/codes/hamming.h"
#include "bbm/schemes/partition_bbt/BBMgr_BBM_GXO.h"
#include "host_fixture.h"
#include "scheme_bench.h"
#include "event_log.h"

using testsupport::LoggedContaining;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kId = 300;

// The members are filled by position, so their order has to match the rows of kLayout: first
// block, last block (inclusive), size, identifier.
struct GxoPart {
    std::uint32_t start, end, size, id;
};

// Table blocks 0-1, IPL 2-3, the replacement range 4-299 and the spare
// area 300-339 behind the partition with identifier 0x524F.
const std::vector<GxoPart> kLayout = {
    {0, 1, 1, 0x4D42}, {2, 3, 2, 0}, {4, 290, 60, 0x534F}, {291, 299, 0, 0x524F}, {300, 339, 0, 0}};

// Settings number partitions from 1 while the vector counts from 0, hence parts[n - 1]. The 16
// slots are written on each call: those past the layout get 0xFFFFFFFF as start and end, so rows
// of a longer layout set earlier on the same host cannot linger.
void SetGxoParts(sim::SimHost& host, const std::vector<GxoPart>& parts)
{
    for (unsigned n = 1; n <= 16; ++n) {
        const GxoPart p = n <= parts.size() ? parts[n - 1] : GxoPart{0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};
        const std::string base = "GXO Partition " + std::to_string(n) + " ";
        host.SetValue(base + "Start", p.start);
        host.SetValue(base + "End", p.end);
        host.SetValue(base + "Size", p.size);
        host.SetValue(base + "ID", p.id);
    }
}

// The device has to reach past the spare area, which ends at block 339, so it gets 512 blocks. The
// image may be shorter and covers blocks 0-63, enough for the blocks that are replaced here.
testsupport::SchemeGeometry Geometry()
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = 512;
    g.img_blocks = 64;
    return g;
}

// A second, independent byte sum to hold against the stored ones. It wraps modulo 2^32, which 680
// bytes of at most 255 cannot reach.
std::uint32_t Sum(const std::uint8_t* p, std::size_t n)
{
    std::uint32_t s = 0;
    while (n--)
        s += *p++;
    return s;
}

class Gxo : public testsupport::HostFixture {};

TEST(GxoHelpers, ByteSumAndSwap)
{
    const std::uint8_t d[] = {0xFF, 0x01, 0x80};
    // 0xFF + 0x01 + 0x80 = 0x180: the sum is wider than a byte and keeps its carry.
    EXPECT_EQ(gxo::CalcCS(d, 3), 0x180u);
    std::uint8_t f[4] = {1, 2, 3, 4};
    gxo::BS_swap(f, 4);
    EXPECT_EQ(Bytes(f, f + 4), (Bytes{4, 3, 2, 1}));
    // The buffer carries over from the call before: a length of 2 turns {4, 3, 2, 1} into {3, 4,
    // 2, 1}, and the length of 3 below leaves it as it is.
    gxo::BS_swap(f, 2);
    EXPECT_EQ(Bytes(f, f + 4), (Bytes{3, 4, 2, 1}));
    gxo::BS_swap(f, 3);
    EXPECT_EQ(Bytes(f, f + 4), (Bytes{3, 4, 2, 1}));
}

TEST_F(Gxo, TablePagesAndReplacement)
{
    testsupport::SchemeBench bench(*host, Geometry());
    SetGxoParts(*host, kLayout);
    bench.SetPatternImage(64);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kId).failed());
    // The cast is unchecked and relies on kId selecting this scheme. The partition indices that
    // follow count from 0, one less than in the setting names.
    auto* s = static_cast<BBMgr_BBM_GXO*>(bench.Scheme());
    EXPECT_EQ(s->BbtPartition(), 0);
    EXPECT_EQ(s->IplPartition(), 1);
    EXPECT_EQ(s->ReplStartPartition(), 2);
    EXPECT_EQ(s->SbtPartition(), 4);
    // Bad marks go in before PowerUp, since the translations and table contents checked afterwards
    // depend on them.
    bench.SetFactoryBad(0, 10);
    bench.SetFactoryBad(0, 30);
    bench.SetFactoryBad(1, 300);  // a bad spare is passed over
    bench.SetFactoryBad(1, 20);
    bench.SetFactoryBad(2, 1);    // outside the replacement range
    bench.SetFactoryBad(2, 400);  // beyond the tables
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(host->MisCompares().empty());

    // DUT 0: 10 -> 300, 30 -> 301; DUT 1: 20 -> 301 (300 is bad).
    EXPECT_EQ(bench.Translate(10)[0], 300u);
    // Spares are handed out in ascending order, separately for each DUT; the index behind
    // Translate picks the DUT.
    EXPECT_EQ(bench.Translate(30)[0], 301u);
    EXPECT_EQ(bench.Translate(11)[0], 11u);
    EXPECT_EQ(bench.Translate(20)[1], 301u);
    EXPECT_EQ(bench.Translate(10)[1], 10u);
    EXPECT_EQ(bench.Translate(10)[3], 10u);

    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    // Just the entries that differ from the fill are listed: bbt overrides bytes of 0xFF, sbt
    // overrides 16-bit words of 0xFFFF.
    struct Expect {
        int dut;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> bbt;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> sbt;
    };
    // A replaced block has 0x01 in the byte table and a pair of links in the word table, 10 -> 300
    // and 300 -> 10. A bad block without a replacement has 0x00; the bad spare 300 also has link
    // 0, while block 1 has no link. Block 400 leaves no trace, as the tables end at block 339.
    const Expect cases[] = {
        {0, {{10, 0x01}, {30, 0x01}}, {{10, 300}, {300, 10}, {30, 301}, {301, 30}}},
        {1, {{20, 0x01}, {300, 0x00}}, {{20, 301}, {301, 20}, {300, 0}}},
        {2, {{1, 0x00}}, {}},
        {3, {}, {}},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.dut);
        const Bytes p = bench.Device(c.dut).Page(0, 0);
        // The length is given explicitly because the signature's fourth byte is NUL and would
        // otherwise end the string.
        EXPECT_EQ(std::string(p.begin(), p.begin() + 4), std::string("BBM\0", 4));
        // Offsets of the two tables: the byte table starts at 32 and has 340 entries, one for each
        // block up to 339, so the word table starts at 32 + 340 = 372.
        EXPECT_EQ(codes::Load32LE(&p[4]), 32u);
        EXPECT_EQ(codes::Load32LE(&p[8]), 372u);
        EXPECT_EQ(codes::Load16LE(&p[12]), 340u);
        EXPECT_EQ(codes::Load16LE(&p[14]), 50u);
        EXPECT_EQ(codes::Load16LE(&p[16]), 260u);
        EXPECT_EQ(codes::Load16LE(&p[18]), 60u);
        Bytes bbt(340, 0xFF);
        for (auto [b, v] : c.bbt)
            bbt[b] = v;
        EXPECT_EQ(Bytes(p.begin() + 32, p.begin() + 372), bbt);
        std::vector<std::uint16_t> sbt(340, 0xFFFF);
        for (auto [b, v] : c.sbt)
            sbt[b] = v;
        // Two bytes per block, low byte first: block 10 is at 372 + 20 = 392, and the table ends
        // at 372 + 680 = 1052.
        for (std::uint32_t b = 0; b < 340; ++b)
            ASSERT_EQ(codes::Load16LE(&p[372 + 2 * b]), sbt[b]) << b;
        EXPECT_EQ(codes::Load32LE(&p[20]), Sum(&p[32], 340));
        EXPECT_EQ(codes::Load32LE(&p[24]), Sum(&p[372], 680));
        // The header sum covers bytes 0-27, which include the two table sums, so it depends on
        // those being stored first.
        EXPECT_EQ(codes::Load32LE(&p[28]), Sum(&p[0], 28));
        EXPECT_EQ(Bytes(p.begin() + 1052, p.begin() + 2048), Bytes(996, 0xFF));
        const std::uint8_t* sp = &p[2048];
        EXPECT_EQ(sp[6], 'B');
        EXPECT_EQ(sp[7], 'M');
        EXPECT_EQ(codes::Load16LE(sp + 8), 0u);
        // 1052 is the used length of the page, the offset just past the word table.
        EXPECT_EQ(codes::Load32LE(sp + 12), 1052u);
        // The last two bytes of the 128-byte spare area hold the low 16 bits of the sum over the
        // 126 bytes before them, so a change to any spare field changes them too.
        EXPECT_EQ(codes::Load16LE(sp + 126), Sum(sp, 126) & 0xFFFF);
        for (int i = 0; i < 4; ++i) {
            // Inverted line/column parities of the sector, independent of the
            // packing: the parity pairs of one address bit differ exactly when
            // the sector's overall parity is odd.
            const std::uint8_t* e = sp + 32 * i + 2;
            std::uint8_t x = 0;
            // XOR of the 512 bytes keeps the parity of the sector's bit count, so one byte is
            // enough to tell odd from even.
            for (int k = 0; k < 512; ++k)
                x ^= p[512 * i + k];
            const bool odd = codes::ByteParity(x);
            // Undoes the inversion and keeps 24 bits, which are the 12 pairs tested below.
            const std::uint32_t v = ~(e[0] | e[1] << 8 | e[2] << 16) & 0xFFFFFF;
            for (int pair = 0; pair < 12; ++pair)
                EXPECT_EQ(((v >> (2 * pair)) ^ (v >> (2 * pair + 1))) & 1u, odd ? 1u : 0u) << i << " " << pair;
        }
        // Only page 0 of a table block is written; block 1 is outside the
        // table partition's data and not enabled.
        EXPECT_FALSE(bench.Device(c.dut).Programmed(0, 1));
    }
    // The data of replaced blocks lands in their spares.
    Bytes want(bench.PageBytes());
    bench.PatternPage(10, 3, want.data());
    const Bytes got = bench.Device(0).Page(300, 3);
    // The comparison stops at 2048, leaving the spare bytes out.
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + 2048, got.begin()));
    EXPECT_FALSE(bench.Device(0).Programmed(10, 3));
}

TEST_F(Gxo, ChecksumsOfACleanTable)
{
    testsupport::SchemeBench bench(*host, Geometry());
    SetGxoParts(*host, kLayout);
    bench.SetPatternImage(64);
    ASSERT_FALSE(bench.Init(kId).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    auto* s = static_cast<BBMgr_BBM_GXO*>(bench.Scheme());
    const std::uint8_t* p = s->TablePage(2);
    // With no bad block the entries stay at 0xFF: 340 * 255 = 86700 for the byte table and 680 *
    // 255 = 173400 for the word table.
    EXPECT_EQ(codes::Load32LE(p + 20), 86700u);
    EXPECT_EQ(codes::Load32LE(p + 24), 173400u);
    for (std::uint32_t b = 4; b < 300; ++b)
        ASSERT_EQ(bench.Translate(b)[2], b);
}

TEST_F(Gxo, BadIplBlocksAndMissingSparesAreReported)
{
    testsupport::SchemeBench bench(*host, Geometry());
    // A spare area of two blocks.
    std::vector<GxoPart> parts = kLayout;
    parts[4] = {300, 302, 0, 0};
    SetGxoParts(*host, parts);
    bench.SetPatternImage(64);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kId).failed());
    bench.SetFactoryBad(3, 3);            // second IPL block, DUT 3 = socket 1
    bench.SetFactoryBad(2, 2);            // first IPL block, socket 2
    // The list form takes a socket mask, so 0x1 is DUT 0, whereas the calls above take a DUT
    // index.
    bench.SetFactoryBad(0x1, {5, 6, 7});  // three bad blocks for two spares
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "1 socket at least one of blk 27 or 28 is bad!!!"));
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "2 socket at least one of blk 27 or 28 is bad!!!"));
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Fetal error, unable find replacment for block: Dut 0 blk 7 => "));
    // One report for both IPL sockets, then the IPL partition's own
    // overflow per socket, then the missing spare.
    const auto& calls = host->MisCompares();
    // The assertion guards the indexing up to calls[3]. The IPL partition spans blocks 2-3 and has
    // size 2, so a single bad block already overflows it.
    ASSERT_EQ(calls.size(), 4u);
    // 0xC is DUT 2 (0x4) and DUT 3 (0x8) in one call.
    EXPECT_EQ(calls[0].dut_mask, 0xC);
    EXPECT_EQ(calls[0].address, 0u);
    EXPECT_EQ(calls[0].data, 1);
    EXPECT_EQ(calls[3].dut_mask, 0x1);
    EXPECT_EQ(calls[3].address, 0xDEADu);
    EXPECT_EQ(calls[3].data, 0x11);
    // Running out of spares for block 7 does not undo the replacements made before it.
    EXPECT_EQ(bench.Translate(5)[0], 300u);
    EXPECT_EQ(bench.Translate(6)[0], 301u);
}

TEST_F(Gxo, SetupErrors)
{
    struct Case {
        std::vector<GxoPart> parts;
        const char* text;
    };
    // The first layout ends at block 600 on a 512-block device. The second stops after the 0x534F
    // row, without the 0x524F partition and the spare area behind it.
    const Case cases[] = {
        {{{0, 1, 1, 0x4D42}, {2, 3, 2, 0}, {4, 600, 60, 0x534F}}, "Partition End Address exceeds device ID."},
        {{{0, 1, 1, 0x4D42}, {2, 3, 2, 0}, {4, 290, 60, 0x534F}}, "Error : at least One of partition is incorrect"},
    };
    for (const Case& c : cases) {
        testsupport::SchemeBench bench(*host, Geometry());
        SetGxoParts(*host, c.parts);
        bench.SetPatternImage(64);
        const auto r = bench.Init(kId);
        // Has to be an assertion, since r.error is dereferenced next.
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_NE(r.error->text.find(c.text), std::string::npos) << r.error->text;
    }
}

}  // namespace
