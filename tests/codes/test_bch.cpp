#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bbm/schemes/reserved_area/Monahans_BCH.h"
#include "bbm/codes/bch.h"
#include "reference.h"

using namespace codes;

namespace {

using Bytes = std::vector<uint8_t>;
using ref::Hex;

std::vector<uint8_t> FromMask(uint64_t mask)
{
    return BchCode::GeneratorFromMask(mask);
}

// Coefficients from a '0'/'1' text, x^0 first.
std::vector<uint8_t> FromText(const std::string& s)
{
    std::vector<uint8_t> g;
    for (char c : s)
        g.push_back(uint8_t(c == '1'));
    return g;
}

// Coefficients from bytes holding x^(deg-1) .. x^0 most significant bit
// first, with the leading x^deg term added.
std::vector<uint8_t> FromHighFirstBytes(const Bytes& b, int deg)
{
    std::vector<uint8_t> g(size_t(deg) + 1, 0);
    g[size_t(deg)] = 1;
    for (int q = 0; q < deg; ++q)
        g[size_t(deg - 1 - q)] = (b[size_t(q / 8)] >> (7 - q % 8)) & 1;
    return g;
}

Bytes Encode(const BchCode& code, const Bytes& data, BitOrder in, size_t outBytes, ParityLayout layout = {})
{
    Bytes out(outBytes, 0xEE);
    EXPECT_TRUE(code.Encode(data.data(), data.size(), in, out.data(), out.size(), layout));
    return out;
}

// The codeword as the list of powers with coefficient 1, built from the
// message and the stored parity bytes (decoding the layout independently).
std::vector<long> Codeword(const Bytes& data, BitOrder in, const Bytes& parity, int r, bool highFirst,
                           BitOrder packBits, bool rightAligned)
{
    std::vector<long> powers;
    const long nbits = long(data.size()) * 8;
    for (long q = 0; q < nbits; ++q) {
        int byte = int(q / 8), k = int(q % 8);
        int bit = in == BitOrder::MsbFirst ? 7 - k : k;
        if ((data[size_t(byte)] >> bit) & 1)
            powers.push_back(r + nbits - 1 - q);
    }
    const long pad = long(parity.size()) * 8 - r;
    for (long q = 0; q < r; ++q) {
        long pos = (rightAligned ? pad : 0) + q;
        int bit = packBits == BitOrder::MsbFirst ? 7 - int(pos % 8) : int(pos % 8);
        if ((parity[size_t(pos / 8)] >> bit) & 1)
            powers.push_back(highFirst ? r - 1 - q : q);
    }
    return powers;
}

}  // namespace

