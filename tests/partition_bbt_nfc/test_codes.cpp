// The controller codes of the table pages: known answers, and for the
// Reed-Solomon sector code a syndrome check by an independent field
// reference.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bbm/schemes/partition_bbt/imx_nfc_ecc.h"
#include "bbm/codes/soft_hamming.h"
#include "tests/codes/reference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The encoder works on bare pointers, so the caller passes a whole 528-byte sector; returning a
// vector lets the nine check bytes compare directly with a literal.
Bytes Ecc9(const Bytes& sector)
{
    Bytes ecc(9);
    imxnfc::SectorEcc(sector.data(), ecc.data());
    return ecc;
}

// The listed bytes land from offset 512 and the rest stays 0xFF. The copy has no bounds check, so
// a list may hold at most 16 bytes.
Bytes ErasedSector(std::initializer_list<std::uint8_t> spare)
{
    Bytes s(528, 0xFF);
    std::copy(spare.begin(), spare.end(), s.begin() + 512);
    return s;
}

TEST(ImxNfcSectorEcc, KnownAnswers)
{
    // Seven spare bytes fill 512..518, the last bytes the code covers; the check bytes follow from
    // 519.
    EXPECT_EQ(Ecc9(ErasedSector({0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF})),
              (Bytes{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    EXPECT_EQ(Ecc9(ErasedSector({0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF})),
              (Bytes{0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}));
    // An erased sector inverts to an all-zero message, whose parity is zero, and inverting that
    // back gives 0xFF. Erased pages therefore already carry a matching code.
    EXPECT_EQ(Ecc9(ErasedSector({})), Bytes(9, 0xFF));
}

TEST(ImxNfcSectorEcc, IgnoresByte519AndTheCheckBytes)
{
    Bytes s = ErasedSector({0x42, 0x62, 0x74, 0x30, 0x01});
    // A changed byte in the main area keeps the reference from resting on spare data alone.
    s[3] = 0x12;
    const Bytes ref = Ecc9(s);
    s[519] = 0x3F;  // top two bits changed
    EXPECT_EQ(Ecc9(s), ref);
    // 519 truncates to 0x07, so this also clears bits 3 to 5 of that byte, which fall where the
    // message has its zero padding.
    for (int i = 519; i < 528; ++i)
        s[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(Ecc9(s), ref);
}

// The codeword, rebuilt symbol by symbol apart from the encoder's packing
// code, has alpha^1 .. alpha^8 as roots.
std::vector<unsigned> Codeword(const Bytes& sector, const Bytes& ecc)
{
    // 520 message bytes inverted (six zero bits in byte 519), then the 9
    // inverted check bytes: one LSB-first stream of 462 + 8 symbols.
    std::vector<int> bits;
    for (int i = 0; i < 519; ++i)
        for (int b = 0; b < 8; ++b)
            bits.push_back(((~sector[i]) >> b) & 1);
    // 519 bytes give 4152 bits; six more make 4158, exactly 462 symbols of 9 bits. Without them
    // the last symbol would read past the vector.
    for (int b = 0; b < 6; ++b)
        bits.push_back(0);
    std::vector<int> pbits;
    for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 8; ++b)
            pbits.push_back(((~ecc[i]) >> b) & 1);
    std::vector<unsigned> sym;
    for (std::size_t k = 0; k < 462; ++k) {
        unsigned v = 0;
        for (int b = 0; b < 9; ++b)
            v |= unsigned(bits[9 * k + b]) << b;
        sym.push_back(v);
    }
    // The check bytes start on a fresh symbol: 72 bits make 8 symbols.
    for (std::size_t k = 0; k < 8; ++k) {
        unsigned v = 0;
        for (int b = 0; b < 9; ++b)
            v |= unsigned(pbits[9 * k + b]) << b;
        sym.push_back(v);
    }
    return sym;  // highest power first
}

TEST(ImxNfcSectorEcc, CodewordsHaveTheGeneratorRoots)
{
    ref::Field f(9, 0x211);
    for (int seed : {1, 7, 99}) {
        Bytes s(528);
        // Bytes 519..527 get pattern data too, but Codeword takes the check bytes from its second
        // argument, so they play no part.
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<std::uint8_t>((i * 131u + seed * 17u) ^ (i >> 3));
        const auto cw = Codeword(s, Ecc9(s));
        for (int r = 1; r <= 8; ++r) {
            unsigned acc = 0;  // Horner, highest power first
            const unsigned x = f.Alpha(r);
            // Addition in this field is XOR, so each step multiplies by the root and adds the next
            // symbol; a codeword ends at zero.
            for (unsigned c : cw)
                acc = f.Mul(acc, x) ^ c;
            EXPECT_EQ(acc, 0u) << "root alpha^" << r << " seed " << seed;
        }
    }
}

// One block with the bytes expected from each of the three code variants, in the order they are
// stored.
struct HammingCase {
    const char* name;
    Bytes block;
    std::array<std::uint8_t, 3> imx, xil, mpc;
};

Bytes Fill(std::uint8_t v)
{
    return Bytes(512, v);
}
Bytes Counting()
{
    Bytes b(512);
    for (int i = 0; i < 512; ++i)
        b[i] = static_cast<std::uint8_t>(i);
    return b;
}
// Takes the block by value, so the caller's copy is unchanged; `at` must be below 512.
Bytes WithByte(Bytes b, int at, std::uint8_t v)
{
    b[at] = v;
    return b;
}

TEST(SoftHamming, KnownAnswers)
{
    // The first three blocks have even parity in every group, so they share the erased code. The
    // last row alone separates i.MX from MPC8313. Its Xilinx bytes differ from 0xFF by 0x007FF8:
    // the low 12 bits, 0xFF8, are 511 * 8 + 0, the position of the changed bit.
    const HammingCase cases[] = {
        {"all FF", Fill(0xFF), {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
        {"all 00", Fill(0x00), {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
        {"counting", Counting(), {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
        {"byte 0 = 01", WithByte(Fill(0), 0, 0x01), {0xAA, 0xAA, 0xAA}, {0xFF, 0x0F, 0x00}, {0xAA, 0xAA, 0xAA}},
        {"last = FE", WithByte(Fill(0xFF), 511, 0xFE), {0x55, 0x55, 0x6A}, {0x07, 0x80, 0xFF}, {0x55, 0x55, 0xA9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t v = softecc::make_ecc_512byte(c.block.data());
        EXPECT_EQ(v >> 24, 0u);
        EXPECT_EQ((std::array<std::uint8_t, 3>{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)}), c.imx);
        std::array<std::uint8_t, 3> e{};
        softecc::Compute512_Xil(c.block.data(), e.data(), 0);
        EXPECT_EQ(e, c.xil);
        softecc::Compute512_MPC8313(c.block.data(), e.data(), 0);
        EXPECT_EQ(e, c.mpc);
    }
}

TEST(SoftHamming, ThreeByteCode)
{
    // 0x1AA for 'B', 'b', 't' is the value the i.MX27 end-to-end test finds on the page as 0xAA,
    // 0x01.
    const std::uint8_t bbt[3] = {'B', 'b', 't'}, one[3] = {'1', 't', 'b'};
    const std::uint8_t ff[3] = {0xFF, 0xFF, 0xFF}, zero[3] = {0, 0, 0};
    EXPECT_EQ(softecc::make_ecc_3byte(bbt), 0x1AAu);
    EXPECT_EQ(softecc::make_ecc_3byte(one), 0x30Cu);
    EXPECT_EQ(softecc::make_ecc_3byte(ff), 0x3FFu);
    EXPECT_EQ(softecc::make_ecc_3byte(zero), 0x3FFu);
}

TEST(SoftHamming, SingleBitFlipLocatesTheBit)
{
    // Flipping data bit (byte i, bit b) changes, in the i.MX code, exactly
    // one bit of every (LPk', LPk) and (CPj', CPj) pair, and which one
    // spells out i and b.
    Bytes base = Counting();
    // The codes are linear, so the XOR with these reference values depends only on which bit was
    // flipped, not on the data.
    const std::uint32_t v0 = softecc::make_ecc_512byte(base.data());
    std::array<std::uint8_t, 3> x0{};
    softecc::Compute512_Xil(base.data(), x0.data(), 0);
    for (int i : {0, 1, 77, 300, 511})
        for (int b : {0, 3, 7}) {
            Bytes d = base;
            d[i] ^= static_cast<std::uint8_t>(1u << b);
            const std::uint32_t diff = v0 ^ softecc::make_ecc_512byte(d.data());
            int found_i = 0, found_b = 0;
            // The low 16 bits hold the pairs for bits 1 to 8 of the byte index, and 2 means the
            // index bit is set. For byte 77 the pairs k = 2, 3 and 6 read 2, giving 4 + 8 + 64 =
            // 76.
            for (int k = 1; k <= 8; ++k) {
                const unsigned pair = (diff >> (2 * (k - 1))) & 3;
                ASSERT_TRUE(pair == 1 || pair == 2);
                found_i |= (pair == 2) << k;
            }
            // Bit 0 of the byte index sits apart, in the top pair; for byte 77 it adds the missing
            // 1.
            const unsigned p0 = (diff >> 22) & 3;
            ASSERT_TRUE(p0 == 1 || p0 == 2);
            found_i |= (p0 == 2);
            // Bits 16 to 21 spell the bit number: for b = 3, pairs 0 and 1 read 2 and pair 2 reads
            // 1.
            for (int j = 0; j < 3; ++j) {
                const unsigned pair = (diff >> (16 + 2 * j)) & 3;
                ASSERT_TRUE(pair == 1 || pair == 2);
                found_b |= (pair == 2) << j;
            }
            EXPECT_EQ(found_i, i);
            EXPECT_EQ(found_b, b);
            // Xilinx: bits k and k + 12 are the two halves of a pair.
            std::array<std::uint8_t, 3> x{};
            softecc::Compute512_Xil(d.data(), x.data(), 0);
            const std::uint32_t xd = (x[0] ^ x0[0]) | ((x[1] ^ x0[1]) << 8) | ((x[2] ^ x0[2]) << 16);
            // A flipped bit lies in just one half of each pair, so the two bits must differ: byte
            // 0, bit 0 gives 0xFFF000.
            for (int k = 0; k < 12; ++k)
                EXPECT_EQ(((xd >> k) ^ (xd >> (k + 12))) & 1, 1u) << k;
        }
}

}  // namespace
