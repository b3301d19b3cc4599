// Voicemate2 layouts on a 2048-block test device (small pages keep the
// image and the work space small): regions, runs, management page and the
// per-socket pointer relocation.
#include <cstring>

#include "bbm/schemes/skip_custom/BBMgr_Voicemate2.h"
#include "skip_bench.h"

using namespace skiptest;

namespace {

constexpr u32 kW = 512 * 4;  // address unit: main bytes of a block

// Nothing checks the range, so at + 3 has to stay inside b. Table words and pointers are all read
// this way, most significant byte first.
u32 Be32(const Bytes& b, std::size_t at)
{
    return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3];
}

// Line and column parities written out from their definition, apart from
// the scheme: LP(2k) / LP(2k+1) over the bytes whose index bit k is clear /
// set, CP over bit positions.
u32 RefEcc(const u8* d, u32 n)
{
    // Folds the word onto bit 0, leaving 1 for an odd number of set bits.
    auto parity = [](u32 v) {
        v ^= v >> 16;
        v ^= v >> 8;
        v ^= v >> 4;
        v ^= v >> 2;
        v ^= v >> 1;
        return v & 1;
    };
    u32 x = 0, code = 0;
    for (u32 i = 0; i < n; ++i)
        x ^= d[i];
    // A 128-byte area needs seven index bits, a 4-byte pointer word two; the line parities left
    // over stay 0, as do bits 14 and 15 of the code.
    const int bits = n > 4 ? 7 : 2;
    for (int k = 0; k < bits; ++k) {
        u32 even = 0, odd = 0;
        for (u32 i = 0; i < n; ++i)
            ((i >> k) & 1 ? odd : even) ^= d[i];
        code |= parity(even) << (2 * k) | parity(odd) << (2 * k + 1);
    }
    // Column parities depend only on the XOR of the bytes, so one folded byte serves all six
    // masks. They land in bits 16 to 21.
    const u32 cp[6] = {x & 0x55, x & 0xAA, x & 0x33, x & 0xCC, x & 0x0F, x & 0xF0};
    for (int k = 0; k < 6; ++k)
        code |= parity(cp[k]) << (16 + k);
    return code;
}

TEST(Voicemate2Ecc, KnownAnswers)
{
    // Worked by hand: 0x40 at index 2 (binary 10) sets line bits 0 and 3, giving 0x0009. Its bit 6
    // falls under masks 0x55, 0xCC and 0xF0, setting bits 16, 19 and 21, giving 0x0029.
    const u8 word[4] = {0x00, 0x00, 0x40, 0x00};
    EXPECT_EQ(BBMgr_Voicemate2::tools_calculate_ecc(word, 4), 0x00290009u);
    // Each parity covers an even number of equal bytes, so both fills cancel to 0. An erased area
    // therefore has code 0, not all ones.
    const Bytes ff(128, 0xFF), zero(128, 0x00);
    EXPECT_EQ(BBMgr_Voicemate2::tools_calculate_ecc(ff.data(), 128), 0u);
    EXPECT_EQ(BBMgr_Voicemate2::tools_calculate_ecc(zero.data(), 128), 0u);
    Bytes mixed(128);
    for (int i = 0; i < 128; ++i)
        mixed[i] = static_cast<u8>(i * 29 + 3);
    EXPECT_EQ(BBMgr_Voicemate2::tools_calculate_ecc(mixed.data(), 128), RefEcc(mixed.data(), 128));
}