// Narrow-sense generators against the generators that the targets' code
// tables hold.
TEST(BchGenerator, MatchesPublishedGenerators)
{
    struct Case {
        const char* name;
        int m;
        uint32_t poly;
        int t;
        std::vector<uint8_t> expect;
    };
    const std::vector<Case> cases = {
        {"GF13 0x201B t=2", 13, 0x201B, 2, FromText("110100101010100010101011001")},
        {"GF13 0x201B t=4", 13, 0x201B, 4, FromMask(0x14523043AB86ABull)},
        {"GF13 0x201B t=8", 13, 0x201B, 8, FromHighFirstBytes(Hex("15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23"), 104)},
        {"GF13 0x201B t=8 text", 13, 0x201B, 8,
         FromText("110001001101111100100011101000111000001011100001110010000011000011011110000001110010"
                  "100010011111101010001")},
        {"GF13 0x25AF t=4", 13, 0x25AF, 4, FromMask(0x1000061B19E2E9ull)},
        {"GF14 0x5803 t=4", 14, 0x5803, 4, FromMask(0x1B98B3A06375B75ull)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GaloisField gf(c.m, c.poly);
        ASSERT_TRUE(gf.Primitive());
        EXPECT_EQ(BchCode::NarrowSenseGenerator(gf, c.t), c.expect);
    }
    // The field polynomial is the first minimal polynomial, and the degree of
    // the t = 16 code over GF(2^15) is 240.
    EXPECT_EQ(BchCode::NarrowSenseGenerator(GaloisField(13, 0x2E91), 1), FromMask(0x2E91));
    EXPECT_EQ(BchCode(GaloisField(15, 0x8003), 16).ParityBits(), 240);
    EXPECT_EQ(BchCode(GaloisField(14, 0x402B), 18).ParityBits(), 252);
    EXPECT_FALSE(GaloisField(4, 0x1F).Primitive());  // x^4+x^3+x^2+x+1 has order 5
}

// Four-bit code over GF(2^13) on x^13+x^11+x^10+x^9+x^7+x^4+1, message most
// significant bit first, remainder highest coefficient first, in 8 bytes.
TEST(BchParity, FourBitSectorCodeKnownAnswers)
{
    BchCode code(GaloisField(13, 0x2E91), 4);
    ASSERT_EQ(code.ParityBits(), 52);
    Bytes zero(512, 0), ff(512, 0xFF), last(512, 0), abc(512, 0);
    last[511] = 0x01;
    abc[0] = 'a';
    abc[1] = 'b';
    abc[2] = 'c';
    EXPECT_EQ(Encode(code, zero, BitOrder::MsbFirst, 8), Hex("00 00 00 00 00 00 00 00"));
    EXPECT_EQ(Encode(code, ff, BitOrder::MsbFirst, 8), Hex("E6 AB A8 AE 6F 98 90 00"));
    EXPECT_EQ(Encode(code, last, BitOrder::MsbFirst, 8), Hex("38 1A 10 BD A2 D8 F0 00"));
    EXPECT_EQ(Encode(code, abc, BitOrder::MsbFirst, 8), Hex("C0 9E 4F 41 EE D2 50 00"));

    BchCode other(GaloisField(13, 0x201B), 4);
    EXPECT_EQ(Encode(other, ff, BitOrder::MsbFirst, 7), Hex("D7 EC 33 C6 69 53 80"));
}

TEST(BchParity, LayoutsAndPartialBytes)
{
    BchCode code(GaloisField(13, 0x201B), 4);
    Bytes data(521);
    std::mt19937 rng(5);
    for (auto& v : data)
        v = uint8_t(rng());
    // Right alignment puts the padding in front: the same bits shifted by 4.
    Bytes left = Encode(code, data, BitOrder::MsbFirst, 7);
    ParityLayout right;
    right.rightAligned = true;
    Bytes r = Encode(code, data, BitOrder::MsbFirst, 7, right);
    for (int i = 0; i < 7; ++i) {
        uint8_t expect = uint8_t((i ? (left[size_t(i - 1)] << 4) : 0) | (left[size_t(i)] >> 4));
        EXPECT_EQ(r[size_t(i)], expect) << i;
    }
    // Single bits and whole bytes feed the same register: eight zero bits
    // after the message equal one zero byte.
    BchCode::State s1, s2, sx;
    code.Update(s1, data.data(), data.size(), BitOrder::MsbFirst);
    code.UpdateBits(s1, 0, 4);
    code.UpdateBits(s1, 0, 4);
    Bytes padded = data;
    padded.push_back(0);
    code.Update(sx, padded.data(), padded.size(), BitOrder::MsbFirst);
    for (int p = 0; p < 52; ++p)
        EXPECT_EQ(code.Coefficient(s1, p), code.Coefficient(sx, p));
    // Piecewise feeding equals one call.
    code.Update(s2, data.data(), 100, BitOrder::LsbFirst);
    code.Update(s2, data.data() + 100, data.size() - 100, BitOrder::LsbFirst);
    Bytes whole = Encode(code, data, BitOrder::LsbFirst, 7);
    Bytes pieces(7);
    ASSERT_TRUE(code.Pack(s2, pieces.data(), 7, ParityLayout{}));
    EXPECT_EQ(pieces, whole);
    // Too small an output is refused and left alone.
    Bytes small(6, 0xAA);
    EXPECT_FALSE(code.Pack(s2, small.data(), small.size(), ParityLayout{}));
    EXPECT_EQ(small, Bytes(6, 0xAA));
}

// Codewords have zero syndromes at alpha^1 .. alpha^2t (reference field
// arithmetic), and a single flipped bit is located by the first syndrome.
TEST(BchParity, SyndromesOfCodewordsAndSingleErrors)
{
    struct Case {
        const char* name;
        int m;
        uint32_t poly;
        int t;
        size_t dataBytes;
        BitOrder in;
        bool highFirst;
        BitOrder bits;
        bool rightAligned;
        size_t parityBytes;
    };
    const std::vector<Case> cases = {
        {"t=8 GF13 msb", 13, 0x201B, 8, 512, BitOrder::MsbFirst, true, BitOrder::MsbFirst, false, 13},
        {"t=4 GF13 lsb", 13, 0x25AF, 4, 528, BitOrder::LsbFirst, true, BitOrder::LsbFirst, false, 8},
        {"t=4 GF14 right", 14, 0x5803, 4, 521, BitOrder::MsbFirst, true, BitOrder::MsbFirst, true, 7},
        {"t=18 GF14", 14, 0x402B, 18, 1024, BitOrder::LsbFirst, true, BitOrder::LsbFirst, false, 32},
        {"t=12 GF13", 13, 0x201B, 12, 518, BitOrder::MsbFirst, false, BitOrder::MsbFirst, false, 20},
    };
    std::mt19937 rng(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GaloisField gf(c.m, c.poly);
        BchCode code(gf, c.t);
        ref::Field f(c.m, c.poly);
        Bytes data(c.dataBytes);
        for (auto& v : data)
            v = uint8_t(rng());
        ParityLayout layout{c.highFirst, c.bits, c.rightAligned};
        Bytes parity = Encode(code, data, c.in, c.parityBytes, layout);
        std::vector<long> cw = Codeword(data, c.in, parity, code.ParityBits(), c.highFirst, c.bits, c.rightAligned);
        for (int i = 1; i <= 2 * c.t; ++i)
            EXPECT_EQ(ref::EvalBinary(f, cw, i), 0u) << "S" << i;

        long flipped = long(rng() % uint32_t(cw.back() + 1));
        std::vector<long> bad;
        bool removed = false;
        for (long p : cw) {
            if (p == flipped)
                removed = true;
            else
                bad.push_back(p);
        }
        if (!removed)
            bad.push_back(flipped);
        EXPECT_EQ(f.Log(ref::EvalBinary(f, bad, 1)), flipped);
    }
}

TEST(BchParity, LinearAndShortenedWithLeadingZeros)
{
    BchCode code(GaloisField(13, 0x201B), 8);
    std::mt19937 rng(2);
    Bytes a(512), b(512), x(512);
    for (size_t i = 0; i < 512; ++i) {
        a[i] = uint8_t(rng());
        b[i] = uint8_t(rng());
        x[i] = uint8_t(a[i] ^ b[i]);
    }
    Bytes pa = Encode(code, a, BitOrder::MsbFirst, 13), pb = Encode(code, b, BitOrder::MsbFirst, 13);
    Bytes px = Encode(code, x, BitOrder::MsbFirst, 13);
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(px[i], pa[i] ^ pb[i]);
    Bytes longer(100, 0);
    longer.insert(longer.end(), a.begin(), a.end());
    EXPECT_EQ(Encode(code, longer, BitOrder::MsbFirst, 13), pa);
}

TEST(BchParity, GivenGeneratorOutsideTheBchFamily)
{
    // (x + 1) times the four-bit generator: a 53-bit register over any
    // generator given by its coefficients.
    const uint64_t g4 = 0x14523043AB86ABull;
    const uint64_t g53 = g4 ^ (g4 << 1);
    EXPECT_EQ(g53, 0x3CF650C4FC8BFDull);
    BchCode code(BchCode::GeneratorFromMask(g53));
    EXPECT_EQ(code.ParityBits(), 53);
    Bytes msg = {0x80};
    // x^7 * x^53 mod g: compute by hand with a bitwise long division.
    uint64_t rem = 0;
    for (int i = 0; i < 8; ++i) {
        unsigned bit = (msg[0] >> (7 - i)) & 1;
        unsigned fb = unsigned((rem >> 52) & 1) ^ bit;
        rem = (rem << 1) & ((1ull << 53) - 1);
        if (fb)
            rem ^= g53 & ((1ull << 53) - 1);
    }
    Bytes out = Encode(code, msg, BitOrder::MsbFirst, 7);
    uint64_t packed = 0;
    for (int i = 0; i < 7; ++i)
        packed = (packed << 8) | out[size_t(i)];
    EXPECT_EQ(packed >> 3, rem);
}

TEST(BootRomBch, KnownAnswers)
{
    Bytes data(BCH::kDataBytes, 0), parity(BCH::kParityBytes, 0xEE);
    CalBootRomEcc(data.data(), parity.data());
    EXPECT_EQ(parity, Bytes(30, 0));

    data[2079] = 0x80;
    CalBootRomEcc(data.data(), parity.data());
    EXPECT_EQ(parity, Hex("82 EE 77 97 CF 6D C8 54 4C 7D 37 CF D4 0F 47 56 FC E6 FD 5F 88 D7 6F F6 DA C2 11 "
                          "FA 52 62"));
    Bytes low = parity;

    data[2079] = 0;
    data[0] = 0x01;
    CalBootRomEcc(data.data(), parity.data());
    EXPECT_EQ(parity, Hex("00 55 0B AE 78 36 A7 5C 39 F8 C5 A7 94 29 B7 FD 80 E0 1D 57 27 ED D6 AE 04 31 E1 "
                          "ED E9 F3"));
    Bytes high = parity;

    data[2079] = 0x80;
    CalBootRomEcc(data.data(), parity.data());
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(parity[size_t(i)], low[size_t(i)] ^ high[size_t(i)]);
}

TEST(BootRomBch, ClassArithmeticAndGenerator)
{
    static BCH bch;  // large tables: keep off the stack
    EXPECT_EQ(bch.multiply(BCH::kZero, 5), BCH::kZero);
    EXPECT_EQ(bch.multiply(32000, 1000), (32000 + 1000) % 0x7FFF);
    EXPECT_EQ(bch.add(7, 7), BCH::kZero);
    EXPECT_EQ(bch.add(0, BCH::kZero), 0);
    EXPECT_EQ(BCH::exp2IntConversionTable[15], 0x0003);  // alpha^15 = alpha + 1
    // The class's generator equals the narrow-sense t = 16 generator.
    std::vector<uint8_t> g(241);
    for (int i = 0; i <= 240; ++i)
        g[size_t(i)] = uint8_t(bch.generator(i));
    EXPECT_EQ(g, BchCode::NarrowSenseGenerator(GaloisField(15, 0x8003), 16));
    EXPECT_EQ(g[0], 1);
    EXPECT_EQ(g[240], 1);

    // encode() and the fast path agree on a random page.
    std::mt19937 rng(4);
    Bytes data(BCH::kDataBytes), parity(BCH::kParityBytes);
    for (auto& v : data)
        v = uint8_t(rng());
    CalBootRomEcc(data.data(), parity.data());
    static int m[BCH::kCodeBits], r[BCH::kParityBits];
    for (int j = 0; j < BCH::kDataBytes; ++j)
        for (int k = 0; k < 8; ++k)
            m[BCH::kCodeBits - 1 - 8 * j - k] = (data[size_t(j)] >> k) & 1;
    bch.encode(m, r);
    for (int j = 0; j < 30; ++j) {
        int v = 0;
        for (int k = 0; k < 8; ++k)
            v |= r[8 * j + 7 - k] << k;
        EXPECT_EQ(parity[size_t(j)], v) << j;
    }

    // Boot-ROM codewords have zero syndromes at alpha^1 .. alpha^32.
    ref::Field f(15, 0x8003);
    std::vector<long> cw;
    for (int p = 0; p < BCH::kCodeBits; ++p) {
        if (p >= 240 ? m[p] : r[p])
            cw.push_back(p);
    }
    for (int i = 1; i <= 32; i += 3)
        EXPECT_EQ(ref::EvalBinary(f, cw, i), 0u) << "S" << i;
}

namespace {

// Straightforward reference: the remainder register one message bit at a
// time, coefficients indexed by power.
struct BitwiseDivision {
    std::vector<uint8_t> g, reg;  // reg[p]: coefficient of x^p
    explicit BitwiseDivision(const std::vector<uint8_t>& gen) : g(gen), reg(gen.size() - 1, 0) {}
    void Bit(unsigned b)
    {
        const size_t r = reg.size();
        const unsigned f = reg[r - 1] ^ b;
        for (size_t p = r - 1; p > 0; --p)
            reg[p] = uint8_t(reg[p - 1] ^ (f & g[p]));
        reg[0] = uint8_t(f & g[0]);
    }
    void Bytes(const uint8_t* d, size_t n, BitOrder order)
    {
        for (size_t i = 0; i < n; ++i)
            for (int k = 0; k < 8; ++k)
                Bit((d[i] >> (order == BitOrder::MsbFirst ? 7 - k : k)) & 1u);
    }
};

}  // namespace

// The table-driven register against bit-by-bit division, for generators of
// every register size up to the largest, fed in pieces of random length in
// both bit orders and mixed with single bits.
TEST(BchParity, MatchesBitwiseDivision)
{
    std::mt19937 rng(23);
    const int degrees[] = {1,   5,   8,   13,  31,  32,  33,  52,  63,  64,  65, 104,
                           127, 128, 129, 156, 192, 240, 252, 320, 448, 577, 640};
    for (int r : degrees) {
        std::vector<uint8_t> gen(size_t(r) + 1);
        for (auto& c : gen)
            c = uint8_t(rng() & 1);
        gen[0] = gen[size_t(r)] = 1;
        const BchCode code(gen);
        ASSERT_EQ(code.ParityBits(), r);
        for (int trial = 0; trial < 6; ++trial) {
            const BitOrder order = trial % 2 ? BitOrder::LsbFirst : BitOrder::MsbFirst;
            BchCode::State s;
            BitwiseDivision ref(gen);
            for (int piece = 0; piece < 3; ++piece) {
                Bytes d(rng() % 90);
                for (auto& v : d)
                    v = uint8_t(rng());
                code.Update(s, d.data(), d.size(), order);
                ref.Bytes(d.data(), d.size(), order);
                const int bits = int(rng() % 12);
                const uint32_t value = uint32_t(rng());
                code.UpdateBits(s, value, bits);
                for (int k = bits - 1; k >= 0; --k)
                    ref.Bit((value >> k) & 1u);
            }
            for (int p = 0; p < r; ++p)
                ASSERT_EQ(code.Coefficient(s, p), ref.reg[size_t(p)]) << "r=" << r << " x^" << p;
        }
    }
}
