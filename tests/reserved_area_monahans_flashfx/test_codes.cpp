// The sector codes of the reserved-area schemes: known answers and a
// bit-by-bit reference over random sectors.
#include <gtest/gtest.h>

#include <random>

#include "bbm/schemes/reserved_area/BBMgr_Datalight_v3.h"
#include "bbm/schemes/reserved_area/BBMgr_Datalight_v33.h"
#include "bbm/schemes/reserved_area/BBMgr_Lexmark_RBA.h"
#include "bbm/schemes/reserved_area/BBMgr_Monahans.h"
#include "reserved_bench.h"

using namespace reserved_tests;

namespace {

Bytes Sector(std::size_t n, u8 fill, std::initializer_list<std::pair<std::size_t, u8>> set = {})
{
    Bytes v(n, fill);
    for (auto [at, b] : set)
        v[at] = b;
    return v;
}

Bytes Mon6(const Bytes& d, u32 width)
{
    Bytes c(6);
    ECC_Monahans_6BYTE(d.data(), c.data(), width);
    return c;
}

TEST(MonahansCode, KnownAnswers)
{
    EXPECT_EQ(Mon6(Sector(512, 0), 1), Bytes(6, 0));
    EXPECT_EQ(Mon6(Sector(512, 0xFF), 1), Bytes(6, 0));
    EXPECT_EQ(Mon6(Sector(512, 0, {{0, 1}}), 1), (Bytes{0x55, 0x55, 0x15, 0, 0, 0}));
    EXPECT_EQ(Mon6(Sector(512, 0, {{0, 1}}), 2), (Bytes{0x45, 0x55, 0x15, 0x04, 0, 0}));
    EXPECT_EQ(Mon6(Sector(512, 0, {{1, 1}}), 1), (Bytes{0x45, 0x55, 0x15, 0x04, 0, 0}));
    EXPECT_EQ(Mon6(Sector(512, 0, {{511, 0x80}}), 1), (Bytes{0, 0, 0x80, 0xAA, 0xAA, 0x0A}));
}

TEST(MonahansCode, AtmelHalvesKnownAnswers)
{
    auto atmel = [](const Bytes& d) {
        Bytes c(6);
        ECC_Monahans_2_3BByte(d.data(), c.data());
        return c;
    };
    auto half = [](const Bytes& d) {
        Bytes c(3);
        Compute256(d.data(), c.data());
        return c;
    };
    EXPECT_EQ(half(Sector(256, 0)), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(half(Sector(256, 0xFF)), (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(half(Sector(256, 0, {{0, 1}})), (Bytes{0xAA, 0xAA, 0xAB}));
    EXPECT_EQ(atmel(Sector(512, 0)), Bytes(6, 0xFF));
    EXPECT_EQ(atmel(Sector(512, 0, {{0, 1}})), (Bytes{0xAA, 0xA9, 0xAB, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(atmel(Sector(512, 0, {{511, 0x80}})), (Bytes{0xFF, 0xFF, 0xFF, 0x55, 0x56, 0x57}));
}

TEST(HeaderCodes, KnownAnswers)
{
    for (u8 fill : {0x00, 0xFF}) {
        const Bytes d = Sector(512, fill);
        const u32 c = BBMgrDatalight_v3::DclEccGenerate(d.data(), 512);
        EXPECT_EQ(u8(c >> 14), 0xFF);
        EXPECT_EQ(u8(c >> 6), 0xFF);
        EXPECT_EQ(u8((c << 2) | 3), 0xFF);
        EXPECT_EQ(~NANDCalcSwEcc(d.data(), 512) & 0xFFFFFFu, 0xFFFFFFu);
    }
    // The BCM5892 tag area of a 2048-byte page codes as C2 C2.
    Bytes tag = Sector(512, 0xFF, {{1, 0x0F}, {2, 0x42}, {3, 0x64}, {4, 0xD9}, {5, 0x12}});
    const u32 c = ~NANDCalcSwEcc(tag.data(), 512);
    EXPECT_EQ(u8(c), 0xC2);
    EXPECT_EQ(u8((((c >> 8) & 0xFF) >> 4) | (((c >> 16) & 0x0F) << 4)), 0xC2);
}

TEST(LexmarkCode, KnownAnswers)
{
    struct Case {
        Bytes data;
        u32 code;
        u8 check;
    } cases[] = {
        {Sector(512, 0), 0, 0x68}, {Sector(512, 0xFF), 0, 0x96}, {Sector(512, 0, {{0, 1}}), 0x0FFF0000u, 0x7A}};
    for (const Case& c : cases) {
        u32 code = 1;
        u8 check = 0;
        GenerateECCandCRC_512(c.data.data(), &code, &check);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(check, c.check);
    }
}

// Every code against its definition, computed bit by bit, on random data.
TEST(SectorCodes, MatchTheirDefinitions)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        Bytes d(512);
        for (auto& b : d)
            b = u8(rng());
        for (u32 w : {1u, 2u})
            EXPECT_EQ(Mon6(d, w), RefMonahans6(d.data(), int(w)));

        Bytes half(3);
        Compute256(d.data(), half.data());
        Bytes want(3);
        u32 v = 0;
        for (int k = 0; k < 8; ++k)
            v |= (RefLp(d.data(), 256, k, 0) | RefLp(d.data(), 256, k, 1) << 1) << (k < 4 ? 8 + 2 * k : 2 * (k - 4));
        for (int k = 0; k < 3; ++k)
            v |= (RefCp(d.data(), 256, k, 0) | RefCp(d.data(), 256, k, 1) << 1) << (18 + 2 * k);
        v = ~v;
        EXPECT_EQ(half, (Bytes{u8(v), u8(v >> 8), u8((v >> 16) | 3)}));

        EXPECT_EQ(BBMgrDatalight_v3::DclEccGenerate(d.data(), 512), RefDcl(d.data(), 512));

        u32 sw = 0;
        for (int k = 0; k < 3; ++k) {
            sw |= RefCp(d.data(), 512, k, 1) << k;
            sw |= RefCp(d.data(), 512, k, 0) << (12 + k);
        }
        for (int j = 0; j < 9; ++j)
            sw |= RefLp(d.data(), 512, j, 1) << (3 + j) | RefLp(d.data(), 512, j, 0) << (15 + j);
        EXPECT_EQ(NANDCalcSwEcc(d.data(), 512), sw);

        u32 code = 0, lex = 0;
        u8 check = 0;
        GenerateECCandCRC_512(d.data(), &code, &check);
        for (int k = 0; k < 3; ++k)
            lex |= RefCp(d.data(), 512, k, 1) << k | RefCp(d.data(), 512, k, 0) << (16 + k);
        for (int k = 0; k < 9; ++k)
            lex |= RefLp(d.data(), 512, k, 1) << (3 + k) | RefLp(d.data(), 512, k, 0) << (19 + k);
        EXPECT_EQ(code, lex);
        EXPECT_EQ(check, u8(RefCrc16Mcrf(d.data(), 512)));
    }
}

// A single flipped data bit is located by the 6-byte code's syndrome: the
// value-1 half XOR the value-0 half gives the word, the stream and the bit.
TEST(MonahansCode, SyndromeLocatesASingleBitError)
{
    std::mt19937 rng(11);
    Bytes d(512);
    for (auto& b : d)
        b = u8(rng());
    const Bytes good = Mon6(d, 1);
    for (u32 byte : {0u, 77u, 300u, 511u})
        for (int bit = 0; bit < 8; ++bit) {
            Bytes e = d;
            e[byte] ^= u8(1u << bit);
            const Bytes bad = Mon6(e, 1);
            std::uint64_t s = 0;
            for (int i = 0; i < 6; ++i)
                s |= std::uint64_t(good[i] ^ bad[i]) << (8 * i);
            // Word w = byte / 2, word bit = bit + 8 (byte & 1); stream = word bit & 1,
            // stream bit = word bit / 2.  Address bits a = 1..11: CP over the stream
            // bit (a = 1..3), LP over the word index (a = 4..11).
            const u32 wbit = bit + 8 * (byte & 1);
            const u32 stream = wbit & 1, sbit = wbit >> 1, word = byte >> 1;
            for (int a = 1; a <= 11; ++a) {
                const u32 addr = a <= 3 ? (sbit >> (a - 1)) & 1 : (word >> (a - 4)) & 1;
                EXPECT_EQ((s >> (2 * (a - 1) + stream + 22 * addr)) & 1, 1u);
                EXPECT_EQ((s >> (2 * (a - 1) + stream + 22 * (1 - addr))) & 1, 0u);
                EXPECT_EQ((s >> (2 * (a - 1) + (1 - stream))) & 1, 0u);
            }
        }
}

}  // namespace