// Fixture for both layouts. A test calls Make(), then places pointers and bad blocks, and only
// then Run(); what it reads afterwards is the state of the devices.
class Voicemate2 : public SkipFixture {
protected:
    testsupport::SchemeGeometry Geo()
    {
        testsupport::SchemeGeometry g;
        g.dev_blocks = 2048;
        g.pages_per_blk = 4;
        g.page_size = 512;
        g.spare_sz = 16;
        return g;
    }
    void Make(u32 slots = 100)
    {
        Bench(2048, Geo());
        host->SetWorkSpace(slots * bench->BlockBytes());
        // The blocks whose words are pointers hold no others.
        for (u32 b : {79u, 80u, 81u, 84u, 85u})
            Blank(b);
        // Area starts of both layouts: 524 + 398q for three areas, 456 + 398q for four. Pattern
        // data left in these blocks could pass for addresses and be relocated, whereas 0xFFFFFFFF
        // lies beyond the device.
        for (u32 a : {456u, 524u, 854u, 922u, 1252u, 1320u, 1650u})
            for (u32 k : {0u, 1u, 2u, 3u, 68u, 69u})
                Blank(a + k);
    }
    void Blank(u32 block)
    {
        std::memset(&host->Image()[std::size_t(block) * bench->BlockBytes()], 0xFF, bench->BlockBytes());
    }
    // A pointer word (most significant byte first) into an image block.
    void Pointer(u32 block, u32 offset, u32 value)
    {
        // The offset counts through the image block as stored, the same way DevWord() and
        // ImageWord() split it into page and byte; a word must not straddle two pages.
        u8* p = &host->Image()[std::size_t(block) * bench->BlockBytes() + offset];
        p[0] = u8(value >> 24), p[1] = u8(value >> 16), p[2] = u8(value >> 8), p[3] = u8(value);
    }
    // A word of a logical block as the socket's device holds it.
    u32 DevWord(int dut, u32 logical, u32 offset)
    {
        // The lookup follows the socket's own shift: with block 66 bad on DUT 2, logical 79 is
        // read from block 81.
        const u32 block = bench->Translate(logical)[dut];
        return Be32(DevPage(dut, block, offset / bench->PageBytes()), offset % bench->PageBytes());
    }
    u32 ImageWord(u32 block, u32 offset)
    {
        return Be32(bench->ImagePage(block, offset / bench->PageBytes()), offset % bench->PageBytes());
    }
};

TEST_F(Voicemate2, CleanDevicesKeepEveryBlockInPlace)
{
    Make();
    Run(51);
    EXPECT_EQ(bench->Scheme()->NumBlocksProgGet(), 2048u);
    for (u32 b : {0u, 1u, 64u, 65u, 78u, 79u, 81u, 192u, 193u, 524u, 922u, 1320u, 1717u, 1718u, 2047u})
        EXPECT_EQ(bench->Translate(b), (Phys{b, b, b, b})) << b;
    // Block 100 lies in the stretch from 82 up to 193 and comes out as its last block, 192, even
    // without bad blocks.
    EXPECT_EQ(bench->Translate(100), (Phys{192, 192, 192, 192}));

    const Bytes m = DevPage(0, 0, 0);
    EXPECT_EQ(Slice(m, 0, 10), Bytes({'V', 'o', 'i', 'c', 'e', 'm', 'a', 't', 'e', '2'}));
    // Entries pair up as start and end, the end exclusive: 1 to 65, 65 to 67, and so on up to 1718
    // to 2048.
    const u32 want[26] = {1,  65, 65, 67, 67, 69, 69,  71,  71,  73,  73,  75,   75,
                          77, 77, 79, 79, 82, 82, 193, 193, 449, 449, 513, 1718, 2048};
    for (u32 i = 0; i < 26; ++i)
        EXPECT_EQ(Be32(m, 10 + 4 * i), want[i] * kW) << "entry " << i;
    for (u32 q = 0; q < 3; ++q) {
        const u32 a = 524 + 398 * q;
        const u32 area[6] = {a, a + 2, a + 68, a + 68, a + 69, a + 398};
        for (u32 k = 0; k < 6; ++k)
            EXPECT_EQ(Be32(m, 128 + 4 * (6 * q + k)), area[k] * kW) << q << " " << k;
    }
    Bytes lower(m.begin(), m.begin() + 128), upper(m.begin() + 128, m.begin() + 256);
    // Each 128-byte half keeps its code in its own last four bytes, which count as 0xFF while the
    // code is computed.
    std::memset(&lower[124], 0xFF, 4);
    std::memset(&upper[124], 0xFF, 4);
    EXPECT_EQ(Be32(m, 124), RefEcc(lower.data(), 128));
    EXPECT_EQ(Be32(m, 252), RefEcc(upper.data(), 128));
    // The bad block list starts at 256 and is empty here.
    EXPECT_TRUE(AllFF(m, 256, m.size()));
    // Block 65 carries a second copy of the management page; its other pages remain the image's.
    EXPECT_EQ(DevPage(2, 65, 0), m);
    EXPECT_EQ(DevPage(0, 65, 1), bench->ImagePage(65, 1));
    EXPECT_EQ(DevPage(0, 79, 2), bench->ImagePage(79, 2));
}

