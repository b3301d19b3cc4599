#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bbm/codes/bitpack.h"
#include "bbm/codes/rs.h"
#include "reference.h"

using namespace codes;

namespace {

using Bytes = std::vector<uint8_t>;
using ref::Hex;

std::vector<int> Logs(const GaloisField& gf, const std::vector<uint16_t>& g)
{
    std::vector<int> l;
    for (uint16_t c : g)
        l.push_back(gf.Log(c));
    return l;
}

// Table unit code of 10-bit symbols: complemented data bytes in, complemented
// check symbols out, highest check symbol first, in a least-significant-bit
// first stream.
Bytes ComplementedUnitCode(const RsCode& rs, const Bytes& data)
{
    std::vector<uint16_t> sym;
    for (uint8_t b : data)
        sym.push_back(uint16_t(uint8_t(~b)));
    std::vector<uint16_t> p(8), c(8);
    rs.Encode(sym.data(), sym.size(), p.data());
    for (int k = 0; k < 8; ++k)
        c[size_t(k)] = uint16_t(~p[size_t(7 - k)] & 0x3FF);
    Bytes out(PackedBytes(8, 10));
    PackSymbols(c.data(), 8, 10, out.data(), BitOrder::LsbFirst);
    return out;
}

// Map-page code: plain bytes as symbols, check symbols from x^0 up.
Bytes PlainUnitCode(const RsCode& rs, const Bytes& data)
{
    std::vector<uint16_t> sym(data.begin(), data.end()), p(8);
    rs.Encode(sym.data(), sym.size(), p.data());
    Bytes out(10);
    PackSymbols(p.data(), 8, 10, out.data(), BitOrder::LsbFirst);
    return out;
}

// Controller sector code over GF(2^9): 520 complemented bytes as a
// least-significant-bit-first stream of 462 nine-bit symbols; check symbols
// r7..r0 in the same kind of stream, complemented.
Bytes NineBitSectorCode(const RsCode& rs, Bytes sector)
{
    for (auto& b : sector)
        b = uint8_t(~b);
    std::vector<uint16_t> sym(462), r(8), c(8);
    sector.push_back(0);  // the stream reader may look at the last bits of byte 519
    UnpackSymbols(sector.data(), 462, 9, sym.data(), BitOrder::LsbFirst);
    sym[461] &= 0x7;  // top six bits of the last symbol are zero
    rs.Encode(sym.data(), sym.size(), r.data());
    for (int k = 0; k < 8; ++k)
        c[size_t(k)] = r[size_t(7 - k)];
    Bytes out(9);
    PackSymbols(c.data(), 8, 9, out.data(), BitOrder::LsbFirst);
    for (auto& b : out)
        b = uint8_t(~b);
    return out;
}

}  // namespace

TEST(RsGenerator, FromRootsMatchesPublishedCoefficients)
{
    GaloisField gf10(10, 0x409);
    RsCode eight(gf10, 1, 8);
    EXPECT_EQ(eight.Generator(), (std::vector<uint16_t>{836, 587, 58, 928, 663, 323, 51, 510, 1}));
    EXPECT_EQ(Logs(gf10, eight.Generator()), (std::vector<int>{36, 567, 403, 407, 607, 398, 385, 540, 0}));
    // Roots alpha^0 .. alpha^5.
    RsCode six(gf10, 0, 6);
    EXPECT_EQ(Logs(gf10, six.Generator()), (std::vector<int>{15, 976, 308, 603, 303, 966, 0}));
    GaloisField gf9(9, 0x211);
    EXPECT_EQ(Logs(gf9, RsCode(gf9, 1, 8).Generator()), (std::vector<int>{36, 427, 227, 130, 112, 121, 209, 400, 0}));
    // Roots as a list, and the generator given outright, give the same code.
    RsCode listed(gf10, std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1});
    EXPECT_EQ(listed.Generator(), eight.Generator());
    RsCode given(gf10, eight.Generator());
    EXPECT_EQ(given.ParitySymbols(), 8);
}

