// Schemes that write sector codes into pages of their own: the block-0 byte
// map (BCH t = 8, GF(2^13)), the Avaya partition header (the same code,
// other bit order), the SNS regions (BCH t = 12, GF(2^14)), the HCC EFFS
// bad-block page and the Segger storage-layer Hamming code.
#include <cstring>

#include "bbm/codes/gf.h"
#include "bbm/schemes/skip_custom/BBMgr_Segger_StorageLayer.h"
#include "bbm/schemes/skip_custom/BBMgr_Skip_Avaya.h"
#include "bbm/schemes/skip_custom/BBMgr_Skip_HCC_EFFS.h"
#include "bbm/schemes/skip_custom/BBMgr_Skip_SNS.h"
#include "bbm/schemes/skip_custom/BBMgr_Skip_With_Block0_BBT.h"
#include "bch_check.h"
#include "skip_bench.h"
#include "event_log.h"

using testsupport::LoggedContaining;

using namespace skiptest;

namespace {

constexpr std::uint32_t kGf13 = 0x201B;
constexpr std::uint32_t kSnsPoly = 0x4443;

u32 Le32(const Bytes& b, std::size_t at)
{
    return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}

// ---- block-0 byte map -------------------------------------------------------

TEST(Block0BbtCode, ErasedChunksGiveTheKnownCodes)
{
    const Bytes ff(524, 0xFF);
    u8 code[13];
    BBMgr_Skip_With_Block0_BBT::CalcBCH8m3ECC(ff.data(), 524, code);
    EXPECT_EQ(Bytes(code, code + 13),
              (Bytes{0x9C, 0xD3, 0xA4, 0xF7, 0x6B, 0xB6, 0xCD, 0xC8, 0x80, 0x0E, 0xC8, 0xFA, 0x47}));
    BBMgr_Skip_With_Block0_BBT::CalcBCH8m3ECC(ff.data(), 512, code);
    EXPECT_EQ(Bytes(code, code + 13),
              (Bytes{0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}));
}

// The chunk layout of a rewritten page: 12 meta bytes, then per 512 data
// bytes a 13-byte code; chunk 0's code also covers the meta bytes.
void ExpectChunkCodes(const Bytes& page)
{
    for (int k = 0; k < 4; ++k) {
        const std::size_t from = k == 0 ? 0 : 525 * k + 12;
        const std::size_t len = k == 0 ? 524 : 512;
        EXPECT_TRUE(BchCodewordValid(13, kGf13, 8, &page[from], len, &page[525 * k + 524], 104, {true, true}))
            << "chunk " << k;
    }
}

// The data bytes of the chunks, in order.
Bytes Stream(const Bytes& page)
{
    Bytes s;
    for (int k = 0; k < 4; ++k)
        s.insert(s.end(), page.begin() + 12 + 525 * k, page.begin() + 12 + 525 * k + 512);
    return s;
}

TEST_F(SkipFixture, Block0BbtMapInTheFirstPageWithFreshCodes)
{
    Bench(30);
    bench->SetFactoryBad(0, 3);
    bench->SetFactoryBad(0, 7);
    Run(307);
    EXPECT_EQ(bench->Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(bench->Translate(1), (Phys{5, 5, 5, 5}));
    EXPECT_EQ(bench->Translate(2), (Phys{6, 6, 6, 6}));
    EXPECT_EQ(bench->Translate(3), (Phys{8, 7, 7, 7}));

    const Bytes page = DevPage(0, 0, 0);
    const Bytes image = bench->ImagePage(0, 0);
    const Bytes s = Stream(page);
    EXPECT_EQ(Slice(page, 0, 12), Slice(image, 0, 12));
    EXPECT_EQ(Slice(s, 0, 24), Slice(Stream(image), 0, 24));
    EXPECT_EQ(Le32(s, 24), 2u);
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_EQ(s[28 + b], (b == 3 || b == 7) ? 0xA5 : 0xFF) << b;
    EXPECT_EQ(Slice(s, 28 + 1024, 2048 - 28 - 1024), Slice(Stream(image), 28 + 1024, 2048 - 28 - 1024));
    ExpectChunkCodes(page);
    EXPECT_EQ(Slice(page, 2112, 64), Slice(image, 2112, 64));

    EXPECT_EQ(Le32(Stream(DevPage(1, 0, 0)), 24), 0u);
    EXPECT_EQ(DevPage(0, 0, 1), bench->ImagePage(0, 1));  // one table page on 1024 blocks
    EXPECT_EQ(DevPage(0, 5, 0), bench->ImagePage(1, 0));
    EXPECT_FALSE(bench->Device(0).Programmed(1, 0));
}

TEST_F(SkipFixture, Block0BbtMapOverTwoPagesOn2048Blocks)
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = 2048;
    Bench(4, g);
    bench->SetFactoryBad(2, 2047);
    bench->SetFactoryBad(2, 2019);
    Run(307);
    const Bytes p0 = Stream(DevPage(2, 0, 0));
    const Bytes p1 = Stream(DevPage(2, 0, 1));
    EXPECT_EQ(p0[28 + 2019], 0xA5);  // last map byte of page 0
    EXPECT_EQ(p1[27], 0xA5);         // block 2047
    EXPECT_EQ(p1[26], 0xFF);
    EXPECT_EQ(Slice(p1, 28, 100), Slice(Stream(bench->ImagePage(0, 1)), 28, 100));
    ExpectChunkCodes(DevPage(2, 0, 1));
    EXPECT_EQ(DevPage(2, 0, 2), bench->ImagePage(0, 2));
}

TEST_F(SkipFixture, Block0BbtRefusesASocketWithBlocks1To4AllBad)
{
    Bench(30);
    bench->SetFactoryBad(0x2, {1, 2, 3, 4});
    bench->SetFactoryBad(0x4, {1, 2, 3});
    ASSERT_FALSE(bench->Init(307).failed());
    ASSERT_FALSE(bench->PowerUp().failed());
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
}

// ---- Avaya header ---------------------------------------------------------------

class Avaya : public SkipFixture {
protected:
    // Nine contiguous partitions of 10 blocks, 8 of them data.
    void Partitions(u32 second_start = 10)
    {
        for (u32 n = 1; n <= 9; ++n) {
            const std::string base = "QMP Partition " + std::to_string(n);
            const u32 start = n == 2 ? second_start : 10 * (n - 1);
            host->SetValue(base + " Start", start);
            host->SetValue(base + " End", 10 * n - 1);
            host->SetValue(base + " Length", 8);
        }
    }
};

TEST_F(Avaya, HeaderPageGivesEachSocketsPartitionAddresses)
{
    Bench(30);
    Partitions();
    bench->SetFactoryBad(0, 5);
    Run(267);
    const u32 bs = 64 * 2048;

    const Bytes bad = DevPage(0, 0, 0);
    EXPECT_EQ(Le32(bad, 0), 0xB005F1ADu);
    EXPECT_EQ(Le32(bad, 4), 9u);
    EXPECT_EQ(Le32(bad, 8), 0u);
    EXPECT_EQ(Le32(bad, 12), 8 * bs);
    EXPECT_EQ(Le32(bad, 16), 11 * bs);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bad[20])), "boot1");
    EXPECT_EQ(Le32(bad, 36), 11 * bs);
    EXPECT_EQ(Le32(bad, 44), 10 * bs);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bad[8 + 28 * 8 + 12])), "AvayaFS");
    EXPECT_TRUE(std::all_of(bad.begin() + 260, bad.begin() + 428, [](u8 v) { return v == 0; }));
    EXPECT_TRUE(AllFF(bad, 428, 2048));

    const Bytes clean = DevPage(1, 0, 0);
    EXPECT_EQ(Le32(clean, 16), 10 * bs);
    EXPECT_EQ(Le32(clean, 36), 10 * bs);

    // Spare: FF, 85 19, then one 13-byte code per sector in 16-byte steps.
    EXPECT_EQ(Slice(bad, 2048, 3), (Bytes{0xFF, 0x85, 0x19}));
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(BchCodewordValid(13, kGf13, 8, &bad[512 * k], 512, &bad[2048 + 16 * k + 3], 104, {false, false}))
            << k;
    }
    EXPECT_NE(Slice(bad, 2048 + 19, 13), Bytes(13, 0x00));  // an all-ones sector has a nonzero code
    EXPECT_TRUE(AllFF(bad, 2048 + 64, bad.size()));
    EXPECT_EQ(DevPage(0, 0, 1), bench->ImagePage(0, 1));

    // The gaps between the partitions' data are not programmed.
    EXPECT_FALSE(host->BlockEnabled(1, 8));
    EXPECT_FALSE(host->BlockEnabled(1, 9));
    EXPECT_TRUE(host->BlockEnabled(1, 10));
    EXPECT_TRUE(host->BlockEnabled(1, 87));
    EXPECT_FALSE(host->BlockEnabled(1, 88));
    EXPECT_FALSE(host->BlockEnabled(1, 1023));
    EXPECT_TRUE(host->BlockEnabled(1, 0));
}

