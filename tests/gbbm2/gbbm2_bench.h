// Common helpers of the GBBM2-family tests: area settings, test-only device
// geometries and a bit-by-bit reference of the sector parities, written
// apart from the code engines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "scheme_bench.h"

namespace g2t {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using Bytes = std::vector<u8>;

// Small-page device: 256 blocks of 32 pages of 512 + 16 bytes.
inline testsupport::SchemeGeometry SmallPage8()
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 256;
    g.pages_per_blk = 32;
    g.page_size = 512;
    g.spare_sz = 16;
    g.dev_width = 8;
    return g;
}
// Small-page 16-bit device: 512 + 16 words.
inline testsupport::SchemeGeometry SmallPage16()
{
    auto g = SmallPage8();
    g.dev_width = 16;
    return g;
}
// Large-page 16-bit device: 1024 + 32 words (2048 + 64 bytes).
inline testsupport::SchemeGeometry Words1024x16()
{
    auto g = SmallPage8();
    g.page_size = 1024;
    g.spare_sz = 32;
    g.dev_width = 16;
    return g;
}
// This device: 1024 blocks of 64 pages of 2048 + 128 bytes, 8-bit.
inline testsupport::SchemeGeometry ThisDevice()
{
    return testsupport::SchemeGeometry{};
}

// The bit b of byte i of a sector, for the reference below.
inline unsigned Bit(const u8* d, u32 i, u32 b)
{
    return (d[i] >> b) & 1u;
}

// Parity of the data bits whose byte-address bit j is sel (selector on the
// address) or whose bit-number bit k is sel (selector on the bit), over a
// 512-byte sector; counted bit by bit.
inline unsigned RefLine(const u8* d, u32 j, u32 sel)
{
    unsigned p = 0;
    for (u32 i = 0; i < 512; ++i)
        if (((i >> j) & 1u) == sel)
            for (u32 b = 0; b < 8; ++b)
                p ^= Bit(d, i, b);
    return p;
}
inline unsigned RefCol(const u8* d, u32 k, u32 sel)
{
    unsigned p = 0;
    for (u32 i = 0; i < 512; ++i)
        for (u32 b = 0; b < 8; ++b)
            if (((b >> k) & 1u) == sel)
                p ^= Bit(d, i, b);
    return p;
}

// One result bit named as in the drivers' tables: 'a' = address bit,
// 'b' = bit-number bit, with its selector value.
struct Sel {
    char kind;
    u32 index;
    u32 value;
};
// Packs 24 selectors, listed from E0 bit 7 down to E2 bit 0, complemented.
inline Bytes RefCode(const u8* d, const Sel (&table)[24])
{
    Bytes out(3, 0);
    for (int n = 0; n < 24; ++n) {
        const Sel& s = table[n];
        const unsigned par = s.kind == 'a' ? RefLine(d, s.index, s.value) : RefCol(d, s.index, s.value);
        const int byte = n / 8;
        const int bit = 7 - n % 8;
        out[byte] |= static_cast<u8>((par ^ 1u) << bit);
    }
    return out;
}

// The framework's 3-byte spare code (EccGen3, not inverted): line pairs
// of a0..a8 with the selector-0 bit low, then the column pairs.
inline Bytes RefEccGen3(const u8* d)
{
    Bytes out(3, 0);
    for (u32 n = 0; n < 24; ++n) {
        unsigned par = n < 18 ? RefLine(d, n / 2, n % 2) : RefCol(d, (n - 18) / 2, n % 2);
        out[n / 8] |= static_cast<u8>(par << (n % 8));
    }
    return out;
}

// The drivers' tables, E0 bit 7 first.
inline constexpr Sel kGenM8[24] = {
    {'a', 3, 1}, {'a', 3, 0}, {'a', 2, 1}, {'a', 2, 0}, {'a', 1, 0}, {'a', 1, 1}, {'a', 0, 0}, {'a', 0, 1},
    {'a', 7, 1}, {'a', 7, 0}, {'a', 6, 1}, {'a', 6, 0}, {'a', 5, 1}, {'a', 5, 0}, {'a', 4, 1}, {'a', 4, 0},
    {'b', 2, 1}, {'b', 2, 0}, {'b', 1, 1}, {'b', 1, 0}, {'b', 0, 1}, {'b', 0, 0}, {'a', 8, 1}, {'a', 8, 0},
};
inline constexpr Sel kGenM16[24] = {
    {'a', 4, 1}, {'a', 4, 0}, {'a', 3, 1}, {'a', 3, 0}, {'a', 2, 1}, {'a', 2, 0}, {'a', 1, 0}, {'a', 1, 1},
    {'a', 8, 1}, {'a', 8, 0}, {'a', 7, 1}, {'a', 7, 0}, {'a', 6, 1}, {'a', 6, 0}, {'a', 5, 1}, {'a', 5, 0},
    {'a', 0, 0}, {'a', 0, 1}, {'b', 2, 1}, {'b', 2, 0}, {'b', 1, 1}, {'b', 1, 0}, {'b', 0, 1}, {'b', 0, 0},
};
inline constexpr Sel kAdi8[24] = {
    {'a', 5, 1}, {'a', 5, 0}, {'a', 4, 1}, {'a', 4, 0}, {'a', 3, 1}, {'a', 3, 0}, {'a', 2, 1}, {'a', 2, 0},
    {'b', 0, 1}, {'b', 0, 0}, {'a', 8, 1}, {'a', 8, 0}, {'a', 7, 1}, {'a', 7, 0}, {'a', 6, 1}, {'a', 6, 0},
    {'a', 1, 1}, {'a', 1, 0}, {'a', 0, 1}, {'a', 0, 0}, {'b', 2, 1}, {'b', 2, 0}, {'b', 1, 1}, {'b', 1, 0},
};
inline constexpr Sel kAdi16[24] = {
    {'a', 6, 1}, {'a', 6, 0}, {'a', 5, 1}, {'a', 5, 0}, {'a', 4, 1}, {'a', 4, 0}, {'a', 3, 1}, {'a', 3, 0},
    {'b', 1, 1}, {'b', 1, 0}, {'b', 0, 1}, {'b', 0, 0}, {'a', 8, 1}, {'a', 8, 0}, {'a', 7, 1}, {'a', 7, 0},
    {'a', 2, 1}, {'a', 2, 0}, {'a', 1, 1}, {'a', 1, 0}, {'a', 0, 1}, {'a', 0, 0}, {'b', 2, 1}, {'b', 2, 0},
};

