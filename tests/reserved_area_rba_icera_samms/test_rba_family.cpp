// The rest of the RBA table family: RBALGE14 (table in block 0, sector
// Reed-Solomon code), the BCM reserved style (BCH over GF(2^13)), HYUNDAI
// (16-bit pairs, Hamming spare code) and File System style (pairs in block
// 0 page 0).
#include "tests/reserved_area_rba_icera_samms/ra_bench.h"

#include "tests/codes/reference.h"
#include "tests/nand/nand_rig.h"
#include "tests/support/buffer_window.h"
#include "bbm/schemes/reserved_area/BBMgr_RBA4BCM.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace ra;

namespace {

constexpr u32 kLge14 = 277, kBcm = 193, kHyundai = 218, kFs = 11;

// The tests share the bench sequence of Init, SetFactoryBad, PowerUp and Program. The schemes
// differ in where the table lies, in its byte order and in the first replacement used: RBALGE14,
// BCM and HYUNDAI begin with the highest RBA block, File System style with the lowest.
class RbaFamily : public RaTest {};

// Syndromes at alpha^1..alpha^8 of an RBALGE14 sector: the 518 message
// symbols and the 8 check symbols unpacked from spare bytes 6..15.
void ExpectRsSector(const Bytes& page, u32 sector)
{
    // The code works on 10-bit symbols. Message bytes enter as symbols below 256, while check
    // symbols use all ten bits and have to be unpacked first.
    const ref::Field f(10, 0x409);
    const u8* d = page.data() + 528 * sector;
    const u8* sp = d + 512;
    std::vector<u32> word;
    // Bytes enter the codeword as 16-bit words, high byte first, so each pair is swapped against
    // its order in the page. Without the swap the syndromes would not come out as zero.
    for (int i = 0; i < 256; ++i) {
        word.push_back(d[2 * i + 1]);
        word.push_back(d[2 * i]);
    }
    for (int i = 0; i < 3; ++i) {
        word.push_back(sp[2 * i + 1]);
        word.push_back(sp[2 * i]);
    }
    std::vector<int> bits;
    // Five little-endian words give 80 bits, which are cut into eight 10-bit symbols. A symbol may
    // straddle two words: symbol 1 is bits 10..19, the last six bits of word 0 and the first four
    // of word 1.
    for (int w = 0; w < 5; ++w) {
        const u32 v = u32(sp[6 + 2 * w]) | (u32(sp[7 + 2 * w]) << 8);
        for (int b = 15; b >= 0; --b)
            bits.push_back((v >> b) & 1);
    }
    for (int k = 0; k < 8; ++k) {
        u32 sym = 0;
        for (int b = 0; b < 10; ++b)
            sym = (sym << 1) | u32(bits[10 * k + b]);
        word.push_back(sym);
    }
    // Horner's rule evaluates the 518 + 8 = 526 symbols as a polynomial, first symbol at the
    // highest power. The sector is a valid codeword if the value is zero at all eight roots.
    for (int i = 1; i <= 8; ++i) {
        u32 s = 0;
        for (u32 c : word)
            s = f.Mul(s, f.Alpha(i)) ^ c;
        EXPECT_EQ(s, 0u) << "sector " << sector << " syndrome " << i;
    }
}

TEST_F(RbaFamily, Lge14TableInBlockZeroWithSectorCode)
{
    testsupport::SchemeBench bench(*host, Geo(1024, 20, 2048, 64, 2));
    bench.SetActiveDuts(0x3);
    bench.SetPatternImage(1024);
    ASSERT_FALSE(bench.Init(kLge14).failed());
    bench.SetFactoryBad(0, 5);
    ASSERT_FALSE(bench.PowerUp().failed());
    // Logical 0 is the table block and logical 1..958 are the user blocks, which land one higher
    // on 2..959. That ends just below the RBA at 1024 - 64 = 960.
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 959u);
    EXPECT_EQ(bench.Translate(0), (std::array<u32, 4>{0, 0, 0, 0}));
    // Bad blocks are looked up after the shift by one: logical 4 means physical 5, which is bad on
    // device 0 and replaced by the top block.
    EXPECT_EQ(bench.Translate(4)[0], 1023u);
    EXPECT_EQ(bench.Translate(4)[1], 5u);
    EXPECT_EQ(bench.Translate(958)[1], 959u);
    EXPECT_FALSE(host->BlockEnabled(1, 960));
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    const Bytes t0 = bench.Device(0).Page(0, 0);
    // The fields are 32-bit as in RBALGE25, but little-endian: count 1, next candidate 0x03FE =
    // 1022, pair 5 -> 1023. The pair names the physical block 5, not logical 4.
    EXPECT_EQ(Slice(t0, 0, 20),
              (Bytes{0xA6, 0xA5, 0x92, 0x81, 1, 0, 0, 0, 0xFE, 0x03, 0, 0, 5, 0, 0, 0, 0xFF, 0x03, 0, 0}));
    const Bytes t1 = bench.Device(1).Page(0, 0);
    EXPECT_EQ(Slice(t1, 0, 12), (Bytes{0xA6, 0xA5, 0x92, 0x81, 0, 0, 0, 0, 0xFF, 0x03, 0, 0}));
    for (u32 s = 0; s < 4; ++s) {
        // Each 528-byte sector holds 512 data bytes followed by its own 16 spare bytes, so the
        // spare is not gathered at the end of the page. Spare bytes 0..5 stay 0xFF but are part of
        // the code's message.
        EXPECT_EQ(Slice(t0, 528 * s + 512, 6), Bytes(6, 0xFF));
        ExpectRsSector(t0, s);
    }
    // The filler page: the code's check value in every sector.
    const Bytes filler = bench.Device(1).Page(0, 1);
    for (u32 s = 0; s < 4; ++s) {
        EXPECT_EQ(Slice(filler, 528 * s, 512), Bytes(512, 0x00));
        EXPECT_EQ(Slice(filler, 528 * s + 512, 16), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x83, 0x5D, 0x1B, 0xFB,
                                                           0xF9, 0xE3, 0xC5, 0x0A, 0xD1, 0xCA}));
    }
    // Image block b lands on b + 1; physical 1 receives nothing.
    Bytes expect(bench.PageBytes());
    bench.PatternPage(7, 1, expect.data());
    EXPECT_EQ(bench.Device(1).Page(8, 1), expect);
    EXPECT_FALSE(bench.Device(1).Programmed(1, 0));
}

