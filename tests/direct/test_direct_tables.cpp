// The direct schemes with on-device tables and page codes: the Motorola
// table blocks, the Pantech system block and the paired-partition records.
#include "direct_bench.h"

#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/codes/bch.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/gf.h"
#include "bbm/schemes/direct/BBMgr_Motorola_NAND.h"
#include "bbm/schemes/direct/BBMgr_PantechH9_Skip.h"
#include "bbm/schemes/direct/BBMgr_Skip_Partition_Table.h"
#include "tests/codes/reference.h"

namespace {

using namespace directtest;

// Sets up three bad-block schemes on bench devices and compares their block maps, generated table
// pages and error codes with values worked out separately. A test builds a bench from a geometry,
// loads a pattern image, calls InitError with the scheme number, marks factory bad blocks and then
// runs PowerUp, which turns the marks into maps and tables. Translate, Program and the page reads
// depend on that order. The code checkers do not call the encoder they judge: MotorolaEcc
// recomputes parities bit by bit, while ExpectCodeword and ExpectBchCodeword test a stored sector
// for the roots of its code.
class DirectTables : public DirectFixture {};

// The Motorola sector code from its definition: words, their bit and
// word parities, and the three code bytes.
std::array<u8, 3> MotorolaEcc(const u8* d, int width)
{
    // With n = 8 the clear half lands at cp[16], hence 17 entries. Bit 10 of a word (binary 1010)
    // toggles cp[8], cp[2], cp[12] and cp[9].
    u32 cp[17] = {};    // cp[n]: bits whose index has value-n bit set (n = 1, 2, 4, 8); cp[n + 8]: clear
    u32 lp[2][8] = {};  // [set/clear][k] for word index bit k
    for (u32 i = 0; i < 256; ++i) {
        // Width 1 takes the first byte as the low half of the word, width 2 as the high half.
        // Exchanging the halves moves a bit by eight positions, so only cp[8] and cp[16] trade
        // places.
        const u32 w = width == 1 ? d[2 * i] | (d[2 * i + 1] << 8) : (d[2 * i] << 8) | d[2 * i + 1];
        u32 par = 0;
        for (u32 b = 0; b < 16; ++b) {
            const u32 v = (w >> b) & 1;
            par ^= v;
            for (u32 n : {1u, 2u, 4u, 8u})
                cp[(b & n) ? n : n + 8] ^= v;
        }
        // A word of even parity changes nothing here. Word 38 (binary 100110) with odd parity
        // toggles lp[0] for k = 1, 2 and 5 and lp[1] for the other five.
        for (u32 k = 0; k < 8; ++k)
            lp[(i >> k) & 1 ? 0 : 1][k] ^= par;
    }
    // The first list entry ends up in bit 7.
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
        // Byte 77 is the second byte of word 38, so this flips bit 10 at width 1 and bit 2 at
        // width 2. One flipped bit toggles one parity of each set/clear pair, 12 of the 24 code
        // bits.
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

// Small enough to work out by hand: of 64 blocks, five hold tables and four form the reserve,
// which leaves 0 to 54 for data.
testsupport::SchemeGeometry Small(bool wide)
{
    testsupport::SchemeGeometry g = wide ? Wide16() : testsupport::SchemeGeometry{};
    g.dev_blocks = g.img_blocks = 64;
    g.blk_bad_max = 4;
    return g;
}

// Bad blocks 10 and 12 lie in the data area and 63 where the first table would go, so one socket
// shows both replacement and the downward shift of the tables.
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
    // Logical block 55 + t takes the good block t places from the top. With 63 bad the tables fill
    // 62 down to 58, and 58 is also the last block of the reserve.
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
            // The four sector codes lie back to back from byte 2088, 40 bytes into the spare;
            // sector 3 has bytes 2097 to 2099.
            const auto code = MotorolaEcc(&page[512 * j], 1);
            EXPECT_EQ((std::array<u8, 3>{page[2088 + 3 * j], page[2089 + 3 * j], page[2090 + 3 * j]}), code);
        }
        // Past the one table page: blank.
        EXPECT_EQ(b.Device(0).Page(62 - t, 1), std::vector<u8>(b.PageBytes(), 0xFF)) << t;
    }
    // The bad-block table: pairs cleared for 10, 12 and 63.
    const auto bbt = b.Device(0).Page(62, 0);
    // Each block owns two bits, four blocks to a byte, lowest first. Block 10 is byte 2, bits 4-5,
    // so 0xFF becomes 0xCF; block 12 is byte 3, bits 0-1; block 63 is byte 15, bits 6-7.
    EXPECT_EQ(bbt[2], 0xCF);
    EXPECT_EQ(bbt[3], 0xFC);
    EXPECT_EQ(bbt[15], 0x3F);
    EXPECT_EQ(bbt[0], 0xFF);
    EXPECT_TRUE(std::all_of(bbt.begin() + 16, bbt.begin() + 2048, [](u8 v) { return v == 0xFF; }));
    // The replacement table: offsets from the reserve, low byte first.
    const auto bbm = b.Device(0).Page(58, 0);
    // Two bytes per block: block 10 at byte 20 holds 55 - 55 = 0, good block 11 holds 0xFFFF, and
    // block 12 holds 56 - 55 = 1.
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
    // Logical block 55 is the first table block. The mode has to be per socket because each socket
    // has its own bad blocks, and one shared page could not describe them all.
    auto bbt = Pages(55, 0, mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // Word 1 holds blocks 8..15: 10 in bits 4-5, 12 in bits 8-9.
    EXPECT_EQ(codes::Load16BE(bbt[0] + 2), 0xFCCF);
    // Codes of sectors 0 and 1 as bus words with their bytes exchanged.
    const auto a = MotorolaEcc(bbt[0], 2);
    const auto c = MotorolaEcc(bbt[0] + 512, 2);
    const u8* spare = bbt[0] + 2048 + 40;
    // In plain order the codes read a0 a1 a2 c0 c1 c2. A code is three bytes long, so the middle
    // bus word holds the end of one code and the start of the next.
    EXPECT_EQ(std::vector<u8>(spare, spare + 6), (std::vector<u8>{a[1], a[0], c[0], a[2], c[2], c[1]}));
    auto bbm = Pages(59, 0, mode);
    EXPECT_EQ(codes::Load16BE(bbm[0] + 20), 0u);
    EXPECT_EQ(codes::Load16BE(bbm[0] + 24), 1u);
    EXPECT_EQ(codes::Load16BE(bbm[0] + 22), 0xFFFFu);
}

