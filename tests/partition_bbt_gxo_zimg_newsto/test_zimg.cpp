// BBM ZIMG: spare-area code and head CRC known answers, table pages in the
// two highest good blocks, block heads, and the table read-back.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "bbm/codes/byteorder.h"
#include "bbm/schemes/partition_bbt/BBMgr_BBM_ZIMG.h"
#include "tests/partition_bbt_gmpf/table_support.h"
#include "host_fixture.h"
#include "scheme_bench.h"
#include "event_log.h"

using testsupport::LoggedContaining;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kId = 75;

TEST(ZimgCodes, SpareCodeKnownAnswers)
{
    struct Case {
        int fill, index, value;
        Bytes ecc;
        std::uint8_t lp;
    };
    // Uniform data gives zeros, as this code is not inverted. The two single-bit cases sit at
    // opposite corners of the sector, the first bit of byte 0 and the last of byte 511, so each
    // parity pair swaps and the results are complements: 0x5A and 0xA5, 0x55 and 0xAA, 1 and 2.
    const Case cases[] = {
        {0xFF, -1, 0, {0, 0, 0}, 0},
        {0x00, -1, 0, {0, 0, 0}, 0},
        {0x00, 0, 0x01, {0x5A, 0x55, 0x55}, 1},
        {0x00, 511, 0x80, {0xA5, 0xAA, 0xAA}, 2},
    };
    for (const Case& c : cases) {
        Bytes d(512, std::uint8_t(c.fill));
        if (c.index >= 0)
            d[c.index] = std::uint8_t(c.value);
        Bytes ecc(3);
        zimg::stm_ecc_gen(d.data(), ecc.data(), zimg::ECC_512);
        EXPECT_EQ(ecc, c.ecc) << c.index;
        EXPECT_EQ(zimg::stm_afm_lp1617(d.data()), c.lp);
        // The two extra line parities also appear as the low bits of the third byte: 0x55 & 3 = 1,
        // 0xAA & 3 = 2.
        EXPECT_EQ(ecc[2] & 3, c.lp);
    }
    Bytes d(512, 0);
    // The 0x77 fill shows that the zeros are written by the call and not left over from the
    // buffer.
    Bytes ecc(3, 0x77);
    zimg::stm_ecc_gen(d.data(), ecc.data(), zimg::ecc_size(100));
    EXPECT_EQ(ecc, Bytes(3, 0));
}

TEST(ZimgCodes, HeadCrc)
{
    // 32767 words is the length of a block head without its last word, which holds the CRC.
    std::vector<std::uint32_t> zeros(32767, 0);
    EXPECT_EQ(zimg::CrcWords(zeros.data(), 32767), 0xEF433FF2u);
    Bytes raw(8, 0);
    // 7 bytes are not a whole number of words, and the result is then 0xFFFFFFFF.
    EXPECT_EQ(zimg::crc32word(raw.data(), 7), 0xFFFFFFFFu);
    // One word: NOT NOT w0.
    codes::Store32LE(raw.data(), 0x12345678);
    EXPECT_EQ(zimg::crc32word(raw.data(), 4), 0x12345678u);
}

// A device of 128 blocks, so that the image can cover it.
testsupport::SchemeGeometry Small()
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 128;
    return g;
}

class Zimg : public testsupport::HostFixture {
protected:
    // Rows are start, end and length. Blocks 100-127 belong to no partition, which leaves the top
    // of the device to the tables.
    void Parts() { table_tests::SetParts(*host, {{0, 29, 25}, {30, 59, 25}, {60, 99, 30}}); }
};

