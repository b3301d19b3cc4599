#include <gtest/gtest.h>

#include <array>
#include <random>
#include <utility>
#include <vector>

#include "bbm/codes/hamming.h"
#include "bbm/codes/spare_ecc.h"

namespace {

using Code = std::array<unsigned, 3>;

Code Gen3(const std::vector<uint8_t>& s, bool invert)
{
    EccGen3(s.data(), invert);
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}
Code GenS(std::vector<uint8_t> s)
{
    unsigned char out[3];
    EccGen_S(s.data(), out);
    return {out[0], out[1], out[2]};
}
Code Make512(std::vector<uint8_t> s)
{
    make_ecc_512(s.data());
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

std::vector<uint8_t> Sector(std::initializer_list<std::pair<int, uint8_t>> bytes, uint8_t fill = 0)
{
    std::vector<uint8_t> s(512, fill);
    for (auto& b : bytes)
        s[size_t(b.first)] = b.second;
    return s;
}

// Reference: each stored bit as the parity of its group of data bits,
// straight from the table of the 3-byte layout.
Code Reference(const std::vector<uint8_t>& s)
{
    auto group = [&](auto in) {
        unsigned p = 0;
        for (int i = 0; i < 512; ++i)
            for (int b = 0; b < 8; ++b)
                if (in(i, b))
                    p ^= (s[size_t(i)] >> b) & 1u;
        return p;
    };
    Code c = {0, 0, 0};
    for (int j = 0; j < 9; ++j) {
        unsigned e = group([j](int i, int) { return !((i >> j) & 1); });
        unsigned o = group([j](int i, int) { return ((i >> j) & 1) != 0; });
        int byte = j < 8 ? j / 4 : 2;
        int shift = j < 8 ? 2 * (j % 4) : 0;
        c[size_t(byte)] |= (e | (o << 1)) << shift;
    }
    const uint8_t cpMask[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (int k = 0; k < 6; ++k) {
        unsigned p = group([&](int, int b) { return ((cpMask[k] >> b) & 1) != 0; });
        c[2] |= p << (2 + k);
    }
    return c;
}

}  // namespace

TEST(SpareEcc, KnownAnswers)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> sector;
        Code gen3, gen3inv, genS, make512;
    };
    const std::vector<Case> cases = {
        {"zero", Sector({}), {0, 0, 0}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
        {"erased", Sector({}, 0xFF), {0, 0, 0}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
        {"byte0=01",
         Sector({{0, 0x01}}),
         {0x55, 0x55, 0x55},
         {0xAA, 0xAA, 0xAA},
         {0xAA, 0xAA, 0xAA},
         {0x5A, 0x55, 0x55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Gen3(c.sector, false), c.gen3);
        EXPECT_EQ(Gen3(c.sector, true), c.gen3inv);
        EXPECT_EQ(GenS(c.sector), c.genS);
        EXPECT_EQ(Make512(c.sector), c.make512);
    }
    EXPECT_EQ(Gen3(Sector({{1, 0x80}}), false), (Code{0x56, 0x55, 0xA9}));
    EXPECT_EQ(Gen3(Sector({{256, 0x01}}), false), (Code{0x55, 0x55, 0x56}));
}

TEST(SpareEcc, MatchesBitwiseReferenceAndIsLinear)
{
    std::mt19937 rng(7);
    for (int n = 0; n < 20; ++n) {
        std::vector<uint8_t> a(512), b(512), x(512);
        for (int i = 0; i < 512; ++i) {
            a[size_t(i)] = uint8_t(rng());
            b[size_t(i)] = uint8_t(rng());
            x[size_t(i)] = uint8_t(a[size_t(i)] ^ b[size_t(i)]);
        }
        Code ca = Gen3(a, false), cb = Gen3(b, false);
        ASSERT_EQ(ca, Reference(a));
        EXPECT_EQ(Gen3(x, false), (Code{ca[0] ^ cb[0], ca[1] ^ cb[1], ca[2] ^ cb[2]}));
    }
}

// A one-bit error is located from the difference of the stored and the
// recomputed code: every pair differs in exactly one bit, the odd-selector
// bits spell the byte address and the bit number.
TEST(SpareEcc, SingleBitErrorIsLocated)
{
    std::mt19937 rng(11);
    std::vector<uint8_t> s(512);
    for (auto& v : s)
        v = uint8_t(rng());
    const Code stored = Gen3(s, false);
    for (int trial = 0; trial < 200; ++trial) {
        int addr = int(rng() % 512), bit = int(rng() % 8);
        std::vector<uint8_t> bad = s;
        bad[size_t(addr)] ^= uint8_t(1u << bit);
        Code now = Gen3(bad, false);
        uint32_t diff = (stored[0] ^ now[0]) | ((stored[1] ^ now[1]) << 8) | ((stored[2] ^ now[2]) << 16);
        // diff bits 0..17: line pairs of address bits 0..7 then 8; 18..23: columns
        uint32_t lines = (diff & 0xFFFF) | ((diff >> 16) & 0x3) << 16;
        int foundAddr = 0;
        for (int j = 0; j < 9; ++j) {
            unsigned pair = (lines >> (2 * j)) & 3u;
            ASSERT_TRUE(pair == 1 || pair == 2) << "address bit " << j;
            if (pair == 2)
                foundAddr |= 1 << j;
        }
        int foundBit = 0;
        for (int k = 0; k < 3; ++k) {
            unsigned pair = (diff >> (18 + 2 * k)) & 3u;
            ASSERT_TRUE(pair == 1 || pair == 2) << "column bit " << k;
            if (pair == 2)
                foundBit |= 1 << k;
        }
        EXPECT_EQ(foundAddr, addr);
        EXPECT_EQ(foundBit, bit);
    }
}

// The core for blocks of other sizes (3-byte spare fields, 256-byte sectors):
// every parity against a direct count.
TEST(LineColumnParityCore, AllParitiesForAnyBlockSize)
{
    std::mt19937 rng(3);
    for (size_t n : {size_t(1), size_t(3), size_t(256), size_t(512), size_t(777)}) {
        std::vector<uint8_t> d(n);
        for (auto& v : d)
            v = uint8_t(rng());
        codes::LineColumnParity p = codes::ComputeLineColumnParity(d.data(), n);
        for (int j = 0; j < 10; ++j) {
            for (int sel = 0; sel < 2; ++sel) {
                unsigned ref = 0;
                for (size_t i = 0; i < n; ++i)
                    if (int((i >> j) & 1) == sel)
                        ref ^= codes::ByteParity(d[i]);
                EXPECT_EQ(p.Line(j, sel), ref) << "n=" << n << " j=" << j << " sel=" << sel;
            }
        }
        for (int k = 0; k < 3; ++k) {
            for (int sel = 0; sel < 2; ++sel) {
                unsigned ref = 0;
                for (size_t i = 0; i < n; ++i)
                    for (int b = 0; b < 8; ++b)
                        if (((b >> k) & 1) == sel)
                            ref ^= (d[i] >> b) & 1u;
                EXPECT_EQ(p.Column(k, sel), ref) << "n=" << n << " k=" << k;
            }
        }
    }
}

// A layout given as data: the 24 bits of a controller whose code keeps the
// selector-0 parities in the low twelve bits and is complemented when the
// block has even parity.
TEST(LineColumnParityCore, TableDrivenLayout)
{
    using codes::ParityBit;
    std::vector<ParityBit> layout;
    for (int sel = 0; sel < 2; ++sel) {
        for (uint8_t k = 0; k < 3; ++k)
            layout.push_back({ParityBit::kColumn, k, uint8_t(sel)});
        for (uint8_t j = 0; j < 9; ++j)
            layout.push_back({ParityBit::kLine, j, uint8_t(sel)});
    }
    auto code = [&](const std::vector<uint8_t>& s) {
        codes::LineColumnParity p = codes::ComputeLineColumnParity(s.data(), s.size());
        uint32_t v = codes::PackParities(p, layout.data(), 24);
        if (!p.total)
            v = ~v & 0xFFFFFFu;
        return Code{v & 0xFF, (v >> 8) & 0xFF, v >> 16};
    };
    std::vector<uint8_t> ramp(512);
    for (int i = 0; i < 512; ++i)
        ramp[size_t(i)] = uint8_t(i);
    std::vector<uint8_t> tail(512, 0xFF);
    tail[511] = 0xFE;
    EXPECT_EQ(code(Sector({})), (Code{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(code(ramp), (Code{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(code(Sector({{0, 0x01}})), (Code{0xFF, 0x0F, 0x00}));
    EXPECT_EQ(code(tail), (Code{0x07, 0x80, 0xFF}));
    // The framework's own layout, complemented, on the same sectors.
    EXPECT_EQ(Gen3(tail, true), (Code{0x55, 0x55, 0xA9}));
    EXPECT_EQ(Gen3(ramp, true), (Code{0xFF, 0xFF, 0xFF}));
}

namespace {

// Straightforward reference of the core: one byte at a time, the line
// parities as the XOR of the addresses of the odd-parity bytes.
codes::LineColumnParity ByteByByte(const uint8_t* d, size_t n)
{
    codes::LineColumnParity p;
    for (size_t i = 0; i < n; ++i) {
        unsigned odd = 0;
        for (int b = 0; b < 8; ++b)
            odd ^= (d[i] >> b) & 1u;
        p.column = uint8_t(p.column ^ d[i]);
        if (odd)
            p.line1 ^= uint32_t(i);
    }
    unsigned total = 0;
    for (int b = 0; b < 8; ++b)
        total ^= (p.column >> b) & 1u;
    p.total = total != 0;
    return p;
}

}  // namespace

// The word-wide core against the byte-at-a-time reference: lengths around
// the block and group sizes and well past them, at every alignment.
TEST(LineColumnParityCore, MatchesByteByByteReference)
{
    std::mt19937 rng(21);
    std::vector<uint8_t> buf(70000 + 16);
    for (auto& v : buf)
        v = uint8_t(rng());
    std::vector<size_t> lengths = {0,   1,   7,   8,   63,  64,   65,   127,  128,  255,       256,  257,
                                   448, 511, 512, 513, 520, 1023, 1024, 1025, 2048, 4096 + 64, 70000};
    for (int k = 0; k < 60; ++k)
        lengths.push_back(rng() % 5000);
    for (size_t n : lengths) {
        const size_t offset = rng() % 16;
        const codes::LineColumnParity got = codes::ComputeLineColumnParity(buf.data() + offset, n);
        const codes::LineColumnParity want = ByteByByte(buf.data() + offset, n);
        EXPECT_EQ(got.line1, want.line1) << "n=" << n << " offset=" << offset;
        EXPECT_EQ(got.column, want.column) << "n=" << n;
        EXPECT_EQ(got.total, want.total) << "n=" << n;
    }
}

// Packing against each parity taken from its definition, for random layouts
// and for layouts made of runs of the standard order (packed as fields).
TEST(LineColumnParityCore, PackingMatchesDefinitions)
{
    using codes::ParityBit;
    struct Named {
        ParityBit::Kind kind;
        int index, sel;
    };
    auto value = [](const codes::LineColumnParity& p, const Named& b) -> unsigned {
        switch (b.kind) {
        case ParityBit::kLine:
            return ((p.line1 >> b.index) & 1u) ^ (b.sel ? 0u : unsigned(p.total));
        case ParityBit::kColumn: {
            unsigned v = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (((bit >> b.index) & 1) == b.sel)
                    v ^= (p.column >> bit) & 1u;
            return v;
        }
        case ParityBit::kTotal:
            return p.total;
        case ParityBit::kOne:
            return 1;
        default:
            return 0;
        }
    };
    // The standard order: L(0..8), C(0..2), then L(9..23), each selector 0
    // then 1; then the total, 0 and 1.
    std::vector<Named> order;
    auto both = [&](ParityBit::Kind kind, int index) {
        order.push_back({kind, index, 0});
        order.push_back({kind, index, 1});
    };
    for (int j = 0; j <= 8; ++j)
        both(ParityBit::kLine, j);
    for (int k = 0; k < 3; ++k)
        both(ParityBit::kColumn, k);
    for (int j = 9; j < 24; ++j)
        both(ParityBit::kLine, j);
    order.push_back({ParityBit::kTotal, 0, 0});
    order.push_back({ParityBit::kZero, 0, 0});
    order.push_back({ParityBit::kOne, 0, 0});

    std::mt19937 rng(22);
    auto parities = [&] {
        codes::LineColumnParity p;
        p.line1 = uint32_t(rng()) & 0xFFFFFFu;
        p.column = uint8_t(rng());
        p.total = codes::ByteParity(p.column) != 0;  // as the core leaves it
        return p;
    };
    // PackParities of the named layout, and the value from each parity's
    // definition.
    auto pack = [&](const codes::LineColumnParity& p, const std::vector<Named>& named) {
        std::vector<ParityBit> layout;
        uint32_t want = 0;
        for (size_t i = 0; i < named.size(); ++i) {
            layout.push_back({named[i].kind, named[i].index, named[i].sel});
            want |= value(p, named[i]) << i;
        }
        return std::make_pair(codes::PackParities(p, layout.data(), int(layout.size())), want);
    };
    for (int trial = 0; trial < 400; ++trial) {
        const codes::LineColumnParity p = parities();
        std::vector<Named> named;
        const int count = 1 + int(rng() % 32);
        while (int(named.size()) < count) {
            if (trial % 2) {
                named.push_back(order[rng() % order.size()]);
            } else {
                // A run of the standard order, of random start and length.
                size_t at = rng() % order.size(), len = 1 + rng() % 12;
                for (; len-- && at < order.size() && int(named.size()) < count; ++at)
                    named.push_back(order[at]);
            }
        }
        const auto [got, want] = pack(p, named);
        ASSERT_EQ(got, want) << "trial " << trial;
    }
    // Layouts in the standard order from its start with some entries
    // constant zeros, as the 256- and 128-byte codes keep them, and the
    // same with one entry out of place.
    for (int trial = 0; trial < 400; ++trial) {
        const codes::LineColumnParity p = parities();
        const int count = 1 + int(rng() % 32);
        std::vector<Named> named;
        for (int i = 0; i < count; ++i)
            named.push_back(rng() % 4 ? order[size_t(i)] : Named{ParityBit::kZero, 0, 0});
        if (trial % 4 == 3)
            named[rng() % named.size()] = order[rng() % order.size()];
        const auto [got, want] = pack(p, named);
        ASSERT_EQ(got, want) << "own-order trial " << trial;
    }
    // The framework's own packing is the same as its table.
    codes::LineColumnParity p;
    p.line1 = 0x1A5;
    p.column = 0x6D;
    p.total = true;
    uint8_t out[3];
    codes::PackLineColumn3(p, out);
    const uint32_t v = codes::PackParities(p, codes::kLineColumn512, 24);
    EXPECT_EQ(out[0] | out[1] << 8 | out[2] << 16, int(v));
}