// The image size is refused during set-up, the table size only at power-up. The second case
// therefore has to see InitError succeed first.
TEST_F(DirectTables, MotorolaSetUpErrors)
{
    auto g = Small(false);
    g.img_blocks = 65;
    Bench(g);
    EXPECT_EQ(InitError(174), "Image blks exceed device blks");
    bench.reset();
    g = Small(false);
    // Both sizes grow together, otherwise the image check would fire instead.
    g.dev_blocks = g.img_blocks = 8193;
    Bench(g);
    ASSERT_EQ(InitError(174), "");
    auto r = bench->PowerUp();
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "BBM table is larger than one block");
}

}  // namespace

// ---- Pantech ----

namespace {

using namespace directtest;

class Pantech : public DirectFixture {
protected:
    // Sizes are counts of blocks. Call it after Bench and before InitError, which judges the
    // limits.
    void Sizes(u32 boot, u32 d1, u32 d2)
    {
        host->SetValue(BBMgr_PantechH9_Skip::m_sBootDMSSSize, boot);
        host->SetValue(BBMgr_PantechH9_Skip::m_sData1Size, d1);
        host->SetValue(BBMgr_PantechH9_Skip::m_sData2Size, d2);
    }
};

// Syndromes of a stored sector: the 520 bytes as symbols, then the six
// parity symbols unpacked from the code bytes; all six roots must vanish.
void ExpectCodeword(const u8* stored)
{
    // GF(1024) with x^10 + x^3 + 1. The 520 + 6 = 526 symbols form a shortened codeword; it needs
    // no padding, since leading zero symbols do not change a syndrome.
    const ref::Field f(10, 0x409);
    std::vector<u32> cw;
    for (u32 i = 0; i < 520; ++i) {
        // A byte enters its symbol with the bits reversed and the two low positions zero: 0x01
        // becomes 0x200 and 0x80 becomes 0x004.
        u32 v = 0;
        for (int b = 0; b < 8; ++b)
            v |= ((stored[i] >> b) & 1u) << (9 - b);
        cw.push_back(v);
    }
    // Six 10-bit symbols need 60 of these 64 bits, so the top four must be zero.
    std::uint64_t bits = 0;
    for (int k = 0; k < 8; ++k)
        bits = (bits << 8) | stored[520 + k];
    EXPECT_EQ(bits >> 60, 0u);
    // Symbol 5 comes first and spans bits 59 to 50, with bit 59 as its lowest bit; symbol 0 ends
    // at bit 0.
    for (int r = 5; r >= 0; --r) {
        u32 sym = 0;
        for (int b = 0; b < 10; ++b)
            sym |= u32((bits >> (59 - (5 - r) * 10 - b)) & 1) << b;
        cw.push_back(sym);
    }
    for (int root = 0; root < 6; ++root) {
        // Horner's rule, with the first data byte as the highest coefficient. Root 0 is the value
        // 1, so that syndrome is the XOR of all symbols.
        u32 acc = 0;
        for (u32 c : cw)
            acc = f.Mul(acc, f.Alpha(root)) ^ c;
        EXPECT_EQ(acc, 0u) << "root a^" << root;
    }
}

TEST_F(Pantech, SectorCodeIsAReedSolomonCodeword)
{
    // A uniform input cannot show byte order, so it tests the code alone; the varying input below
    // also shows the bytes reversed within each group of four.
    std::vector<u8> unit(520, 0xFF), out(528);
    BBMgr_PantechH9_Skip::shm_gen_ecc520(unit.data(), out.data());
    ExpectCodeword(out.data());
    for (u32 i = 0; i < 520; ++i)
        unit[i] = u8(i * 7 + 3);
    BBMgr_PantechH9_Skip::shm_gen_ecc520(unit.data(), out.data());
    EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + 4), (std::vector<u8>{unit[3], unit[2], unit[1], unit[0]}));
    ExpectCodeword(out.data());
    // One protected spare byte changes the code.
    std::vector<u8> out2(528);
    // Only the eight code bytes are compared afterwards, because the stored copy of byte 515
    // differs in any case.
    unit[515] ^= 1;
    BBMgr_PantechH9_Skip::shm_gen_ecc520(unit.data(), out2.data());
    EXPECT_NE(std::vector<u8>(out.begin() + 520, out.end()), std::vector<u8>(out2.begin() + 520, out2.end()));
}