// The PIA code from its own definition: byte parities p[i], their total T,
// line parities over the addresses by bit k, column parities of the XOR of
// all bytes.
inline Bytes RefPia(const Bytes& d)
{
    unsigned p[512];
    unsigned t = 0;
    u8 c = 0;
    for (int i = 0; i < 512; ++i) {
        unsigned v = 0;
        for (int b = 0; b < 8; ++b)
            v ^= (d[i] >> b) & 1u;
        p[i] = v;
        t ^= v;
        c ^= d[i];
    }
    unsigned lp[18] = {};
    for (int k = 0; k < 9; ++k) {
        for (int i = 0; i < 512; ++i)
            if (!((i >> k) & 1))
                lp[2 * k] ^= p[i];
        lp[2 * k + 1] = lp[2 * k] ^ t;
    }
    auto cb = [&](int b) { return (c >> b) & 1u; };
    const unsigned cp[6] = {cb(0) ^ cb(2) ^ cb(4) ^ cb(6), cb(1) ^ cb(3) ^ cb(5) ^ cb(7),
                            cb(0) ^ cb(1) ^ cb(4) ^ cb(5), cb(2) ^ cb(3) ^ cb(6) ^ cb(7),
                            cb(0) ^ cb(1) ^ cb(2) ^ cb(3), cb(4) ^ cb(5) ^ cb(6) ^ cb(7)};
    Bytes e(4, 0);
    for (int i = 0; i < 8; ++i) {
        e[0] |= static_cast<u8>(lp[i] << i);
        e[1] |= static_cast<u8>(lp[8 + i] << i);
    }
    e[2] = static_cast<u8>(lp[16] | (lp[17] << 1));
    for (int i = 0; i < 6; ++i)
        e[2] |= static_cast<u8>(cp[i] << (2 + i));
    for (int i = 0; i < 3; ++i)
        e[i] = static_cast<u8>(~e[i]);
    e[3] = static_cast<u8>(~((t << 4) | (t << 6)) & 0xF0);
    return e;
}

inline Bytes Slice(const Bytes& v, std::size_t at, std::size_t n)
{
    return Bytes(v.begin() + at, v.begin() + at + n);
}
inline Bytes Ff(std::size_t n)
{
    return Bytes(n, 0xFF);
}
inline Bytes Str(const char* s, std::size_t n)
{
    Bytes v(n, 0);
    std::memcpy(v.data(), s, std::min(n, std::strlen(s)));
    return v;
}
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline bool AllFf(const Bytes& v, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    for (std::size_t i = from; i < v.size() && i < to; ++i)
        if (v[i] != 0xFF)
            return false;
    return true;
}
inline u32 Le16(const Bytes& v, std::size_t at)
{
    return v[at] | (v[at + 1] << 8);
}
inline u32 Le32(const Bytes& v, std::size_t at)
{
    return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (u32(v[at + 3]) << 24);
}

class Gbbm2Test : public testsupport::HostFixture {
protected:
    // The area settings of the UBA-based schemes.
    void SetAreas(u32 unlocked, u32 rba_start, u32 rba_count, u32 uba, bool os = true)
    {
        host->SetValue("Unlocked area: Start block", unlocked);
        host->SetValue("RBA area: Start block", rba_start);
        host->SetValue("RBA area: Number of blocks", rba_count);
        host->SetValue("UBA area: Start block", uba);
        if (os) {
            host->SetValue("OS: Start block", 0);
            host->SetValue("OS: Number of blocks", 0);
        }
    }
    // Partition n = 1.. of the XSR settings.
    void SetPartition(u32 n, u32 id, u32 attr, u32 start, u32 length)
    {
        const std::string base = "Partition " + std::to_string(n) + " ";
        host->SetValue(base + "ID", id);
        host->SetValue(base + "Attribute", attr);
        host->SetValue(base + "Start", start);
        host->SetValue(base + "Length", length);
    }
    static std::string ErrorText(const sim::OpResult& r)
    {
        return r.failed() ? r.error->text : std::string("<no error>");
    }
};

}  // namespace g2t
