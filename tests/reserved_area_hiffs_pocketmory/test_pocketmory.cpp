// "Samsung PocketMory Filesystem" (id 111).  Its system-block page is page
// 126, so it runs on a test-only device of 128 blocks x 128 pages x
// (2048 + 64) bytes, programmed and verified by the NAND algorithm on four
// sockets with factory bad blocks: the VFL context and system-block pages
// on the devices are compared byte for byte with pages built here from the
// layout and a BCH remainder computed bit by bit, the moved image blocks
// are read back, and a second power-up verifies again.  This device's
// 64-page blocks are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bbm/codes/byteorder.h"
#include "bbm/schemes/reserved_area/BBMgr_SAM_PocketMory.h"
#include "tests/nand/nand_rig.h"
#include "tests/reserved_area_rba_icera_samms/ra_bench.h"
#include "tests/support/test_device.h"

namespace {

using ra::Bytes;
using ra::u32;
using Scheme = BBMgr_SAMSUNG_Pocketmory;

constexpr u32 kPocketMory = 111;

// The code from its definition: remainder of m(x) x^53 modulo g(x), the
// message most significant bit first, written most significant first.
Bytes RefCode7(const std::uint8_t* d)
{
    const unsigned __int128 r = ra::PolyRem(ra::MsbBits(Bytes(d, d + 512)), 0x3CF650C4FC8BFDull, 53);
    const std::uint64_t v = std::uint64_t(r) << 3;
    Bytes out(7);
    for (int i = 0; i < 7; ++i)
        out[i] = std::uint8_t(v >> (48 - 8 * i));
    return out;
}

// The spare layout of a 2048-byte page from its table.
Bytes RefSpare(const std::uint8_t* main, int flag)
{
    Bytes s(64, 0xFF);
    s[1] = 0x00;
    s[8] = flag ? 0x00 : 0xFF;
    for (int j = 0; j < 4; ++j) {
        const Bytes c = RefCode7(main + 512 * j);
        std::copy(c.begin(), c.end(), s.begin() + 16 + 8 * j);
        s[23 + 8 * j] = 0x00;
    }
    Bytes block(512, 0xFF);
    std::copy(s.begin() + 4, s.begin() + 48, block.begin());
    const Bytes c = RefCode7(block.data());
    std::copy(c.begin(), c.end(), s.begin() + 48);
    s[55] = 0x00;
    std::copy(s.begin() + 48, s.begin() + 56, s.begin() + 56);
    return s;
}

TEST(PocketMoryCode, KnownAnswersAndSpareLayout)
{
    Bytes code(7);
    const Bytes ff(512, 0xFF), zero(512, 0x00);
    Scheme::Code7(ff.data(), code.data());
    EXPECT_EQ(code, (Bytes{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
    EXPECT_EQ(RefCode7(ff.data()), code);
    Scheme::Code7(zero.data(), code.data());
    EXPECT_EQ(code, Bytes(7, 0x00));
    Bytes counter(512);
    for (u32 i = 0; i < 512; ++i)
        counter[i] = std::uint8_t(i * 7 + 3);
    Scheme::Code7(counter.data(), code.data());
    EXPECT_EQ(code, RefCode7(counter.data()));

    const Bytes main(2048, 0x00);
    Bytes spare(64);
    Scheme::MakeSpareData(main.data(), 2048, spare.data(), 64, 1);
    Bytes want = {0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    want.resize(48, 0x00);
    for (int i = 0; i < 2; ++i)
        want.insert(want.end(), {0x83, 0x68, 0xBD, 0xA1, 0x02, 0xD4, 0xA0, 0x00});
    EXPECT_EQ(spare, want);
    EXPECT_EQ(RefSpare(main.data(), 1), want);
}

// ---- the test-only device ------------------------------------------------------

constexpr u32 kBlocks = 128, kPages = 128, kMain = 2048, kSpare = 64, kPageBytes = kMain + kSpare;

const testsupport::DeviceGeometry kGeo = {kBlocks, kPages, kMain, kSpare, 20};
const std::function<CXAlgorithm*()> CreateDevice = testsupport::DeviceDefinition(kGeo);

// Four banks of 32 blocks; bank-relative partitions: 1 data 1..3 (2
// blocks), 2 TOC 4..5, 3 pairs 6..11 (4 blocks), 4 VFL 12..19 (6 blocks),
// 5 context candidates 20..23, 6 pool 24..27, 7 VFL 28..31 (2 blocks).
struct Part {
    u32 start, end, length;
};
const Part kParts[7] = {{1, 3, 2}, {4, 5, 1}, {6, 11, 4}, {12, 19, 6}, {20, 23, 1}, {24, 27, 0}, {28, 31, 2}};
constexpr u32 kBank = 32;

void SetLayout(sim::SimHost& host, u32 option1)
{
    host.SetValue("Bad block handling type", kPocketMory);
    for (u32 p = 1; p <= 7; ++p) {
        const std::string base = "PocketMory " + std::to_string(p) + " ";
        host.SetValue(base + "Start", kParts[p - 1].start);
        host.SetValue(base + "End", kParts[p - 1].end);
        host.SetValue(base + "Length", kParts[p - 1].length);
        host.SetValue(base + "Option", p == 1 ? option1 : 0);
    }
}

// An image whose pages are blank but for pages 0, 1 and 127 of each block.
std::vector<std::uint8_t> Image()
{
    std::vector<std::uint8_t> img = nandtest::PatternImage(kBlocks, kPageBytes, kPages, kMain);
    for (u32 b = 0; b < kBlocks; ++b)
        for (u32 p = 2; p < kPages - 1; ++p)
            std::fill_n(img.begin() + (std::size_t(b) * kPages + p) * kPageBytes, kPageBytes, 0xFF);
    return img;
}

// The VFL context record of one bank from its layout: replacement table
// entries and status bytes as given.
Bytes ExpectedContext(u32 bank, const std::map<u32, u32>& table, const Bytes& status, u32 index, u32 bad_count,
                      const std::vector<u32>& vfl_bad)
{
    Bytes r(kMain, 0x00);
    codes::Store32LE(&r[0], bank);
    for (u32 i = 0; i < 65; ++i)
        codes::Store16LE(&r[4 + 2 * i], std::uint16_t(i < 10 ? 28 + i : 0xFFFF));
    codes::Store32LE(&r[136], 0xFFFFFFFF);
    codes::Store32LE(&r[140], index);
    codes::Store16LE(&r[144], std::uint16_t(bad_count));
    codes::Store16LE(&r[150], std::uint16_t(bad_count));
    for (const auto& [x, v] : table)
        codes::Store16LE(&r[152 + 2 * x], std::uint16_t(v));
    std::fill_n(r.begin() + 1752, 256, 0xFF);
    for (u32 n : vfl_bad)
        r[1752 + n / 64] &= std::uint8_t(~(0x80u >> ((n / 8) % 8)));
    std::copy(status.begin(), status.end(), r.begin() + 2008);
    const Bytes spare = RefSpare(r.data(), 1);
    r.insert(r.end(), spare.begin(), spare.end());
    return r;
}

Bytes ExpectedSystemPage(const Bytes& status)
{
    Bytes p(kMain, 0xFF);
    std::copy(status.begin(), status.end(), p.begin());
    const Bytes spare = RefSpare(p.data(), 0);
    p.insert(p.end(), spare.begin(), spare.end());
    return p;
}

TEST(PocketMoryJob, FourBanksOnFourSockets)
{
    // DUT 1: the first TOC block of bank 0 and a VFL block of bank 1;
    // DUT 2: the first context candidate of bank 0 and a VFL block of bank
    // 2; DUT 3: the first pool block of bank 2 and a VFL block of bank 2;
    // DUT 4: a block of bank 0's paired area and the last block.
    const std::array<std::vector<u32>, 4> bad = {{{4, 32 + 14}, {20, 64 + 13}, {64 + 24, 64 + 29}, {8, 127}}};
    nandtest::Rig rig(testsupport::DeviceConfig(kGeo, bad), CreateDevice);
    SetLayout(rig.host(), 0x33000000);
    const auto img = Image();
    rig.host().SetImage(img);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    auto r = rig.Program(rig.Window(0, kBlocks));
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    r = rig.Verify(rig.Window(0, kBlocks));
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(rig.host().MisCompares().empty());

    const Bytes good = {0, 0, 0, 0};
    struct Want {
        int dut;
        u32 bank, context_block;
        std::map<u32, u32> table;
        Bytes status;
        u32 index, count;
        std::vector<u32> vfl_bad;
    } want[] = {
        {0, 0, 20, {}, good, 3, 0, {}},
        {0, 1, 32 + 20, {{0, 14}}, good, 3, 1, {14}},
        {1, 0, 21, {}, {1, 0, 0, 0}, 0, 1, {}},
        {1, 2, 64 + 20, {{0, 13}}, good, 3, 1, {13}},
        {2, 2, 64 + 20, {{0, 0xFFFF}, {1, 29}}, good, 3, 2, {29}},
        {3, 3, 96 + 20, {{0, 31}}, good, 3, 1, {31}},
    };
    for (const Want& w : want) {
        EXPECT_EQ(rig.prog.ReadPage(w.dut, w.context_block, 0),
                  ExpectedContext(w.bank, w.table, w.status, w.index, w.count, w.vfl_bad))
            << "DUT " << w.dut + 1 << " bank " << w.bank;
        EXPECT_EQ(rig.prog.ReadPage(w.dut, kBank * w.bank, 126), ExpectedSystemPage(w.status))
            << "DUT " << w.dut + 1 << " bank " << w.bank;
    }
    // Image blocks that moved, by DUT: (logical, physical).
    const std::pair<u32, u32> moved[4][1] = {{{4, 5}}, {{64 + 13, 64 + 24}}, {{64 + 29, 64 + 25}}, {{8, 10}}};
    for (int d = 0; d < 4; ++d) {
        const auto [logical, physical] = moved[d][0];
        const Bytes page = rig.prog.ReadPage(d, physical, 1);
        const auto at = img.begin() + (std::size_t(logical) * kPages + 1) * kPageBytes;
        EXPECT_TRUE(std::equal(page.begin(), page.begin() + kMain, at)) << "DUT " << d + 1;
    }
    // DUT 4's paired area: the pair 8/9 is passed over as a whole.
    std::array<std::uint32_t, 4> phys{};
    rig.nand->m_bb_mgr_p->BlockNumTranslate(9, phys.data());
    EXPECT_EQ(phys[3], 11u);

    // A second power-up of the same devices finds the same layout.
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    r = rig.Verify(rig.Window(0, kBlocks));
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(rig.host().MisCompares().empty());
}

class PocketMoryBench : public testsupport::HostFixture {
protected:
    testsupport::SchemeGeometry Geo() const { return ra::Geo(kBlocks, 20, kMain, kSpare, kPages); }
    bool LogHas(const std::string& text) const
    {
        for (const auto& l : host->EventLog())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(PocketMoryBench, ThisDevicesBlocksHaveNoPage126)
{
    SetLayout(*host, 0);
    testsupport::SchemeBench bench(*host);
    const auto r = bench.Init(kPocketMory);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text,
              "Samsung PocketMory needs blocks of 127 pages or more: its system-block page is page 126.");
}

TEST_F(PocketMoryBench, TwoPlanesChooseTheirContextCandidateByPairs)
{
    // One bank, two planes: the candidates are 20 and 22; 20 bad.
    SetLayout(*host, 0x00010000);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kPocketMory).failed());
    bench.SetFactoryBad(0, 20);
    ASSERT_FALSE(bench.PowerUp().failed());
    auto* s = static_cast<Scheme*>(bench.Scheme());
    EXPECT_EQ(bench.Translate(20)[0], 22u);
    const std::uint8_t* rec = s->Context(0, 0);
    EXPECT_EQ(Bytes(rec + 2008, rec + 2012), (Bytes{1, 0, 0xFF, 0xFF}));
    EXPECT_EQ(codes::Load32LE(rec + 140), 0u);
    EXPECT_EQ(codes::Load16LE(rec + 4), 14u);   // Start7 / 2
    EXPECT_EQ(codes::Load16LE(rec + 150), 1u);  // (1 + 1) / 2
}

TEST_F(PocketMoryBench, BlankImagePagesAreNotProgrammed)
{
    SetLayout(*host, 0);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0xF);
    bench.SetPatternImage(kBlocks);
    ASSERT_FALSE(bench.Init(kPocketMory).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    ImagePageInfo window = bench.WholeImage();
    std::uint8_t* page = window.beg_data_p + (std::size_t(1) * kPages + 5) * kPageBytes;
    std::memset(page, 0xFF, kPageBytes);
    BadBlockMgr::DATA_MODE_E mode{};
    std::uint8_t* data[4] = {};
    bench.Scheme()->PageDataGet(1, 5, mode, data, window);
    EXPECT_EQ(data[0], nullptr);
    page[100] = 0x00;
    bench.Scheme()->PageDataGet(1, 5, mode, data, window);
    EXPECT_EQ(data[0], page);
}

TEST_F(PocketMoryBench, SocketsThatCannotTakeTheLayout)
{
    struct Case {
        std::vector<u32> bad;
        const char* line;
    } cases[] = {
        {{32}, "System block is bad, 32 bad block in socket 4 \n"},
        {{4, 5}, "Not enough blocks in TOC on DUT4 \n"},
        {{12, 13, 14, 15}, "Not enough blocks in VFS reserved area on DUT4 \n"},
        {{6, 8}, "Not enough blocks in paired area on DUT4 \n"},
        {{2}, "Block 2 falls on bad block 2 on DUT4 \n"},
    };
    for (const Case& c : cases) {
        SetUp();
        SetLayout(*host, 0x33000000);
        testsupport::SchemeBench bench(*host, Geo());
        bench.SetActiveDuts(0x1);
        ASSERT_FALSE(bench.Init(kPocketMory).failed());
        for (u32 b : c.bad)
            bench.SetFactoryBad(0, b);
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_TRUE(LogHas(c.line)) << c.line;
        EXPECT_EQ(host->MisCompares().size(), 1u) << c.line;
    }
}

TEST_F(PocketMoryBench, LayoutsOutsideTheBankAreRefused)
{
    struct Case {
        u32 partition;
        Part part;
        u32 option1;
        const char* text;
    } cases[] = {
        {7, {28, 128, 2}, 0, "Partition End Address exceeds device size."},
        {7, {28, 40, 2}, 0x33000000, "PocketMory 7 does not lie inside its bank of 32 blocks."},
        {3, {6, 12, 4}, 0, "PocketMory 3 overlaps PocketMory 4."},
        {2, {4, 5, 2}, 0, "PocketMory 2 holds one block."},
        {6, {24, 27, 1}, 0, "PocketMory 6 is the reserved pool and holds no image blocks."},
        {7, {28, 30, 2}, 0x33000000, "PocketMory 7 End must be the last block of a bank (31)."},
    };
    for (const Case& c : cases) {
        SetUp();
        SetLayout(*host, c.option1);
        const std::string base = "PocketMory " + std::to_string(c.partition) + " ";
        host->SetValue(base + "Start", c.part.start);
        host->SetValue(base + "End", c.part.end);
        host->SetValue(base + "Length", c.part.length);
        testsupport::SchemeBench bench(*host, Geo());
        const auto r = bench.Init(kPocketMory);
        ASSERT_TRUE(r.failed()) << c.text;
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, c.text);
    }
}

}  // namespace