// Sizes(10, 5, 0) uses blocks 0 to 9 and 384 to 388, and each range skips its own bad blocks. Bad
// block 3 moves logical 9 to 10 but has no effect on 384, which moves only for its own mark.
TEST_F(Pantech, SystemBlockAndPartitionMaps)
{
    testsupport::SchemeGeometry g;
    g.spare_sz = 64;
    auto& b = Bench(g);
    Sizes(10, 5, 0);
    b.SetPatternImage(400);
    ASSERT_EQ(InitError(118), "");
    EXPECT_FALSE(host->BlockEnabled(1, 10));
    EXPECT_FALSE(host->BlockEnabled(1, 383));
    EXPECT_TRUE(host->BlockEnabled(1, 388));
    EXPECT_FALSE(host->BlockEnabled(1, 389));
    b.SetFactoryBad(0, 3);
    b.SetFactoryBad(0, 384);
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_EQ(b.Translate(2)[0], 2u);
    EXPECT_EQ(b.Translate(3)[0], 4u);
    EXPECT_EQ(b.Translate(9)[0], 10u);
    EXPECT_EQ(b.Translate(384)[0], 385u);
    EXPECT_EQ(b.Translate(384)[1], 384u);
    Phys phys{};
    // Logical block 10 is the first one past the ten boot blocks, so it has no device block to map
    // to.
    auto r = b.TranslateOp(10, phys);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "A bad block (unused) padding sector is being translated.");

    r = b.Program(b.WholeImage());
    ASSERT_FALSE(r.failed()) << r.error->text;
    // A stored page is four units of 520 bytes plus 8 code bytes. Byte 2048 is thus no border
    // between data and spare but byte 464 of the fourth unit.
    const auto p0 = b.Device(0).Page(0, 0);
    EXPECT_EQ(std::string(p0.begin(), p0.begin() + 8), "FNKOYS_S");
    EXPECT_EQ(std::vector<u8>(p0.begin() + 2048, p0.begin() + 2052), std::vector<u8>(4, 0xFF));
    for (u32 k = 0; k < 4; ++k)
        ExpectCodeword(&p0[528 * k]);
    // Partition 0's record at parameter offset 2560: page 1, sector 1.
    const auto p1 = b.Device(0).Page(0, 1);
    EXPECT_EQ(std::string(p1.begin() + 528, p1.begin() + 536), "FNKO0S1S");
    // The first word is the number of bad blocks in the partition, the second places bad block 3
    // at 3 x 16 = 48.
    EXPECT_EQ(std::vector<u8>(p1.begin() + 536, p1.begin() + 544), (std::vector<u8>{0, 0, 0, 1, 0, 0, 0, 48}));
    // Partition 1's record at 4608: page 2, sector 1: block 384 x 16.
    const auto p2 = b.Device(0).Page(0, 2);
    EXPECT_EQ(std::vector<u8>(p2.begin() + 536, p2.begin() + 544), (std::vector<u8>{0, 0, 0, 1, 0, 0, 0x18, 0}));
    const auto other = b.Device(1).Page(0, 2);
    EXPECT_EQ(std::vector<u8>(other.begin() + 536, other.begin() + 540), (std::vector<u8>{0, 0, 0, 0}));
    // Page 8 on is the image's.
    EXPECT_EQ(b.Device(0).Page(0, 8)[7], 8);
}

