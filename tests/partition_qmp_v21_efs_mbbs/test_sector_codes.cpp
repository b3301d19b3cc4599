// The spare-area codes of the boot-loader block map and of the on-flash
// bad-block table: known answers, and checks by decoders written here apart
// from the encoders.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "bbm/schemes/partition/BBMgr_MBBS_MPF_BCH4.h"
#include "bbm/schemes/partition/BBMgr_Skip_ECC_BL.h"
#include "bch_check.h"
#include "sm_check.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Hex(const std::uint8_t* p, size_t n)
{
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// ---- BCH parity of the table sectors --------------------------------------

std::string Bch(const Bytes& data, int ecclen = 8)
{
    // The buffer starts as 0xAA, so a byte the encoder leaves unwritten shows up in the result
    // instead of passing for a zero.
    std::vector<std::uint8_t> ecc(size_t(ecclen), 0xAA);
    BCH_4bits_m13(data.data(), ecc.data(), int(data.size()), ecclen);
    return Hex(ecc.data(), ecc.size());
}

TEST(TableSectorCode, KnownAnswers)
{
    // All-zero data must give all-zero parity, as in any linear code with no final inversion. The
    // single low bit in the last byte and the text at the front would expose a wrong bit or byte
    // order.
    Bytes zeros(512, 0), ones(512, 0xFF), last(512, 0), abc(512, 0);
    last[511] = 0x01;
    abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
    EXPECT_EQ(Bch(zeros), "00 00 00 00 00 00 00 00");
    EXPECT_EQ(Bch(ones), "E6 AB A8 AE 6F 98 90 00");
    EXPECT_EQ(Bch(last), "38 1A 10 BD A2 D8 F0 00");
    EXPECT_EQ(Bch(abc), "C0 9E 4F 41 EE D2 50 00");
}

TEST(TableSectorCode, WorksInTwoByteUnits)
{
    // The third byte makes no full pair and is ignored. A longer output is only padded with zeros,
    // as the length of 10 shows.
    EXPECT_EQ(Bch({0x12, 0x34, 0x56}), Bch({0x12, 0x34}));
    EXPECT_EQ(Bch(Bytes(512, 0xFF), 10), "E6 AB A8 AE 6F 98 90 00 00 00");
    // An odd output length keeps its last byte cleared.
    EXPECT_EQ(Bch(Bytes(512, 0xFF), 7), "E6 AB A8 AE 6F 98 00");
}

TEST(TableSectorCode, CodewordsHaveZeroSyndromes)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        Bytes data(512);
        for (auto& b : data)
            b = std::uint8_t(rng());
        std::uint8_t ecc[8];
        BCH_4bits_m13(data.data(), ecc, 512, 8);
        // Four errors over a field of 13-bit elements need 52 parity bits: six full bytes and the
        // high half of the seventh. The rest must be zero.
        EXPECT_EQ(ecc[6] & 0x0F, 0);
        EXPECT_EQ(ecc[7], 0);
        std::vector<int> cw = partition_tests::BchCodeword(data.data(), data.size(), ecc);
        // A code that corrects four errors has eight consecutive roots, so all of S1 to S8 must
        // vanish.
        for (int i = 1; i <= 8; ++i)
            EXPECT_EQ(partition_tests::BchSyndrome(cw, i), 0u) << "round " << round << " S" << i;
        // Up to four errors are seen by the syndromes.
        cw[size_t(rng() % cw.size())] ^= 1;
        bool seen = false;
        for (int i = 1; i <= 8; ++i)
            seen = seen || partition_tests::BchSyndrome(cw, i) != 0;
        EXPECT_TRUE(seen);
    }
}

// ---- SmartMedia code of the boot page -------------------------------------

std::string Sm(const Bytes& chunk)
{
    std::uint8_t e1, e2, e3;
    SmartMediaEcc21(chunk.data(), &e1, &e2, &e3);
    const std::uint8_t e[3] = {e1, e2, e3};
    return Hex(e, 3);
}

TEST(BootPageCode, KnownAnswers)
{
    // These set the very first and the very last bit of the chunk, the two ends of the address
    // range. The code is stored inverted, so even parity everywhere reads FF FF FF, and the two
    // lowest bits of the third byte stay 1.
    Bytes first(256, 0), last(256, 0);
    first[0] = 0x01;
    last[255] = 0x80;
    EXPECT_EQ(Sm(Bytes(256, 0x00)), "FF FF FF");
    EXPECT_EQ(Sm(Bytes(256, 0xFF)), "FF FF FF");
    EXPECT_EQ(Sm(first), "AA AA AB");
    EXPECT_EQ(Sm(last), "55 55 57");
}

TEST(BootPageCode, MatchesTheControllerAndLocatesASingleBitError)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        Bytes d(256);
        for (auto& b : d)
            b = std::uint8_t(rng());
        const auto ref = partition_tests::SmReference(d.data());
        std::uint8_t e1, e2, e3;
        SmartMediaEcc21(d.data(), &e1, &e2, &e3);
        ASSERT_EQ(Hex(&ref[0], 3), Sm(d));

        // A flipped bit: the differing line bits spell its byte index (the
        // odd-selector bits), the column bits its bit number.
        const int byte = int(rng() % 256), bit = int(rng() % 8);
        Bytes bad = d;
        bad[size_t(byte)] ^= std::uint8_t(1u << bit);
        std::uint8_t f1, f2, f3;
        SmartMediaEcc21(bad.data(), &f1, &f2, &f3);
        // XOR cancels the inversion and leaves only what the flipped bit changed. The shift drops
        // the two constant low bits of the third byte.
        const unsigned x1 = e1 ^ f1, x2 = e2 ^ f2, x3 = (e3 ^ f3) >> 2;
        int index = 0, number = 0;
        // The second code byte gives the low half of the index and the first the high half. For
        // bit 7 of byte 255 the differences are AA, AA and, after the shift, 2A: all odd positions
        // are set, which spells 255 and 7.
        for (int k = 0; k < 4; ++k) {
            index |= int((x2 >> (2 * k + 1)) & 1) << k;
            index |= int((x1 >> (2 * k + 1)) & 1) << (k + 4);
        }
        for (int k = 0; k < 3; ++k)
            number |= int((x3 >> (2 * k + 1)) & 1) << k;
        EXPECT_EQ(index, byte);
        EXPECT_EQ(number, bit);
    }
}

}  // namespace