TEST(RsParity, TableUnitKnownAnswers)
{
    RsCode rs(GaloisField(10, 0x409), 1, 8);
    EXPECT_EQ(ComplementedUnitCode(rs, Hex("01 42 62 74 30 FF FF FF")), Hex("75 C9 E0 4D CA B4 EB 39 17 93"));
    EXPECT_EQ(ComplementedUnitCode(rs, Hex("01 31 74 62 42 FF FF FF")), Hex("1A BA 08 2F E9 8E 15 84 5E BD"));
    EXPECT_EQ(ComplementedUnitCode(rs, Bytes(512, 0x00)), Hex("AD 8B 78 DA 89 58 AB 62 27 30"));
    EXPECT_EQ(ComplementedUnitCode(rs, Bytes(512, 0xFF)), Bytes(10, 0xFF));
    Bytes abc(512, 0xFF);
    abc[509] = 0x61;
    abc[510] = 0x62;
    abc[511] = 0x63;
    EXPECT_EQ(ComplementedUnitCode(rs, abc), Hex("82 A7 29 CE D0 5E 4F AB 83 E3"));
    EXPECT_EQ(ComplementedUnitCode(rs, Hex("61 62 63")), Hex("82 A7 29 CE D0 5E 4F AB 83 E3"));

    EXPECT_EQ(PlainUnitCode(rs, Bytes(512, 0xFF)), Hex("3F 27 56 F5 29 D8 61 D9 9D 14"));
    EXPECT_EQ(PlainUnitCode(rs, Bytes(512, 0x00)), Bytes(10, 0));
    Bytes bad(512, 0xFF);
    bad[0] = 0xFC;
    EXPECT_EQ(PlainUnitCode(rs, bad), Hex("DB E7 BD 62 62 64 6D AA 1B 80"));
}

TEST(RsParity, NineBitSectorKnownAnswers)
{
    RsCode rs(GaloisField(9, 0x211), 1, 8);
    auto sector = [](const std::string& spare) {
        Bytes s(512, 0xFF);
        Bytes sp = Hex(spare);
        s.insert(s.end(), sp.begin(), sp.end());
        s.push_back(0xFF);  // byte 519
        return s;
    };
    EXPECT_EQ(NineBitSectorCode(rs, sector("42 62 74 30 01 FF FF")), Hex("C8 7C A1 AC F5 D9 62 B7 EB"));
    EXPECT_EQ(NineBitSectorCode(rs, sector("31 74 62 42 01 FF FF")), Hex("C8 2B 8B C6 30 9A EB 9B 35"));
    EXPECT_EQ(NineBitSectorCode(rs, sector("FF FF FF FF FF FF FF")), Bytes(9, 0xFF));
}

// Codewords vanish at every root of the generator (reference arithmetic),
// and a single wrong symbol makes the first syndrome nonzero.
TEST(RsParity, CodewordsVanishAtTheRoots)
{
    struct Case {
        int m;
        uint32_t poly;
        int first, nroots;
        size_t k;
    };
    std::mt19937 rng(21);
    for (const Case& c : {Case{10, 0x409, 1, 8, 512}, Case{10, 0x409, 0, 6, 520}, Case{9, 0x211, 1, 8, 462},
                          Case{8, 0x11D, 0, 32, 223}}) {
        SCOPED_TRACE(c.m * 100 + c.nroots);
        GaloisField gf(c.m, c.poly);
        RsCode rs(gf, c.first, c.nroots);
        ref::Field f(c.m, c.poly);
        std::vector<uint16_t> msg(c.k), par(size_t(c.nroots));
        for (auto& v : msg)
            v = uint16_t(rng() & uint32_t(gf.Order()));
        rs.Encode(msg.data(), msg.size(), par.data());
        // c(x) = msg (high first) then parity[nroots-1] .. parity[0]
        std::vector<uint32_t> cw(msg.begin(), msg.end());
        for (int j = c.nroots - 1; j >= 0; --j)
            cw.push_back(par[size_t(j)]);
        auto eval = [&](const std::vector<uint32_t>& poly, long e) {
            uint32_t x = f.Alpha(e), s = 0;
            for (uint32_t coef : poly)
                s = f.Mul(s, x) ^ coef;
            return s;
        };
        for (int i = 0; i < c.nroots; ++i)
            EXPECT_EQ(eval(cw, c.first + i), 0u) << "root " << i;
        cw[rng() % cw.size()] ^= 1;
        EXPECT_NE(eval(cw, c.first), 0u);
    }
}

TEST(BitPack, RoundTripBothOrders)
{
    std::vector<uint16_t> sym = {0x3FF, 0x001, 0x200, 0x155, 0x2AA};
    for (BitOrder o : {BitOrder::LsbFirst, BitOrder::MsbFirst}) {
        Bytes b(PackedBytes(sym.size(), 10));
        PackSymbols(sym.data(), sym.size(), 10, b.data(), o);
        std::vector<uint16_t> back(sym.size());
        UnpackSymbols(b.data(), sym.size(), 10, back.data(), o);
        EXPECT_EQ(back, sym);
    }
    uint16_t one = 0x001;
    Bytes b(2);
    PackSymbols(&one, 1, 10, b.data(), BitOrder::MsbFirst);
    EXPECT_EQ(b, (Bytes{0x00, 0x40}));
    PackSymbols(&one, 1, 10, b.data(), BitOrder::LsbFirst);
    EXPECT_EQ(b, (Bytes{0x01, 0x00}));
}