// The user blocks end below the RBA: the last one would land on block 960,
// the RBA's first block, which is neither relocated when bad nor kept from
// the replacement search.
TEST(Lge14Device, UserAreaStaysBelowTheRba)
{
    // One list per DUT. DUT 4 has both ends of the RBA bad, 960 and 1023, so its block 960 carries
    // a factory mark that programming must leave alone.
    const std::array<std::vector<u32>, 4> bad = {{{}, {958}, {3}, {5, 960, 1023}}};
    nandtest::Rig rig(nandtest::Config(sim::ProgrammerConfig::Standard(), bad));
    auto& host = rig.host();
    host.SetValue("Bad block handling type", kLge14);
    // Block 0's sectors put zero data where the image's mark check looks.
    host.SetValue("Check BB Marker In DataFile", 0);
    host.SetImage(nandtest::PatternImage(10));
    // Block 960 is read before the run because its first page differs between DUTs with and
    // without a mark there. Comparing with this copy works for both.
    std::vector<Bytes> factory;
    for (int s = 0; s < 4; ++s)
        factory.push_back(rig.prog.ReadPage(s, 960, 0));
    rig.Start();
    // The top of the user area from a window of its own: blocks 955..959.
    Bytes top = nandtest::PatternImage(5);
    const ImagePageInfo w = testsupport::BufferWindow(top, 955, nandtest::kBlockBytes);
    // The first window covers the table block and the low user blocks, the second the upper end,
    // where image block 959 would land on 960. Both have to verify without a miscompare although
    // 959 has no place in the user area.
    for (ImagePageInfo win : {rig.Window(0, 10), w}) {
        auto r = rig.Program(win);
        ASSERT_FALSE(r.failed()) << r.error->text;
        r = rig.Verify(win);
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_EQ(r.result, 0);
    }
    EXPECT_TRUE(host.MisCompares().empty());
    auto held = [&](u32 block, u32 page) {
        // The buffer starts at block 955 and has 64 pages per block, so block 958, page 5 is page
        // 3 x 64 + 5 = 197 of the buffer.
        const std::size_t at = (std::size_t(block - 955) * 64 + page) * nandtest::kPageBytes;
        return Bytes(top.begin() + long(at), top.begin() + long(at + nandtest::kPageBytes));
    };
    for (int s = 0; s < 4; ++s) {
        // Page 0 must still match the factory state and page 5 must still be erased, so neither a
        // marked nor an unmarked block 960 was written.
        EXPECT_EQ(rig.prog.ReadPage(s, 960, 0), factory[s]) << "DUT " << s + 1;
        EXPECT_EQ(rig.prog.ReadPage(s, 960, 5), Bytes(nandtest::kPageBytes, 0xFF)) << "DUT " << s + 1;
    }
    EXPECT_EQ(rig.prog.ReadPage(0, 959, 5), held(958, 5));
    // DUT 2's block 958 is bad: logical 957 goes to the top RBA block.
    EXPECT_EQ(rig.prog.ReadPage(1, 1023, 5), held(957, 5));
}