TEST_F(Avaya, PartitionsMustBeContiguous)
{
    Bench(30);
    Partitions(11);
    const auto r = bench->Init(267);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "BBMgr_Skip_Avaya::Initialize===> Partition table check failed!"));
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Partition 1 start 11 not contiguous with Parition 0 end 9\n"));
}

TEST(AvayaCode, LengthMustMatchTheCodeSize)
{
    const Bytes data(512, 0x5A);
    u8 code[20] = {};
    EXPECT_EQ(BBMgr_Skip_Avaya::bch_ecc(data.data(), 511, code, 13, 8), -1);
    EXPECT_EQ(Bytes(code, code + 13), Bytes(13, 0));
    EXPECT_EQ(BBMgr_Skip_Avaya::bch_ecc(data.data(), 512, code, 13, 8), 0);
    EXPECT_TRUE(BchCodewordValid(13, kGf13, 8, data.data(), 512, code, 104, {false, false}));
    // t = 12: 156 code bits in 20 bytes beside 512 message bytes.
    EXPECT_EQ(BBMgr_Skip_Avaya::bch_ecc(data.data(), 512, code, 20, 12), 0);
    EXPECT_TRUE(BchCodewordValid(13, kGf13, 12, data.data(), 512, code, 156, {false, false}));
}

