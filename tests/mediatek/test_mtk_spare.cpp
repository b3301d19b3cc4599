// The MediaTek spare codes against known answers and the bit-by-bit
// reference.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/schemes/mediatek/mtk_spare.h"
#include "mtk_ref.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes V1(const Bytes& d)
{
    Bytes e(4, 0xAA);
    mtk::GetECCVal(d.data(), e.data());
    return e;
}
Bytes V2(const Bytes& d)
{
    Bytes e(3, 0xAA);
    mtk::make_ecc_256_ECC2(e.data(), d.data());
    return e;
}
Bytes V2s(const Bytes& d)
{
    Bytes e(2, 0xAA);
    mtk::make_ecc_8_ECC2(e.data(), d.data());
    return e;
}

TEST(MtkSpareCodes, KnownAnswers)
{
    Bytes z512(512, 0), f512(512, 0xFF), first(512, 0), last(512, 0);
    first[0] = 0x01;
    last[511] = 0x80;
    EXPECT_EQ(V1(z512), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(V1(f512), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(V1(first), (Bytes{0xFF, 0x0F, 0, 0}));
    EXPECT_EQ(V1(last), (Bytes{0, 0, 0xFF, 0x0F}));

    Bytes z256(256, 0), f256(256, 0xFF), one256(256, 0);
    one256[0] = 1;
    EXPECT_EQ(V2(z256), (Bytes{0x7F, 0xF7, 0xFF}));
    EXPECT_EQ(V2(f256), (Bytes{0x7F, 0xF7, 0xFF}));
    EXPECT_EQ(V2(one256), (Bytes{0x00, 0x07, 0xFF}));

    Bytes z8(8, 0), f8(8, 0xFF), one8(8, 0);
    one8[0] = 1;
    EXPECT_EQ(V2s(z8), (Bytes{0x7F, 0x7F}));
    EXPECT_EQ(V2s(f8), (Bytes{0x7F, 0x7F}));
    EXPECT_EQ(V2s(one8), (Bytes{0x00, 0x7F}));
}

TEST(MtkSpareCodes, RandomDataMatchesReference)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        Bytes d(512);
        for (auto& b : d)
            b = std::uint8_t(rng());
        EXPECT_EQ(V1(d), mtkref::EccV1(d.data()));
        Bytes h(d.begin(), d.begin() + 256);
        EXPECT_EQ(V2(h), mtkref::EccV2_256(h.data()));
        Bytes e(d.begin(), d.begin() + 8);
        EXPECT_EQ(V2s(e), mtkref::EccV2_8(e.data()));
    }
}

mtk::SpareLayout Large(int table_sectors, bool value)
{
    return mtk::SpareLayout{2048, 128, 128, true, table_sectors, value};
}

TEST(MtkSpareLayout, VersionOneDataPageChecksumCoversCodes)
{
    Bytes page(2176, 0xFF);
    mtk::SetSpareAreaValues(Large(4, true), page.data(), page.data() + 2048, false, 0);
    for (int i = 44; i < 60; ++i)
        EXPECT_EQ(page[2048 + i], 0) << i;
    EXPECT_EQ(page[2048 + 126], 0xC9);
    EXPECT_EQ(page[2048 + 127], 0xFF);
}

TEST(MtkSpareLayout, VersionOneTablePage)
{
    std::mt19937 rng(3);
    Bytes page(2176);
    for (auto& b : page)
        b = std::uint8_t(rng());
    const Bytes orig = page;
    mtk::SetSpareAreaValues(Large(2, true), page.data(), page.data() + 2048, true, 0x12345678);
    const std::uint8_t* sp = page.data() + 2048;
    EXPECT_EQ(mtkref::LE32(sp + 4), 0x12345678u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Bytes(sp + 8 + 16 * i, sp + 12 + 16 * i), mtkref::EccV1(page.data() + 512 * i));
    // Only two sectors are coded; the rest of the spare is the caller's.
    EXPECT_EQ(Bytes(sp + 40, sp + 128), Bytes(orig.begin() + 2088, orig.end()));

    Bytes page2 = orig;
    mtk::SetSpareAreaValues(Large(4, false), page2.data(), page2.data() + 2048, true, 7);
    EXPECT_EQ(Bytes(page2.begin() + 2052, page2.begin() + 2056), Bytes(orig.begin() + 2052, orig.begin() + 2056));
    EXPECT_EQ(Bytes(page2.begin() + 2048 + 56, page2.begin() + 2048 + 60), mtkref::EccV1(page2.data() + 1536));
}

TEST(MtkSpareLayout, VersionTwoTablePageCodesSpareBytes)
{
    std::mt19937 rng(5);
    Bytes page(2176);
    for (auto& b : page)
        b = std::uint8_t(rng());
    mtk::SetSpareAreaValues_Ver2(Large(4, true), page.data(), page.data() + 2048, true);
    const std::uint8_t* sp = page.data() + 2048;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* d = sp + 8 + 16 * i;
        EXPECT_EQ(Bytes(d, d + 3), mtkref::EccV2_256(page.data() + 512 * i));
        EXPECT_EQ(Bytes(d + 3, d + 6), mtkref::EccV2_256(page.data() + 512 * i + 256));
        EXPECT_EQ(Bytes(d + 6, d + 8), mtkref::EccV2_8(sp + 16 * i));
    }
}

}  // namespace
