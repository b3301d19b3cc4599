// "Skip_iMX51_2Kpage" on a test-only device with 2048 + 64-byte pages: the
// partitions in bytes and the program enables, the two table pages of each
// socket, and the 8-byte boot-ROM code checked by a bit-serial register
// written from the code's description; and on this device's 2048 + 128-byte
// pages through the simulated programmer.
#include <cstring>

#include "bbm/schemes/skip_tables/BBMgr_Skip_iMX51_2Kpage.h"
#include "bbm/schemes/skip_tables/imx51_bch.h"
#include "buffer_window.h"
#include "skiptab_check.h"
#include "tests/nand/nand_rig.h"

namespace {

using namespace skiptab_test;

// The register step by step: message = the bytes as little-endian 16-bit
// words, bit 15 first, inverted; V = padding, then NOT r_k; stored as
// 16-bit words from the top, low byte first.
Bytes RefCode(const u8* data, unsigned bytes, const char* gen, unsigned pad, unsigned ones_from, unsigned words)
{
    const unsigned r = unsigned(std::strlen(gen)) - 1;
    std::vector<unsigned> reg(r, 0);
    for (unsigned i = 0; i + 1 < bytes; i += 2) {
        const unsigned w = data[i] | data[i + 1] << 8;
        for (int b = 15; b >= 0; --b) {
            const unsigned f = (((w >> b) & 1) ^ 1) ^ reg[r - 1];
            for (unsigned k = r - 1; k > 0; --k)
                reg[k] = reg[k - 1];
            reg[0] = 0;
            if (f)
                for (unsigned k = 0; k < r; ++k)
                    reg[k] ^= unsigned(gen[k] - '0');
        }
    }
    std::vector<unsigned> v(pad + r);
    for (unsigned n = 0; n < pad; ++n)
        v[n] = n >= ones_from;
    for (unsigned k = 0; k < r; ++k)
        v[pad + k] = reg[k] ^ 1;
    Bytes out;
    for (unsigned w = 0; w < words; ++w) {
        unsigned x = 0;
        for (unsigned b = 0; b < 16; ++b)
            x |= v[pad + r - 16 * (w + 1) + b] << b;
        out.push_back(u8(x));
        out.push_back(u8(x >> 8));
    }
    return out;
}

const char kGen4[] = "11010101011000011101010111000010000011000100101000101";
const char kGen8[] =
    "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";

TEST(Imx51Bch, MatchesTheBitSerialRegister)
{
    Bytes d(524);
    for (unsigned seed : {0u, 1u, 5u}) {
        for (unsigned i = 0; i < d.size(); ++i)
            d[i] = seed == 0 ? 0xFF : u8(i * seed * 13 + (i >> 5));
        Bytes c8(8), c14(14);
        imx51bch::Code8(d.data(), c8.data());
        imx51bch::Code14(d.data(), c14.data());
        EXPECT_EQ(c8, RefCode(d.data(), 520, kGen4, 12, 0, 4)) << seed;
        EXPECT_EQ(c14, RefCode(d.data(), 524, kGen8, 24, 16, 7)) << seed;
        EXPECT_EQ(c14[12], 0xFF);
    }
}

class Imx51_2K : public Bench {
protected:
    static constexpr u32 kB = 4 * 2048;  // main bytes of a block on the small device
    void SetParts(const std::vector<std::array<u32, 3>>& parts)
    {
        host->SetValue("SMP Partition Number", u32(parts.size()));
        for (u32 i = 0; i < parts.size(); ++i) {
            const std::string p = "SMP Partition " + std::to_string(i + 1) + " ";
            host->SetValue(p + "Start", parts[i][0]);
            host->SetValue(p + "End", parts[i][1]);
            host->SetValue(p + "Length", parts[i][2]);
        }
    }
};

TEST_F(Imx51_2K, EnablesFromBytePartitions)
{
    // Start 0, end of block 1, one byte of data: block 0 enabled, 1 not,
    // nothing else but the two table blocks.
    SetParts({{0, 2 * kB - 1, 1}});
    testsupport::SchemeBench bench(*host, Small());
    ASSERT_FALSE(bench.Init(197).failed());
    EXPECT_EQ(Enabled(64), (std::set<u32>{0, 62, 63}));
    SetParts({{0, 4 * kB - 1, 2 * kB}, {4 * kB, 10 * kB - 1, 5 * kB + 1}});
    testsupport::SchemeBench two(*host, Small());
    ASSERT_FALSE(two.Init(197).failed());
    std::set<u32> want = Range(0, 1);
    for (u32 b : Range(4, 9))
        want.insert(b);
    want.insert(62);
    want.insert(63);
    EXPECT_EQ(Enabled(64), want);
}

TEST_F(Imx51_2K, TablePagesPerSocket)
{
    SetParts({{0, 40 * kB - 1, 30 * kB}});
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(197).failed());
    bench.SetFactoryBad(std::uint16_t(0x1), {5, 6, 7});
    bench.SetFactoryBad(1, 62);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(5), (Phys{8, 5, 5, 5}));
    EXPECT_EQ(bench.Translate(63), (Phys{kNone, kNone, kNone, kNone}));
    // The table blocks have no map entry: the algorithm writes them to the
    // blocks of the same number.
    bench.SetPatternImage(64);
    const auto mains = Supplied(bench, 63, 0, 2112), mirrors = Supplied(bench, 62, 0, 2112);
    const auto page1 = Supplied(bench, 63, 1, 2112);
    for (int s = 0; s < 2; ++s) {
        const Bytes main = mains[s], mirror = mirrors[s];
        EXPECT_EQ(0, std::memcmp(&main[512], "Bbt0\x01\xFF\xFF\xFF", 8));
        EXPECT_EQ(0, std::memcmp(&mirror[512], "1tbB\x01\xFF\xFF\xFF", 8));
        for (const Bytes* p : {&main, &mirror}) {
            EXPECT_EQ(Bytes(p->begin() + 520, p->begin() + 528), RefCode(p->data(), 520, kGen4, 12, 0, 4));
            for (u32 i = 528; i < 2112; ++i)
                ASSERT_EQ((*p)[i], 0xFF) << i;
        }
        if (s == 0) {
            EXPECT_EQ(main[1], 0x03);
            EXPECT_EQ(BadCells(main.data(), 64), (std::set<u32>{5, 6, 7}));
        } else {
            EXPECT_EQ(BadCells(mirror.data(), 64), (std::set<u32>{62}));
        }
        // Page 1 of a table block from the image.
        Bytes want(bench.PageBytes());
        bench.PatternPage(63, 1, want.data());
        EXPECT_EQ(page1[s], want);
    }
}