// ---- SNS regions ----------------------------------------------------------------

class Sns : public SkipFixture {
protected:
    void Regions(u32 start, u32 size)
    {
        for (int i = 1; i <= 8; ++i) {
            host->SetValue("SNS Partition " + std::to_string(i) + " Start", i == 1 ? start : 0xFFFFFFFF);
            host->SetValue("SNS Partition " + std::to_string(i) + " Size", i == 1 ? size : 0);
        }
    }
    BBMgr_Skip_SNS& Scheme() { return *static_cast<BBMgr_Skip_SNS*>(bench->Scheme()); }
};

TEST(SnsCode, FieldPolynomialIsPrimitive)
{
    EXPECT_TRUE(codes::GaloisField(14, kSnsPoly).Primitive());
}

TEST_F(Sns, RegionsFromByteAddresses)
{
    Bench(30);
    Regions(0xFFFFFFFF, 0);
    ASSERT_FALSE(bench->Init(269).failed());
    struct Case {
        u32 start, size;
        BBMgr_Skip_SNS::SnUpdateInfo want;
    };
    const u32 none = 0xFFFFFFFF;
    for (const Case& c : {Case{0x21000, 16, {1, 1, 2, 2}}, Case{0x21000, 2048, {1, 1, 2, 3}},
                          Case{0x21000, 2049, {none, none, none, none}}, Case{0x20000 + 63 * 2048, 2048, {1, 2, 63, 0}},
                          Case{none, 16, {none, none, none, none}}}) {
        const auto r = Scheme().Region(c.start, c.size);
        EXPECT_EQ(std::vector<u32>({r.StartBlock, r.EndBlock, r.StartPage, r.EndPage}),
                  std::vector<u32>({c.want.StartBlock, c.want.EndBlock, c.want.StartPage, c.want.EndPage}))
            << std::hex << c.start << " " << c.size;
    }
}