TEST_F(RbaFamily, Lge14TableSpansSectors)
{
    testsupport::SchemeBench bench(*host, Geo(2048, 80, 2048, 64, 2));
    bench.SetActiveDuts(0x1);
    bench.SetPatternImage(960);
    ASSERT_FALSE(bench.Init(kLge14).failed());
    // 70 bad blocks stay within the limit of 80 and make the table longer than one 512-byte
    // sector.
    for (u32 b = 100; b < 170; ++b)
        bench.SetFactoryBad(0, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes t = bench.Device(0).Page(0, 0);
    // 12 + 70 x 8 = 572 bytes: the last 60 in sector 1's data.
    // Pair 63 (block 163) starts at 12 + 504 = 516, across the sector's end:
    // its first bytes are in sector 0, the rest at sector 1's start.
    Bytes stream = Slice(t, 0, 512);
    // The second sector's data starts at 528, after the first sector's spare bytes. Joining only
    // the data parts gives the table as one run of bytes. Pair 62 starts at 12 + 62 x 8 = 508, so
    // its block number ends sector 0 and its replacement opens sector 1.
    const Bytes second = Slice(t, 528, 512);
    stream.insert(stream.end(), second.begin(), second.end());
    for (u32 k = 0; k < 70; ++k) {
        // The highest block is 169, so the low byte alone carries the number and the next byte is
        // 0.
        EXPECT_EQ(stream[12 + 8 * k], u8(100 + k)) << k;
        EXPECT_EQ(stream[13 + 8 * k], 0) << k;
    }
    EXPECT_EQ(Slice(stream, 572, 1024 - 572), Bytes(1024 - 572, 0x00));
    ExpectRsSector(t, 0);
    ExpectRsSector(t, 1);
}

TEST_F(RbaFamily, Lge14TooManyBadBlocksSkipsMapping)
{
    testsupport::SchemeBench bench(*host, Geo(1024, 3, 2048, 64, 2));
    bench.SetActiveDuts(0x1);
    // Four bad blocks exceed the limit of three given to Geo. Under this policy the excess comes
    // back from PowerUp as a failure.
    host->SetMisComparePolicy(sim::MisComparePolicy::End);
    ASSERT_FALSE(bench.Init(kLge14).failed());
    for (u32 b : {10u, 11u, 12u, 13u})
        bench.SetFactoryBad(0, b);
    const auto r = bench.PowerUp();
    ASSERT_TRUE(r.failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "To many bad blocks on Skt4, need:5 blocks"));
}

