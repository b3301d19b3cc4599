// The direct schemes with on-device tables: the Motorola table blocks.
#include "direct_bench.h"

#include "bbm/BadBlockMgr.h"
#include "bbm/codes/byteorder.h"
#include "bbm/schemes/direct/BBMgr_Motorola_NAND.h"

namespace {

using namespace directtest;

class DirectTables : public DirectFixture {};

// The Motorola sector code from its definition: words, their bit and
// word parities, and the three code bytes.
std::array<u8, 3> MotorolaEcc(const u8* d, int width)
{
    u32 cp[17] = {};  // cp[n]: bits whose index has value-n bit set (n = 1, 2, 4, 8); cp[n + 8]: clear
    u32 lp[2][8] = {};  // [set/clear][k] for word index bit k
    for (u32 i = 0; i < 256; ++i) {
        const u32 w = width == 1 ? d[2 * i] | (d[2 * i + 1] << 8) : (d[2 * i] << 8) | d[2 * i + 1];
        u32 par = 0;
        for (u32 b = 0; b < 16; ++b) {
            const u32 v = (w >> b) & 1;
            par ^= v;
            for (u32 n : {1u, 2u, 4u, 8u})
                cp[(b & n) ? n : n + 8] ^= v;
        }
        for (u32 k = 0; k < 8; ++k)
            lp[(i >> k) & 1 ? 0 : 1][k] ^= par;
    }
    auto bits = [](std::initializer_list<u32> v) {
        u32 out = 0;
        for (u32 x : v)
            out = (out << 1) | x;
        return u8(out);
    };
    return {bits({lp[1][3], lp[1][2], lp[1][1], lp[1][0], cp[16], cp[12], cp[10], cp[9]}),
            bits({lp[0][3], lp[0][2], lp[0][1], lp[0][0], cp[8], cp[4], cp[2], cp[1]}),
            bits({lp[0][7], lp[0][6], lp[0][5], lp[0][4], lp[1][7], lp[1][6], lp[1][5], lp[1][4]})};
}

TEST_F(DirectTables, MotorolaSectorCodeMatchesItsDefinition)
{
    std::vector<u8> s(512);
    for (int width : {1, 2}) {
        for (u32 i = 0; i < 512; ++i)
            s[i] = u8(i * 29 + (i >> 4) + width);
        u8 code[3];
        BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(s.data(), code, width);
        EXPECT_EQ((std::array<u8, 3>{code[0], code[1], code[2]}), MotorolaEcc(s.data(), width)) << width;
        s[77] ^= 4;
        BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(s.data(), code, width);
        EXPECT_EQ((std::array<u8, 3>{code[0], code[1], code[2]}), MotorolaEcc(s.data(), width)) << width;
    }
    // An all-ones sector: every parity over an even count of ones is 0.
    s.assign(512, 0xFF);
    u8 code[3];
    BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(s.data(), code, 1);
    EXPECT_EQ((std::array<u8, 3>{code[0], code[1], code[2]}), (std::array<u8, 3>{0, 0, 0}));
}

testsupport::SchemeGeometry Small(bool wide)
{
    testsupport::SchemeGeometry g = wide ? Wide16() : testsupport::SchemeGeometry{};
    g.dev_blocks = g.img_blocks = 64;
    g.blk_bad_max = 4;
    return g;
}

TEST_F(DirectTables, MotorolaTablesReplacementsAndMarkers)
{
    auto& b = Bench(Small(false));
    b.SetPatternImage(64);
    ASSERT_EQ(InitError(174), "");
    for (u32 blk : {10u, 12u, 63u})
        b.SetFactoryBad(0, blk);
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_EQ(b.Scheme()->NumBlocksProgGet(), 60u);
    // Data blocks: the bad ones from the reserve at 55 upward.
    EXPECT_EQ(b.Translate(10), (Phys{55, 10, 10, 10}));
    EXPECT_EQ(b.Translate(12), (Phys{56, 12, 12, 12}));
    EXPECT_EQ(b.Translate(11), (Phys{11, 11, 11, 11}));
    // Table blocks on the five highest good blocks.
    EXPECT_EQ(b.Translate(55), (Phys{62, 63, 63, 63}));
    EXPECT_EQ(b.Translate(59), (Phys{58, 59, 59, 59}));
    EXPECT_FALSE(host->BlockEnabled(1, 60));
    EXPECT_TRUE(host->BlockEnabled(0, 63));

    auto r = b.Program(b.WholeImage());
    ASSERT_FALSE(r.failed()) << r.error->text;
    const char* markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (u32 t = 0; t < 5; ++t) {
        const auto page = b.Device(0).Page(62 - t, 0);
        EXPECT_EQ(std::string(page.end() - 4, page.end()), markers[t]) << t;
        EXPECT_EQ(page[2049], 0x00);
        for (u32 j = 0; j < 4; ++j) {
            const auto code = MotorolaEcc(&page[512 * j], 1);
            EXPECT_EQ((std::array<u8, 3>{page[2088 + 3 * j], page[2089 + 3 * j], page[2090 + 3 * j]}), code);
        }
        // Past the one table page: blank.
        EXPECT_EQ(b.Device(0).Page(62 - t, 1), std::vector<u8>(b.PageBytes(), 0xFF)) << t;
    }
    // The bad-block table: pairs cleared for 10, 12 and 63.
    const auto bbt = b.Device(0).Page(62, 0);
    EXPECT_EQ(bbt[2], 0xCF);
    EXPECT_EQ(bbt[3], 0xFC);
    EXPECT_EQ(bbt[15], 0x3F);
    EXPECT_EQ(bbt[0], 0xFF);
    EXPECT_TRUE(std::all_of(bbt.begin() + 16, bbt.begin() + 2048, [](u8 v) { return v == 0xFF; }));
    // The replacement table: offsets from the reserve, low byte first.
    const auto bbm = b.Device(0).Page(58, 0);
    EXPECT_EQ(std::vector<u8>(bbm.begin() + 20, bbm.begin() + 26), (std::vector<u8>{0, 0, 0xFF, 0xFF, 1, 0}));
    EXPECT_EQ(bbm[126], 0xFF) << "no entry for a bad block of the reserve";
    // A socket without bad blocks: all-ones tables in 63 .. 59.
    const auto clean = b.Device(1).Page(63, 0);
    EXPECT_TRUE(std::all_of(clean.begin(), clean.begin() + 2048, [](u8 v) { return v == 0xFF; }));
    EXPECT_EQ(std::string(clean.end() - 4, clean.end()), "fN0i");
    EXPECT_EQ(b.Device(0).Page(55, 3)[3], 10) << "image block 10 in its replacement";
}

TEST_F(DirectTables, MotorolaSixteenBitLayout)
{
    auto& b = Bench(Small(true));
    b.SetPatternImage(64);
    ASSERT_EQ(InitError(174), "");
    EXPECT_EQ(b.Scheme()->GetSpecialBBmark()[0], BBMARK_WORD_GOOD);
    b.SetFactoryBad(0, 10);
    b.SetFactoryBad(0, 12);
    ASSERT_FALSE(b.PowerUp().failed());
    BadBlockMgr::DATA_MODE_E mode{};
    auto bbt = Pages(55, 0, mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // Word 1 holds blocks 8..15: 10 in bits 4-5, 12 in bits 8-9.
    EXPECT_EQ(codes::Load16BE(bbt[0] + 2), 0xFCCF);
    // Codes of sectors 0 and 1 as bus words with their bytes exchanged.
    const auto a = MotorolaEcc(bbt[0], 2);
    const auto c = MotorolaEcc(bbt[0] + 512, 2);
    const u8* spare = bbt[0] + 2048 + 40;
    EXPECT_EQ(std::vector<u8>(spare, spare + 6), (std::vector<u8>{a[1], a[0], c[0], a[2], c[2], c[1]}));
    auto bbm = Pages(59, 0, mode);
    EXPECT_EQ(codes::Load16BE(bbm[0] + 20), 0u);
    EXPECT_EQ(codes::Load16BE(bbm[0] + 24), 1u);
    EXPECT_EQ(codes::Load16BE(bbm[0] + 22), 0xFFFFu);
}

TEST_F(DirectTables, MotorolaSetUpErrors)
{
    auto g = Small(false);
    g.img_blocks = 65;
    Bench(g);
    EXPECT_EQ(InitError(174), "Image blks exceed device blks");
    bench.reset();
    g = Small(false);
    g.dev_blocks = g.img_blocks = 8193;
    Bench(g);
    ASSERT_EQ(InitError(174), "");
    auto r = bench->PowerUp();
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "BBM table is larger than one block");
}

}  // namespace