TEST_F(Sns, NonBlankRegionPagesGetNewSpareCodes)
{
    Bench(30);
    Regions(0x21000, 2048);  // block 1, pages 2 and 3
    // Page 3 blank: passed through unchanged.
    std::memset(&host->Image()[(64 + 3) * std::size_t(bench->PageBytes())], 0xFF, bench->PageBytes());
    Run(269);

    const Bytes page = DevPage(0, 1, 2);
    const Bytes image = bench->ImagePage(1, 2);
    for (int u = 0; u < 2; ++u) {
        const std::size_t unit = 1056 * u;
        EXPECT_EQ(Slice(page, unit, 1024), Slice(image, unit, 1024));
        EXPECT_TRUE(AllFF(page, unit + 1024, unit + 1033));
        EXPECT_TRUE(AllFF(page, unit + 1054, unit + 1056));
        EXPECT_TRUE(BchCodewordValid(14, kSnsPoly, 12, &page[unit], 1033, &page[unit + 1033], 168, {true, true})) << u;
    }
    EXPECT_EQ(Slice(page, 2112, 64), Slice(image, 2112, 64));
    EXPECT_EQ(DevPage(3, 1, 2), page);
    EXPECT_EQ(DevPage(0, 1, 3), Bytes(bench->PageBytes(), 0xFF));
    EXPECT_EQ(DevPage(0, 1, 1), bench->ImagePage(1, 1));
    EXPECT_EQ(DevPage(0, 1, 4), bench->ImagePage(1, 4));
}

TEST_F(Sns, RegionSettingsAreMandatory)
{
    Bench(30);
    const auto r = bench->Init(269);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Missing parameter: SNS Partition 1 Start");
}

// ---- HCC EFFS -------------------------------------------------------------------

TEST(HccEffsCodes, KnownAnswers)
{
    Bytes area(2048, 0x00);
    area[0] = 0x01;
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(area.data(), 2048), 0x0000FFFFu);
    area[0] = 0x00;
    area[1] = 0x01;
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(area.data(), 2048), 0x0008FFF7u);
    const u8 zero = 0;
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CRC32Helper(&zero, 1), 0x01081100u);
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::CRC32Helper(&zero, 0), 1u);
}

TEST_F(SkipFixture, HccEffsBadBlockPageInTheLastPageOfBlock0)
{
    Bench(30);
    bench->SetFactoryBad(0, 0x123);
    bench->SetFactoryBad(0, 0x356);
    Run(166);
    const Bytes page = DevPage(0, 0, 63);
    EXPECT_EQ(Slice(page, 0, 4), (Bytes{0x42, 0x23, 0x1A, 0xBB}));
    EXPECT_EQ(Slice(page, 8, 6), (Bytes{0x02, 0x00, 0x23, 0x01, 0x56, 0x03}));
    EXPECT_TRUE(AllFF(page, 14, 2052));
    EXPECT_EQ(Le32(page, 4), BBMgr_Skip_HCC_EFFS::CRC32Helper(&page[8], 2040));
    EXPECT_EQ(Le32(page, 2052), BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(page.data(), 2048));
    EXPECT_EQ(Slice(page, 2056, 4), (Bytes{0x53, 0x74, 0x98, 0x78}));
    EXPECT_TRUE(AllFF(page, 2060, page.size()));

    const Bytes clean = DevPage(1, 0, 63);
    EXPECT_EQ(Slice(clean, 8, 2), (Bytes{0, 0}));
    EXPECT_TRUE(AllFF(clean, 10, 2048));
    EXPECT_EQ(DevPage(0, 0, 62), bench->ImagePage(0, 62));
}

// ---- Segger storage layer ------------------------------------------------------------