// BCM spare code: 512 main bytes, 9 spare bytes, 4 zero bits; 52 parity
// bits right-aligned in 7 bytes.
void ExpectBcmChunk(const Bytes& page, u32 chunk)
{
    Bytes msg = Slice(page, 512 * chunk, 512);
    const Bytes spare = Slice(page, 2048 + 16 * chunk, 16);
    msg.insert(msg.end(), spare.begin(), spare.begin() + 9);
    std::vector<int> bits = MsbBits(msg);
    // The four zero bits fill the high half of the first check byte. Message, zeros and 52 parity
    // bits together make 4168 + 4 + 52 = 4224 bits, exactly the chunk's 528 bytes.
    bits.insert(bits.end(), 4, 0);
    const auto r = PolyRem(bits, (unsigned __int128)0x14523043AB86ABull, 52);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(spare[9 + i], u8(r >> (48 - 8 * i))) << "chunk " << chunk << " byte " << i;
}

TEST_F(RbaFamily, BcmTablesBelowTheRba)
{
    testsupport::SchemeBench bench(*host, Geo(2048, 20, 2048, 64, 2));
    bench.SetActiveDuts(0x3);
    // The image leaves the table zone 1952..1983 empty.
    {
        // The buffer starts as 0xFF and only blocks 0..1951 get a pattern, two pages each.
        // Whatever is found later in the table zone must therefore come from the scheme.
        Bytes image(std::size_t(2048) * bench.BlockBytes(), 0xFF);
        for (u32 b = 0; b < 1952; ++b)
            for (u32 p = 0; p < 2; ++p)
                bench.PatternPage(b, p, &image[(std::size_t(b) * 2 + p) * bench.PageBytes()]);
        host->SetImage(std::move(image));
    }
    ASSERT_FALSE(bench.Init(kBcm).failed());
    bench.SetFactoryBad(0, 1952);
    bench.SetFactoryBad(1, 30);
    bench.SetFactoryBad(1, 2047);
    ASSERT_FALSE(bench.PowerUp().failed());
    // Unlike RBALGE25, the whole table zone counts as below the RBA: 1984 blocks plus 2.
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 1986u);
    EXPECT_FALSE(host->BlockEnabled(1, 1984));
    // As the first copy's block is bad, it moves up to 1953, while the second stays at the zone's
    // top end.
    EXPECT_EQ(bench.Translate(1952)[0], 1953u);
    EXPECT_EQ(bench.Translate(1983)[0], 1983u);
    EXPECT_EQ(bench.Translate(30)[1], 2046u);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    const Bytes t0 = bench.Device(0).Page(1953, 0);
    // The bad table block 1952 raises the count to 1 and moves the next candidate to 2046, but no
    // pair is written for it. RBALGE25 does the reverse and lists the pair with a count of 0.
    EXPECT_EQ(Slice(t0, 0, 12), (Bytes{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 1, 0, 0, 0x07, 0xFE}));
    EXPECT_EQ(Slice(t0, 12, 2036), Bytes(2036, 0x00));
    EXPECT_EQ(bench.Device(0).Page(1983, 0), t0);
    const Bytes t1 = bench.Device(1).Page(1952, 0);
    // Block 2047 is bad, so 30 goes to 2046 (0x07FE). Both places are used up: count 2, next
    // candidate 0x07FD = 2045.
    EXPECT_EQ(Slice(t1, 0, 20),
              (Bytes{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 2, 0, 0, 0x07, 0xFD, 0, 0, 0, 30, 0, 0, 0x07, 0xFE}));
    for (u32 c = 0; c < 4; ++c) {
        EXPECT_EQ(Slice(t1, 2048 + 16 * c, 9), Bytes(9, 0xFF));
        ExpectBcmChunk(t1, c);
    }
    Bytes expect(bench.PageBytes());
    bench.PatternPage(30, 1, expect.data());
    EXPECT_EQ(bench.Device(1).Page(2046, 1), expect);
}