TEST_F(Voicemate2, BadBlockMovesTheRunsAndTheirPointersOnOneSocket)
{
    Make();
    Pointer(79, 8, 81 * kW + 0x10);   // into the triple run
    Pointer(524, 0, 70 * kW + 0x20);  // into the third 2-block run
    Pointer(524, 4, 1 * kW);          // into region 1, not moved
    Pointer(524, 12, 0x7FFFFFF0);     // beyond the device: no pointer
    bench->SetFactoryBad(1, 66);
    Run(51);

    // Block 65 is good but moves too: a 2-block run stays contiguous, so the first run goes to 67
    // and 68 and pushes the later ones along by two.
    EXPECT_EQ(bench->Translate(65), (Phys{65, 67, 65, 65}));
    EXPECT_EQ(bench->Translate(66), (Phys{66, 68, 66, 66}));
    EXPECT_EQ(bench->Translate(70), (Phys{70, 72, 70, 70}));
    EXPECT_EQ(bench->Translate(81), (Phys{81, 83, 81, 81}));

    const Bytes m = DevPage(1, 0, 0);
    EXPECT_EQ(Be32(m, 18), 67 * kW);   // entry 2: R0
    EXPECT_EQ(Be32(m, 74), 81 * kW);   // entry 16: T
    EXPECT_EQ(Be32(m, 256), 66 * kW);  // the bad block

    // DUT 2 gets its pointers rewritten with fresh parity words.
    const u32 moved79 = 83 * kW + 0x10;
    EXPECT_EQ(DevWord(1, 79, 8), moved79);
    u8 b79[4] = {u8(moved79 >> 24), u8(moved79 >> 16), u8(moved79 >> 8), u8(moved79)};
    // The parity word sits at the pointer's own offset in another block: 80 for pointers in 79,
    // and two blocks further on for those in 524.
    EXPECT_EQ(DevWord(1, 80, 8), RefEcc(b79, 4));
    const u32 moved = 72 * kW + 0x20;
    EXPECT_EQ(DevWord(1, 524, 0), moved);
    u8 bm[4] = {u8(moved >> 24), u8(moved >> 16), u8(moved >> 8), u8(moved)};
    EXPECT_EQ(DevWord(1, 526, 0), RefEcc(bm, 4));
    EXPECT_EQ(DevWord(1, 524, 4), 1 * kW);
    // A pointer whose target stays put gets no new parity; the word is still the image's blank
    // one.
    EXPECT_EQ(DevWord(1, 526, 4), ImageWord(526, 4));
    EXPECT_EQ(DevWord(1, 524, 12), 0x7FFFFFF0u);
    // The other sockets keep the image.
    EXPECT_EQ(DevWord(0, 79, 8), 81 * kW + 0x10);
    EXPECT_EQ(DevWord(0, 80, 8), ImageWord(80, 8));
    EXPECT_EQ(DevWord(3, 524, 0), 70 * kW + 0x20);
}