// This device: each socket's table pages are whole 2,176-byte pages, the
// bitmap and code in front and 0xFF to the end of the spare area.
TEST(Imx51_2KDevice, TablePagesFillTheWholePageOnEverySocket)
{
    const std::array<std::vector<u32>, 4> bad = {{{5, 6, 7}, {20}, {}, {3, 1000}}};
    nandtest::Rig rig(nandtest::Config(sim::ProgrammerConfig::Standard(), bad));
    auto& host = rig.host();
    host.SetValue("Bad block handling type", 197);
    host.SetValue("SMP Partition Number", 1);
    host.SetValue("SMP Partition 1 Start", 0);
    host.SetValue("SMP Partition 1 End", 40 * 131072 - 1);
    host.SetValue("SMP Partition 1 Length", 30 * 131072);
    host.SetImage(nandtest::PatternImage(30));
    rig.Start();
    // The table blocks lie past the image: they are programmed (and
    // verified) before it.
    auto r = rig.Program(rig.Window(0, 30));
    ASSERT_FALSE(r.failed()) << r.error->text;
    r = rig.Verify(rig.Window(0, 30));
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(host.MisCompares().empty());

    for (int s = 0; s < 4; ++s) {
        for (u32 block : {1022u, 1023u}) {
            Bytes want(nandtest::kPageBytes, 0xFF);
            for (u32 b : bad[s])
                want[b / 4] &= u8(~(3u << (2 * (b % 4))));
            std::memcpy(&want[512], block == 1022 ? "1tbB\x01\xFF\xFF\xFF" : "Bbt0\x01\xFF\xFF\xFF", 8);
            const Bytes code = RefCode(want.data(), 520, kGen4, 12, 0, 4);
            std::copy(code.begin(), code.end(), want.begin() + 520);
            EXPECT_EQ(rig.prog.ReadPage(s, block, 0), want) << "DUT " << s + 1 << " block " << block;
            EXPECT_EQ(rig.prog.ReadPage(s, block, 1), Bytes(nandtest::kPageBytes, 0xFF))
                << "DUT " << s + 1 << " block " << block;
        }
    }
}

TEST_F(Imx51_2K, RefusesOtherPageSizes)
{
    SetParts({});
    auto g = Small();
    g.page_size = 4096;
    g.spare_sz = 224;
    testsupport::SchemeBench bench(*host, g);
    auto r = bench.Init(197);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
}

}  // namespace