TEST_F(Zimg, TablePagesInTheTwoHighestGoodBlocks)
{
    testsupport::SchemeBench bench(*host, Small());
    Parts();
    bench.SetPatternImage(128);
    bench.SetActiveDuts(0x7);
    ASSERT_FALSE(bench.Init(kId).failed());
    bench.SetFactoryBad(0, 5);
    bench.SetFactoryBad(0, 100);
    bench.SetFactoryBad(1, 127);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(127)[0], 127u);
    EXPECT_EQ(bench.Translate(126)[0], 126u);
    // With 127 bad on DUT 1, both tables move down by one: primary in 126, mirror in 125.
    EXPECT_EQ(bench.Translate(127)[1], 126u);
    EXPECT_EQ(bench.Translate(126)[1], 125u);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    const Bytes p = bench.Device(0).Page(127, 0);
    // A bad block is the pair 00 here. Block 5 clears bits 2-3 of byte 1 (0xF3), and block 100
    // clears bits 0-1 of byte 25 (0xFC) although it lies outside the partitions.
    Bytes expect(2048, 0xFF);
    expect[1] = 0xF3;
    expect[25] = 0xFC;
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), p.begin()));
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* chunk = p.data() + 2048 + 32 * i;
        std::uint8_t ecc[3];
        // For a table page the code is taken over the bytes as stored; the head pages in the next
        // test need their groups reversed first.
        zimg::stm_ecc_gen(p.data() + 512 * i, ecc, zimg::ECC_512);
        EXPECT_TRUE(std::equal(ecc, ecc + 3, chunk)) << i;
        EXPECT_EQ(std::string(chunk + 3, chunk + 6), "AFM");
        EXPECT_EQ(chunk[6], zimg::stm_afm_lp1617(p.data() + 512 * i));
    }
    EXPECT_EQ(std::string(p.begin() + 2056, p.begin() + 2060), "Bbt0");
    EXPECT_EQ(p[2060], 0x01);
    EXPECT_EQ(p[2061], 0xFF);
    const Bytes m = bench.Device(1).Page(125, 0);
    EXPECT_EQ(std::string(m.begin() + 2056, m.begin() + 2060), "1tbB");
    EXPECT_FALSE(bench.Device(3).Programmed(127, 0));  // inactive socket
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # 127 "));
}

TEST_F(Zimg, BlockHeadsFollowTheMaps)
{
    testsupport::SchemeBench bench(*host, Small());
    Parts();
    host->SetValue("ZIMG: SwVersion", 0x0102);
    host->SetValue("ZIMG: TotalBlocks", 10);
    bench.SetPatternImage(128);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kId).failed());
    // Block 36 lies in partition 2, so DUT 0's head must differ from DUT 1's, which serves as the
    // undisturbed case.
    bench.SetFactoryBad(0, 36);
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    for (int dut : {0, 1}) {
        Bytes head;
        // 64 pages of 2048 bytes make 131072 bytes, the 32768 words unpacked below.
        for (std::uint32_t pg = 0; pg < 64; ++pg) {
            const Bytes page = bench.Device(dut).Page(30, pg);
            head.insert(head.end(), page.begin(), page.begin() + 2048);
        }
        std::vector<std::uint32_t> w(32768);
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = codes::Load32LE(&head[4 * i]);
        EXPECT_EQ(w[0], 0x0102u);
        // Entries are block offsets from the start of the partition at 30, beginning with 3. On
        // DUT 0 entry 3 would be 6, the bad block 36, so it becomes 7 and the later ones move up
        // as well.
        for (std::uint32_t i = 0; i < 10; ++i)
            EXPECT_EQ(w[1 + i], 3 + i + (dut == 0 && i >= 3 ? 1 : 0)) << i;
        // The list has no entry past TotalBlocks; the word after the tenth one is zero.
        EXPECT_EQ(w[11], 0u);
        // The last word checks the 32767 before it, so it can be computed only once the entries
        // are final.
        EXPECT_EQ(w[32767], zimg::CrcWords(w.data(), 32767));
        // The spare code of a head page covers its bytes with every group
        // of four reversed.
        const Bytes page = bench.Device(dut).Page(31, 0);
        Bytes rev(page.begin(), page.begin() + 512);
        codes::ReverseGroups32(rev.data(), 512);
        std::uint8_t ecc[3];
        zimg::stm_ecc_gen(rev.data(), ecc, zimg::ECC_512);
        EXPECT_TRUE(std::equal(ecc, ecc + 3, page.begin() + 2048));
    }
    // The second head sits at the start of partition 3.
    EXPECT_EQ(codes::Load32LE(bench.Device(2).Page(60, 0).data()), 0x0102u);
}