// The first row sits exactly on all three limits and must pass. The other rows exceed one limit by
// a single block, with the other sizes zero, so the message can have one cause only.
TEST_F(Pantech, SizeLimits)
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 2048;
    g.spare_sz = 64;
    struct Case {
        u32 boot, d1, d2;
        const char* error;
    } cases[] = {{384, 640, 1023, ""},
                 {385, 0, 0, "Too many bytes in Boot and DMSS Code"},
                 {0, 641, 0, "Data 1 Size too large"},
                 {0, 0, 1024, "Data 2 Size too large"}};
    for (const Case& c : cases) {
        Bench(g);
        Sizes(c.boot, c.d1, c.d2);
        EXPECT_EQ(InitError(118), c.error);
        bench.reset();
    }
    // A bad block below 384 with the whole boot partition in use.
    auto& b = Bench(g);
    // With one of 384 boot blocks bad, logical block 383 would need device block 384, where the
    // next partition starts. The marks are read at power-up, so set-up still succeeds.
    Sizes(384, 0, 0);
    ASSERT_EQ(InitError(118), "");
    b.SetFactoryBad(2, 200);
    auto r = b.PowerUp();
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Device Block in block map exceeds device FS start.");
}

}  // namespace

// ---- Skip in partitions with table ----

namespace {

using namespace directtest;

class PartitionTable : public DirectFixture {
protected:
    // 4096 + 128-byte pages, 128 pages per block, 4096 blocks; an image of
    // the first 80 blocks.
    testsupport::SchemeBench& Start(std::vector<std::pair<int, u32>> bad = {})
    {
        testsupport::SchemeGeometry g;
        g.dev_blocks = 4096;
        g.img_blocks = 80;
        g.pages_per_blk = 128;
        g.page_size = 4096;
        g.spare_sz = 128;
        auto& b = Bench(g);
        b.SetPatternImage(80);
        EXPECT_EQ(InitError(183), "");
        // Each entry is a socket index and a block. The marks must be in place before PowerUp
        // builds the maps.
        for (const auto& e : bad)
            b.SetFactoryBad(e.first, e.second);
        auto r = b.PowerUp();
        EXPECT_FALSE(r.failed()) << r.error->text;
        return b;
    }
    // Call it after Start, which sets up scheme 183; the static_cast does not check the type.
    BBMgr_Skip_Partition_Table& Scheme() { return *static_cast<BBMgr_Skip_Partition_Table*>(bench->Scheme()); }
};

// The stored sector code checked as a BCH codeword: syndromes at a^1..a^16.
void ExpectBchCodeword(const u8* sector, const u8* spare16)
{
    // An eight-error code over GF(8192) has 8 x 13 = 104 parity bits, the 13 code bytes.
    const ref::Field f(13, 0x201B);
    std::vector<u8> msg;
    // The bytes of each data pair are exchanged and the three spare bytes follow in reverse order,
    // 515 bytes in all.
    for (u32 i = 0; i < 512; i += 2) {
        msg.push_back(sector[i + 1]);
        msg.push_back(sector[i]);
    }
    msg.push_back(spare16[2]);
    msg.push_back(spare16[1]);
    msg.push_back(spare16[0]);
    std::vector<long> powers;
    // Power of the first message bit: 104 + 4120 - 1 = 4223. Bits then run down, low bit of each
    // byte first, to x^104, just above the parity.
    const long top = 104 + long(msg.size()) * 8 - 1;
    for (std::size_t t = 0; t < msg.size() * 8; ++t)
        if ((msg[t / 8] >> (t % 8)) & 1)
            powers.push_back(top - long(t));
    // Parity runs upward instead: bit 0 of the first code byte is x^0, bit 7 of the last is x^103.
    for (int k = 0; k < 13; ++k)
        for (int b = 0; b < 8; ++b)
            if ((spare16[3 + k] >> b) & 1)
                powers.push_back(8 * k + b);
    for (int i = 1; i <= 16; ++i)
        EXPECT_EQ(ref::EvalBinary(f, powers, i), 0u) << "syndrome " << i;
}

TEST_F(PartitionTable, SectorCodeGenerator)
{
    // The generator as the bit string 0x115F914E07B0C138741C5C4FB23.
    const char* hex = "115F914E07B0C138741C5C4FB23";
    std::vector<u8> expect;
    // Reading from the last digit makes expect[i] the coefficient of x^i. The pointer is compared
    // before it is decremented, so the first digit is still read.
    for (const char* c = hex + std::strlen(hex); c-- > hex;) {
        const int v = *c <= '9' ? *c - '0' : *c - 'A' + 10;
        for (int b = 0; b < 4; ++b)
            expect.push_back(u8((v >> b) & 1));
    }
    // The 27 digits give 108 bits. The leading digit 1 adds three zeros on top, and without them
    // 105 coefficients remain, degree 104.
    while (expect.back() == 0)
        expect.pop_back();
    const codes::GaloisField gf(13, 0x201B);
    EXPECT_EQ(codes::BchCode(gf, 8).Generator(), expect);

    std::vector<u8> sector(512), spare(16, 0xFF);
    for (u32 i = 0; i < 512; ++i)
        sector[i] = u8(i ^ (i >> 2));
    spare[0] = 0x12;
    BBMgr_Skip_Partition_Table::Ecc_13B_BCH(sector.data(), spare.data(), spare.data() + 3);
    ExpectBchCodeword(sector.data(), spare.data());
    std::vector<u8> before(spare.begin() + 3, spare.end());
    spare[2] ^= 0x80;
    BBMgr_Skip_Partition_Table::Ecc_13B_BCH(sector.data(), spare.data(), spare.data() + 3);
    EXPECT_NE(std::vector<u8>(spare.begin() + 3, spare.end()), before);
}

TEST_F(PartitionTable, PairsWithoutBadBlocks)
{
    Start();
    auto& s = Scheme();
    EXPECT_EQ(s.m_dwBlockMap[0][64], 64u);
    EXPECT_EQ(s.m_dwBlockMap[0][3887], 3887u);
    EXPECT_EQ(s.m_dwGoodBlocks[0], 4032u);
    EXPECT_EQ(s.m_dwBadPairBlocks[0], 0u);
    // Data starts at 112 and takes 0xEC0 = 3776 blocks, so the spares start at 3888; up to 4095
    // that is 208 blocks or 104 pairs.
    EXPECT_EQ(s.m_dwSparePairs[0], 104u);
    EXPECT_EQ(s.m_dwBlockMap[0][4095], 4095u);
    EXPECT_FALSE(host->BlockEnabled(1, 63));
    EXPECT_TRUE(host->BlockEnabled(1, 64));
    EXPECT_TRUE(
        LogHas("Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start block = 0x70\n"));
}

// A pair starts at an even block and is dropped if either half is bad. Sockets 0 and 1 lose only
// 100/101, with one mark and with two. Socket 2 loses 100/101 and 102/103, so its block 100 moves
// to 104.
TEST_F(PartitionTable, BadPairsAreSkippedWhole)
{
    Start({{0, 101}, {1, 100}, {1, 101}, {2, 101}, {2, 102}});
    auto& s = Scheme();
    EXPECT_EQ(s.m_dwBlockMap[0][100], 102u);
    EXPECT_EQ(s.m_dwBlockMap[0][101], 103u);
    EXPECT_EQ(s.m_dwBlockMap[0][99], 99u);
    EXPECT_EQ(s.m_dwBlockMap[0][3887], 3889u);
    EXPECT_EQ(s.m_dwBadPairBlocks[0], 2u);
    EXPECT_EQ(s.m_dwBadPairBlocks[1], 2u);
    EXPECT_EQ(s.m_dwBadPairBlocks[2], 4u);
    EXPECT_EQ(s.m_dwBlockMap[2][100], 104u);
    EXPECT_EQ(s.m_dwGoodBlocks[2], 4028u);
    // The data range keeps its length, so a lost pair comes off the spares: 104 - 1 = 103, and the
    // first spare moves from 3888 to 3890.
    EXPECT_EQ(s.m_dwSparePairs[0], 103u);
    EXPECT_EQ(s.m_dwBlockMap[0][3888], 3890u);
}

TEST_F(PartitionTable, RecordPagesPatchedPerSocket)
{
    auto& b = Start({{0, 101}});
    auto r = b.Program(b.WholeImage());
    ASSERT_FALSE(r.failed()) << r.error->text;
    // Joins four bytes, lowest first, into one 32-bit value.
    auto le16 = [](const std::vector<u8>& p, u32 at) {
        return u32(p[at] | (p[at + 1] << 8)) | (u32(p[at + 2]) << 16) | (u32(p[at + 3]) << 24);
    };
    const auto even = b.Device(0).Page(64, 0);
    // Entry k, four bytes from byte 12 on, is the pair at 64 + 2k. Entry 18 is block 100, now at
    // 102; entry 17 is block 98, which lies before the bad pair.
    EXPECT_EQ(le16(even, 12 + 4 * 18), 102u);
    EXPECT_EQ(le16(even, 12 + 4 * 17), 98u);
    EXPECT_EQ(le16(even, 1208), 114u) << "data start 112 after the bad pair";
    EXPECT_EQ(le16(even, 1804), 64u);
    EXPECT_EQ(le16(even, 3284), 4030u);
    EXPECT_EQ(le16(even, 3288), 2u);
    // The sectors holding the fields read above: byte 84 is in sector 0, 1208 in 2, 1804 in 3 and
    // 3284 in 6. Patched data needs a new code.
    for (u32 k : {0u, 2u, 3u, 6u})
        ExpectBchCodeword(&even[512 * k], &even[4096 + 16 * k]);
    // An untouched sector keeps the image's spare bytes.
    const u8* img = &host->Image()[std::size_t(64) * b.BlockBytes()];
    EXPECT_EQ(std::vector<u8>(even.begin() + 4096 + 16, even.begin() + 4096 + 32),
              std::vector<u8>(img + 4096 + 16, img + 4096 + 32));
    const auto odd = b.Device(0).Page(64, 1);
    EXPECT_EQ(le16(odd, 16), 114u);
    ExpectBchCodeword(&odd[0], &odd[4096]);
    // Another socket's copy names its own blocks.
    EXPECT_EQ(le16(b.Device(1).Page(64, 0), 12 + 4 * 18), 100u);
    // Record 235: page 86 of block 70, with the spare-pair list.
    const auto last = b.Device(0).Page(70, 86);
    // At two pages per record, record 235 starts at page 470 = 3 x 128 + 86, and each 128 pages
    // move on by one pair: 64 + 3 x 2 = 70.
    EXPECT_EQ(le16(last, 2256), 103u);
    EXPECT_EQ(le16(last, 2260), 3890u);
    for (u32 k = 0; k < 8; ++k)
        ExpectBchCodeword(&last[512 * k], &last[4096 + 16 * k]);
    // Beyond the records, and outside the eight blocks: the image.
    const u8* img70 = &host->Image()[std::size_t(70) * b.BlockBytes() + 88 * b.PageBytes()];
    // Records 0 to 235 fill 472 pages, so page 87 of block 70 is the last one patched.
    EXPECT_EQ(b.Device(0).Page(70, 88), std::vector<u8>(img70, img70 + b.PageBytes()));
    EXPECT_EQ(b.Device(0).Page(72, 0)[3], 72);
}

TEST_F(PartitionTable, RefusesSmallPages)
{
    Bench();
    EXPECT_EQ(InitError(183), "Only 4K page devices supported by this BBM");
}

}  // namespace