TEST_F(RbaFamily, BcmCheckValueAndGeometry)
{
    // A 512-byte zero chunk with nine 0xFF spare bytes.
    {
        u8 main[512] = {};
        u8 spare[9];
        std::fill(spare, spare + 9, 0xFF);
        u8 ecc[7];
        BBMgrRBA4BCM::CalculateECC(main, spare, ecc);
        // The high half of the first byte is zero because 52 bits are right-aligned in 56.
        EXPECT_EQ(Bytes(ecc, ecc + 7), (Bytes{0x09, 0x2F, 0x23, 0xD9, 0x17, 0xCE, 0xF6}));
    }
    // The table zone depends on the page size: with 2048-byte pages it is 32 blocks, 1952..1983,
    // with 4096-byte pages 16 blocks, 1968..1983. The 1500-block device has its zone at 1436..1467
    // and its RBA from 1468.
    struct Case {
        u32 blocks, main, table;
    } cases[] = {{2048, 2048, 1952}, {2048, 4096, 1968}, {1500, 2048, 1436}};
    for (const Case& c : cases) {
        testsupport::SchemeBench bench(*host, Geo(c.blocks, 20, c.main, 128, 1));
        bench.SetActiveDuts(0x1);
        ASSERT_FALSE(bench.Init(kBcm).failed());
        EXPECT_TRUE(host->BlockEnabled(1, c.table)) << c.blocks;
        EXPECT_FALSE(host->BlockEnabled(1, c.table == 1436 ? 1468 : 1984)) << c.blocks;
        // All cases run on the same host, so block enables left by one geometry would distort the
        // checks of the next.
        host->ResetBlockEnables();
    }
    testsupport::SchemeBench small(*host, Geo(1000, 20, 2048, 64, 1));
    const auto r = small.Init(kBcm);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "RBA area exceeds device size.");
}

TEST_F(RbaFamily, BcmDuplicateFallsBackOnThePrimary)
{
    testsupport::SchemeBench bench(*host, Geo(2048, 40, 2048, 64, 1));
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kBcm).failed());
    // Only 1952 stays good in the zone. The first copy takes it, and the second finds nothing else
    // on its way down.
    for (u32 b = 1953; b <= 1983; ++b)
        bench.SetFactoryBad(0, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(1952)[0], 1952u);
    // Both logical table blocks now share one physical block. This is not an error here, only a
    // line in the log, whereas RBALGE25 fails when its first copy has no good block.
    EXPECT_EQ(bench.Translate(1983)[0], 1952u);
    int lines = 0;
    // rfind with position 0 is a prefix test, so the DUT number after the prefix does not matter.
    // The fallback has to be logged exactly once.
    for (const auto& l : host->EventLog())
        lines += l.rfind("Not enough blocks for bad block table area 4 on DUT", 0) == 0;
    EXPECT_EQ(lines, 1);
}