TEST(SeggerCode, KnownAnswers)
{
    Bytes sector(256, 0x00);
    u8 stored[3];
    EXPECT_EQ(BBMgr_Segger_StorageLayer::FS__ECC256_Calc(sector.data()) | 0x30000u, 0xFFFFFFu);
    sector.assign(256, 0xFF);
    BBMgr_Segger_StorageLayer::FS__ECC256_Store(stored, BBMgr_Segger_StorageLayer::FS__ECC256_Calc(sector.data()));
    EXPECT_EQ(Bytes(stored, stored + 3), (Bytes{0xFF, 0xFF, 0xFF}));
    sector.assign(256, 0x00);
    sector[0] = 0x01;
    EXPECT_EQ(BBMgr_Segger_StorageLayer::FS__ECC256_Calc(sector.data()), 0xA8AAA5u);
    BBMgr_Segger_StorageLayer::FS__ECC256_Store(stored, 0xA8AAA5u);
    EXPECT_EQ(Bytes(stored, stored + 3), (Bytes{0xAA, 0xA5, 0xAB}));
    sector[0] = 0x00;
    sector[255] = 0x80;
    EXPECT_EQ(BBMgr_Segger_StorageLayer::FS__ECC256_Calc(sector.data()), 0x54555Au);
}

// A single flipped bit is located by the difference of the two codes: the
// upper bit of each pair names one bit of the word index and position.
TEST(SeggerCode, LocatesASingleBitError)
{
    Bytes sector(256);
    for (int i = 0; i < 256; ++i)
        sector[i] = static_cast<u8>(i * 37 + 11);
    const u32 before = BBMgr_Segger_StorageLayer::FS__ECC256_Calc(sector.data());
    for (const auto& [n, b] : {std::pair<u32, u32>{37, 13}, {0, 31}, {63, 0}}) {
        Bytes bad = sector;
        bad[4 * n + (3 - b / 8)] ^= static_cast<u8>(1u << (b % 8));
        const u32 diff = before ^ BBMgr_Segger_StorageLayer::FS__ECC256_Calc(bad.data());
        u32 word = 0, pos = 0;
        for (int k = 0; k < 6; ++k)
            word |= ((diff >> (5 + 2 * k)) & 1) << k;
        pos = ((diff >> 19) & 1) | ((diff >> 21) & 1) << 1 | ((diff >> 23) & 1) << 2 | ((diff >> 1) & 1) << 3 |
              ((diff >> 3) & 1) << 4;
        EXPECT_EQ(word, n);
        EXPECT_EQ(pos, b);
        for (int pair : {0, 2, 4, 6, 8, 10, 12, 14, 18, 20, 22})
            EXPECT_EQ(((diff >> pair) ^ (diff >> (pair + 1))) & 1, 1u) << pair;
    }
}

TEST_F(SkipFixture, SeggerCodesInTheSpareOfBlock0Pages)
{
    Bench(30);
    Run(310);
    for (u32 pg : {0u, 17u}) {
        const Bytes page = DevPage(2, 0, pg);
        const Bytes image = bench->ImagePage(0, pg);
        EXPECT_EQ(Slice(page, 0, 2048), Slice(image, 0, 2048));
        u8 c[8][3];
        for (int i = 0; i < 8; ++i)
            BBMgr_Segger_StorageLayer::FS__ECC256_Store(c[i],
                                                        BBMgr_Segger_StorageLayer::FS__ECC256_Calc(&image[256 * i]));
        const u8* x = &image[2048];
        for (int g = 0; g < 4; ++g) {
            const u8* lo = c[2 * g + 1];  // sector at the lower offset
            const u8* hi = c[2 * g];
            const int at = 2048 + 8 + 16 * g;
            EXPECT_EQ(Slice(page, at, 8),
                      (Bytes{lo[1], lo[0], x[16 * g + 11], lo[2], hi[0], x[16 * g + 12], hi[2], hi[1]}))
                << "group " << g;
        }
        for (int i : {0, 7, 16, 23, 33, 64, 100})
            EXPECT_EQ(page[2048 + i], x[i]) << i;
    }
    EXPECT_EQ(DevPage(2, 1, 0), bench->ImagePage(1, 0));
    EXPECT_EQ(bench->Scheme()->QueryExpOnChipECCState(1), 15);
    EXPECT_EQ(bench->Scheme()->QueryExpOnChipECCState(0), 0);
}

TEST_F(SkipFixture, SeggerRefusesOtherPageSizes)
{
    testsupport::SchemeGeometry g;
    g.page_size = 4096;
    g.spare_sz = 224;
    Bench(2, g);
    const auto r = bench->Init(310);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Current only support 2048 bytes devices.");
}

}  // namespace
