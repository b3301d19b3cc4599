// The main-area sector codes of the XSR and PIA drivers: known answers, a
// bit-by-bit reference of each arrangement, and the relation between the
// two XSR codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bbm/schemes/gbbm2/xsr_ecc.h"
#include "gbbm2_bench.h"

using namespace g2t;

namespace {

// The output buffer has to be sized by the caller: three bytes for both XSR codes, four for the
// PIA code. Returning a vector lets the tests compare whole codes.
Bytes GenM(const Bytes& d, bool bus8)
{
    Bytes e(3);
    XsrEccGenM(d.data(), e.data(), bus8);
    return e;
}
Bytes Adi(const Bytes& d, bool bus8)
{
    Bytes e(3);
    AdiXsrEcc(d.data(), e.data(), bus8);
    return e;
}
Bytes Pia(const Bytes& d)
{
    Bytes e(4);
    PiaEcc4(d.data(), e.data());
    return e;
}

// Builds a 512-byte sector of the fill byte and then overwrites the listed positions. Positions
// are not range-checked and must lie in 0..511; if one is repeated, the last value stays.
Bytes Sector(std::initializer_list<std::pair<int, u8>> set, u8 fill = 0)
{
    Bytes d(512, fill);
    for (auto [at, v] : set)
        d[at] = v;
    return d;
}

TEST(XsrEcc, KnownAnswers)
{
    struct Case {
        Bytes sector;
        Bytes genm8, genm16, adi8, adi16, pia;
    };
    // The stored parities are inverted, so a zero sector gives all ones. A sector of FF gives the
    // same, because each parity covers an even number of set bits. The first and the last data bit
    // sit on opposite sides of each pair, which makes their XSR codes complements: A5 AA AA
    // against 5A 55 55.
    const Case cases[] = {
        {Sector({}),
         {0xFF, 0xFF, 0xFF},
         {0xFF, 0xFF, 0xFF},
         {0xFF, 0xFF, 0xFF},
         {0xFF, 0xFF, 0xFF},
         {0xFF, 0xFF, 0xFF, 0xF0}},
        {Sector({}, 0xFF),
         {0xFF, 0xFF, 0xFF},
         {0xFF, 0xFF, 0xFF},
         {0xFF, 0xFF, 0xFF},
         {0xFF, 0xFF, 0xFF},
         {0xFF, 0xFF, 0xFF, 0xF0}},
        {Sector({{0, 0x01}}),
         {0xA5, 0xAA, 0xAA},
         {0xA9, 0xAA, 0x6A},
         {0xAA, 0xAA, 0xAA},
         {0xAA, 0xAA, 0xAA},
         {0xAA, 0xAA, 0xAA, 0xA0}},
        {Sector({{1, 0x01}}),
         {0xA6, 0xAA, 0xAA},
         {0xA9, 0xAA, 0xAA},
         {0xAA, 0xAA, 0x9A},
         {0xAA, 0xAA, 0xA6},
         RefPia(Sector({{1, 0x01}}))},
        {Sector({{511, 0x80}}),
         {0x5A, 0x55, 0x55},
         {0x56, 0x55, 0x95},
         {0x55, 0x55, 0x55},
         {0x55, 0x55, 0x55},
         {0x55, 0x55, 0x55, 0xA0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GenM(c.sector, true), c.genm8);
        EXPECT_EQ(GenM(c.sector, false), c.genm16);
        EXPECT_EQ(Adi(c.sector, true), c.adi8);
        EXPECT_EQ(Adi(c.sector, false), c.adi16);
        EXPECT_EQ(Pia(c.sector), c.pia);
    }
    // The free function with the driver's signature.
    Bytes d = Sector({{0, 0x01}});
    // 128 words of 4 bytes make one sector. Copying them gives the function properly aligned
    // words, and its code buffer comes first in the argument list, unlike in the wrappers above.
    unsigned int words[128];
    std::memcpy(words, d.data(), 512);
    unsigned char e[3];
    ECC_GenM(e, words, BW_X08);
    EXPECT_EQ(Bytes(e, e + 3), (Bytes{0xA5, 0xAA, 0xAA}));
    ECC_GenM(e, words, 0);
    EXPECT_EQ(Bytes(e, e + 3), (Bytes{0xA9, 0xAA, 0x6A}));
}

TEST(XsrEcc, EveryArrangementMatchesItsTableBitByBit)
{
    // The fixed seed yields the same sectors on every run, so a mismatch can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        Bytes d(512);
        for (auto& b : d)
            b = static_cast<u8>(rng());
        const Bytes before = d;
        EXPECT_EQ(GenM(d, true), RefCode(d.data(), kGenM8));
        EXPECT_EQ(GenM(d, false), RefCode(d.data(), kGenM16));
        EXPECT_EQ(Adi(d, true), RefCode(d.data(), kAdi8));
        EXPECT_EQ(Adi(d, false), RefCode(d.data(), kAdi16));
        EXPECT_EQ(Pia(d), RefPia(d));
        EXPECT_EQ(d, before);  // the input is left as it was
    }
}

// Counts the bits in which the two codes differ, not the bits set in either. The length is taken
// from a, so b must be at least as long.
int Popcount(const Bytes& a, const Bytes& b)
{
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += __builtin_popcount(a[i] ^ b[i]);
    return n;
}

TEST(XsrEcc, OneFlippedBitChangesOneBitOfEveryPair)
{
    std::mt19937 rng(11);
    Bytes d(512);
    for (auto& b : d)
        b = static_cast<u8>(rng());
    for (int n = 0; n < 20; ++n) {
        Bytes f = d;
        f[rng() % 512] ^= static_cast<u8>(1u << (rng() % 8));
        // The 24 bits form 12 pairs, and a data bit belongs to exactly one parity of each pair.
        // One flipped bit therefore changes 12 code bits, whichever bit it is.
        EXPECT_EQ(Popcount(GenM(d, true), GenM(f, true)), 12);
        EXPECT_EQ(Popcount(GenM(d, false), GenM(f, false)), 12);
        EXPECT_EQ(Popcount(Adi(d, true), Adi(f, true)), 12);
        EXPECT_EQ(Popcount(Adi(d, false), Adi(f, false)), 12);
    }
}

// The ADI code is the GenM code of the sector with every 4-byte group
// reversed, rotated right by 4 bits within 24 bits.
TEST(XsrEcc, AdiCodeIsTheRotatedCodeOfTheReversedSector)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 4; ++round) {
        Bytes d(512);
        for (auto& b : d)
            b = static_cast<u8>(rng());
        Bytes r = d;
        for (int i = 0; i < 512; i += 4)
            std::reverse(r.begin() + i, r.begin() + i + 4);
        for (bool bus8 : {true, false}) {
            const Bytes g = GenM(r, bus8);
            u32 v = g[0] | (g[1] << 8) | (u32(g[2]) << 16);
            // The low four bits wrap round to bits 20..23, and the mask drops what the left shift
            // leaves above bit 23. For example A5 AA AA packs to AAAAA5, rotates to 5AAAAA and
            // unpacks to AA AA 5A.
            v = ((v >> 4) | (v << 20)) & 0xFFFFFF;
            EXPECT_EQ(Adi(d, bus8), (Bytes{u8(v), u8(v >> 8), u8(v >> 16)}));
        }
    }
}

}  // namespace