TEST_F(RbaFamily, HyundaiTablesInTheLastTwoBlocks)
{
    testsupport::SchemeBench bench(*host, Geo(2048, 40, 2048, 64, 2));
    bench.SetActiveDuts(0x3);
    bench.SetPatternImage(2048);
    ASSERT_FALSE(bench.Init(kHyundai).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Device Total Blocks=2048, Reserved Area Blocks = 40"));
    // The RBA is 2006..2045, 40 blocks directly below the two table blocks 2046 and 2047. Its ends
    // are disabled while the table blocks stay enabled.
    EXPECT_FALSE(host->BlockEnabled(1, 2006));
    EXPECT_FALSE(host->BlockEnabled(1, 2045));
    EXPECT_TRUE(host->BlockEnabled(1, 2046));
    bench.SetFactoryBad(0, 100);
    bench.SetFactoryBad(1, 2010);  // in the RBA, no replacement
    bench.SetFactoryBad(1, 2047);  // a table block
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(100)[0], 2045u);
    // The table blocks have fixed places: a bad one keeps its number and is not moved.
    EXPECT_EQ(bench.Translate(2047)[1], 2047u);
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Not enough blocks for bad block table area 3 on DUT2047 \n"));
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes t0 = bench.Device(0).Page(2046, 0);
    // After two marker bytes come little-endian 16-bit fields: count 1, then the pair 100 (0x0064)
    // -> 2045 (0x07FD). Unused entries are 0xFF here, not zero.
    EXPECT_EQ(Slice(t0, 0, 8), (Bytes{0x81, 0x7E, 0x01, 0x00, 0x64, 0x00, 0xFD, 0x07}));
    EXPECT_EQ(Slice(t0, 8, 2040), Bytes(2040, 0xFF));
    EXPECT_EQ(Slice(t0, 2048, 9), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0, 0xFF, 0xC3}));
    EXPECT_EQ(Slice(t0, 2057, 55), Bytes(55, 0xFF));
    EXPECT_EQ(bench.Device(0).Page(2047, 0), t0);
    const Bytes t1 = bench.Device(1).Page(2046, 0);
    // The bad RBA block 2010 (0x07DA) is listed with replacement 0 and leaves the count at 0.
    EXPECT_EQ(Slice(t1, 0, 12), (Bytes{0x81, 0x7E, 0x00, 0x00, 0xDA, 0x07, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(RbaFamily, HyundaiGeometries)
{
    testsupport::SchemeBench bench(*host, Geo(1024, 40, 2048, 64, 1));
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kHyundai).failed());
    // On 1024 blocks the RBA runs from 1002 to 1021, although Geo still allows 40 bad blocks.
    // Block 1001 is the last enabled one before it.
    EXPECT_FALSE(host->BlockEnabled(1, 1002));
    EXPECT_FALSE(host->BlockEnabled(1, 1021));
    EXPECT_TRUE(host->BlockEnabled(1, 1001));
    // The next bench uses the same host, so this one is taken down first.
    bench.Destroy();
    testsupport::SchemeBench odd(*host, Geo(1500, 20, 2048, 64, 1));
    const auto r = odd.Init(kHyundai);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
}

TEST_F(RbaFamily, FileSystemStylePairsInBlockZero)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        host->SetParam(8, 0);
        testsupport::SchemeBench bench(*host, Geo(1024, 20, wide ? 1024 : 2048, wide ? 32 : 64, 2, wide ? 16 : 8));
        bench.SetActiveDuts(0x3);
        bench.SetPatternImage(4);
        ASSERT_FALSE(bench.Init(kFs).failed());
        EXPECT_TRUE(LoggedLine(host->EventLog(), "m_usRBAStartNo=1004, m_usRBABlkAmount=20"));
        bench.SetFactoryBad(0, 2);
        // 1005 lies inside the RBA 1004..1023. This scheme gives such a block a replacement of its
        // own, unlike the other schemes tested here.
        bench.SetFactoryBad(0, 1005);
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 1004u);
        EXPECT_EQ(bench.Translate(2)[0], 1004u);
        EXPECT_EQ(bench.Translate(2)[1], 2u);
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
        Bytes image(bench.PageBytes());
        bench.PatternPage(0, 0, image.data());
        const Bytes p = bench.Device(0).Page(0, 0);
        // The image keeps the first eight bytes of the page, and the pairs are laid over it from
        // byte 8.
        EXPECT_EQ(Slice(p, 0, 8), Slice(image, 0, 8));
        // Two pairs of 16-bit numbers, 2 -> 1004 (0x03EC) and 1005 -> 1006 (0x03EE), with no
        // marker or count before them. On the 16-bit device the two bytes of each number are
        // swapped.
        const Bytes pairs = wide ? Bytes{0x00, 0x02, 0x03, 0xEC, 0x03, 0xED, 0x03, 0xEE}
                                 : Bytes{0x02, 0x00, 0xEC, 0x03, 0xED, 0x03, 0xEE, 0x03};
        EXPECT_EQ(Slice(p, 8, 8), pairs);
        EXPECT_EQ(Slice(p, 16, p.size() - 16), Bytes(p.size() - 16, 0xFF));
        // Without bad blocks there are no pairs, and their place stays 0xFF.
        EXPECT_EQ(Slice(bench.Device(1).Page(0, 0), 8, 8), Bytes(8, 0xFF));
        bench.Destroy();
    }
}

TEST_F(RbaFamily, FileSystemStyleRefusesBadBlockZero)
{
    testsupport::SchemeBench bench(*host, Geo(1024, 20, 2048, 64, 1));
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kFs).failed());
    // The pairs have their fixed place in block 0, so a bad block 0 cannot be replaced. Init
    // passes because the block is marked only afterwards, and PowerUp is the step that refuses.
    bench.SetFactoryBad(0, 0);
    host->SetMisComparePolicy(sim::MisComparePolicy::End);
    EXPECT_TRUE(bench.PowerUp().failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Block 0 is bad on Skt4"));
}

}  // namespace