TEST_F(Voicemate2, RegionsAbsorbTheirOwnBadBlocks)
{
    Make();
    bench->SetFactoryBad(0, 10);
    bench->SetFactoryBad(0, 20);
    bench->SetFactoryBad(0, 525);  // in the first area's first run
    Run(51);
    // Two bad blocks shift the tail of region 1 by two. Logical 63 and 64 have no good block left
    // and stay on 64, so the shift does not spill past the region.
    EXPECT_EQ(bench->Translate(61)[0], 63u);
    EXPECT_EQ(bench->Translate(62)[0], 64u);
    EXPECT_EQ(bench->Translate(63)[0], 64u);
    EXPECT_EQ(bench->Translate(64)[0], 64u);
    // Block 524 is good, but 525 breaks its pair, so the run starts at 526 and the next at 528.
    EXPECT_EQ(bench->Translate(524)[0], 526u);  // A(0) = 526
    EXPECT_EQ(bench->Translate(526)[0], 528u);  // B(0) = 528
    EXPECT_EQ(bench->Translate(528)[0], 530u);
    EXPECT_EQ(bench->Translate(591)[0], 591u);  // capped at the area's block 67
}

TEST_F(Voicemate2, LanguageCountVariant)
{
    Make(20 + 30 * 4);
    host->SetValue("Voicemate2 - language cnt", 4);
    Pointer(80, 0, 82 * kW + 4);
    bench->SetFactoryBad(2, 65);
    Run(65);
    // A = 2048 - 4 x 398 = 456.
    EXPECT_EQ(bench->Translate(65), (Phys{65, 65, 66, 65}));
    EXPECT_EQ(bench->Translate(66), (Phys{66, 66, 67, 66}));
    EXPECT_EQ(bench->Translate(80), (Phys{80, 80, 81, 80}));
    EXPECT_EQ(bench->Translate(100), (Phys{128, 128, 128, 128}));
    EXPECT_EQ(bench->Translate(456), (Phys{456, 456, 456, 456}));
    const Bytes m = DevPage(0, 0, 0);
    // This layout has 27 entries: a single block at 65, 2-block runs from 66, then 4-block runs at
    // 80 and 84.
    const u32 want[27] = {1,  65, 65, 66, 68, 68, 70, 70, 72,  72,  74,  74,  76, 76,
                          78, 78, 80, 80, 84, 84, 88, 88, 129, 129, 385, 385, 449};
    for (u32 i = 0; i < 27; ++i)
        EXPECT_EQ(Be32(m, 10 + 4 * i), want[i] * kW) << "entry " << i;
    EXPECT_EQ(Be32(m, 128 + 4 * 23), 2048 * kW);  // area 3 ends at the device end
    // The 4-block run at 80 moves to 81, taking the target from 82 to 83.
    const u32 moved = 83 * kW + 4;
    EXPECT_EQ(DevWord(2, 80, 0), moved);
    u8 b[4] = {u8(moved >> 24), u8(moved >> 16), u8(moved >> 8), u8(moved)};
    // In this layout too, the parity for block 80 is in logical block 81.
    EXPECT_EQ(DevWord(2, 81, 0), RefEcc(b, 4));
    EXPECT_EQ(DevWord(0, 80, 0), 82 * kW + 4);
}

TEST_F(Voicemate2, SetUpErrors)
{
    Make();
    auto r = bench->Init(65);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Missing parameter: Voicemate2 - language cnt");
    // Each failed set-up is torn down before the next attempt.
    bench->Destroy();
    host->SetValue("Voicemate2 - language cnt", 3);
    r = bench->Init(65);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Parameter out of range: Voicemate2 - language cnt ");
    bench->Destroy();
    // One block less than the 100 Make() grants, which is enough for scheme 51.
    host->SetWorkSpace(99 * bench->BlockBytes());
    r = bench->Init(51);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 545u);
}

TEST_F(SkipFixture, Voicemate2RefusesThisDevice)
{
    Bench(30);
    const auto r = bench->Init(51);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Device too small for the Voicemate2 layout");
}

}  // namespace