TEST_F(Zimg, ReadBackPrimaryThenMirrorAndMixedGang)
{
    testsupport::SchemeBench bench(*host, Small());
    Parts();
    host->SetValue("bad block detection", 2);
    bench.SetPatternImage(128);
    bench.SetActiveDuts(0x7);
    ASSERT_FALSE(bench.Init(kId).failed());
    // Builds an erased page, then clears a block's two bits before setting the new pair, as OR
    // alone could not lower a bit. Blocks 40, 41 and 42 with 0, 1 and 2 turn byte 10 from 0xFF
    // into 0xFC, 0xF4 and 0xE4.
    auto table = [](const char* sig, std::vector<std::pair<std::uint32_t, int>> marks) {
        Bytes p(2176, 0xFF);
        for (auto [b, pair] : marks)
            p[b / 4] = std::uint8_t((p[b / 4] & ~(3u << (2 * (b % 4)))) | (unsigned(pair) << (2 * (b % 4))));
        std::memcpy(p.data() + 2056, sig, 4);
        p[2060] = 1;
        return p;
    };
    // DUT 1: primary marks 40 bad (00), 41 with 01 and 42 with 10 (good)
    // and its own block; the mirror's marks are not used.
    const Bytes prim = table("Bbt0", {{40, 0}, {41, 1}, {42, 2}, {127, 0}});
    // The comments here count DUTs from 1, so DUT 1 is Device(0). The pages must be on the devices
    // before PowerUp, which reads them.
    bench.Device(0).Program(127, 0, prim.data(), 2176);
    const Bytes mirr = table("1tbB", {{50, 0}});
    bench.Device(0).Program(126, 0, mirr.data(), 2176);
    // DUT 2: only a mirror.
    bench.Device(1).Program(126, 0, table("1tbB", {{60, 0}}).data(), 2176);
    ASSERT_FALSE(bench.PowerUp().failed());
    const auto& bb = bench.BadBlockBytes();
    EXPECT_EQ(bb[40], 0x1);
    // Block 50 is marked in the mirror alone, and the mirror is not consulted when the primary is
    // valid. Block 127 holds the table itself, so its own mark is dropped.
    EXPECT_EQ(bb[41] | bb[42] | bb[127] | bb[50], 0);
    EXPECT_EQ(bb[60], 0x2);
    // Device(2) is active but has neither table, which gives the single report, with mask 0x4.
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x4);
    EXPECT_EQ(host->MisCompares()[0].address, 0x4242u);
}

TEST_F(Zimg, SettingBounds)
{
    struct Case {
        std::uint32_t start_partition, total;
        const char* text;
    };
    // 32767 entries plus the version and the CRC word exceed the 32768 words of a head. Partition
    // 3 starts at block 60, so 70 blocks would reach past the 128 of the device (60 + 70 = 130).
    const Case cases[] = {
        {0, 0, "ZIMG: BlockHeadStartPartition names no partition (1..16)."},
        {2, 32767, "ZIMG: TotalBlocks exceeds the block head or the device."},
        {3, 70, "ZIMG: TotalBlocks exceeds the block head or the device."},
        {16, 5, nullptr},  // no partition 16 or 17 in use: no heads
    };
    for (const Case& c : cases) {
        testsupport::SchemeBench bench(*host, Small());
        Parts();
        host->SetValue("ZIMG: BlockHeadStartPartition", c.start_partition);
        host->SetValue("ZIMG: TotalBlocks", c.total);
        const auto r = bench.Init(kId);
        // Compares both outcomes, so the row with a null text requires Init to succeed.
        EXPECT_EQ(r.failed(), c.text != nullptr) << c.start_partition;
        if (c.text && r.failed()) {
            EXPECT_EQ(r.error->code, 553u);
            EXPECT_EQ(r.error->text, c.text);
        }
    }
}

}  // namespace
