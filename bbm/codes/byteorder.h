// Byte-order helpers.  The target is a big-endian 32-bit CPU; structures that
// the schemes write to a device are built byte by byte with these helpers so
// that the bytes are the same whatever the byte order of the machine that
// runs this code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codes {

inline uint16_t Load16BE(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint16_t Load16LE(const uint8_t* p)
{
    return uint16_t((p[1] << 8) | p[0]);
}
inline uint32_t Load32BE(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint64_t Load64BE(const uint8_t* p)
{
    return uint64_t(Load32BE(p)) << 32 | Load32BE(p + 4);
}
inline uint32_t Load32LE(const uint8_t* p)
{
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

inline void Store16BE(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void Store16LE(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Store32BE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void Store32LE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Byte reversal of one value.
inline uint16_t Swap16(uint16_t v)
{
    return uint16_t((v >> 8) | (v << 8));
}
inline uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Exchanges the two bytes of every whole 16-bit pair of buf; an odd last
// byte stays where it is.
inline void SwapPairs16(uint8_t* buf, size_t len)
{
    for (size_t i = 0; i + 1 < len; i += 2) {
        uint8_t t = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = t;
    }
}

// Reverses the four bytes of every whole 32-bit group of buf; a trailing
// part group (len not a multiple of 4) is left unchanged.
inline void ReverseGroups32(uint8_t* buf, size_t len)
{
    for (size_t i = 0; i + 3 < len; i += 4) {
        uint8_t a = buf[i], b = buf[i + 1];
        buf[i] = buf[i + 3];
        buf[i + 1] = buf[i + 2];
        buf[i + 2] = b;
        buf[i + 3] = a;
    }
}

// Bit reversal of a byte (bit 0 <-> bit 7, ...).
inline uint8_t ReverseBits8(uint8_t v)
{
    v = uint8_t(((v & 0xF0) >> 4) | ((v & 0x0F) << 4));
    v = uint8_t(((v & 0xCC) >> 2) | ((v & 0x33) << 2));
    v = uint8_t(((v & 0xAA) >> 1) | ((v & 0x55) << 1));
    return v;
}

// Bit reversal within each of the eight bytes of v (the bytes stay put).
inline uint64_t ReverseBitsInBytes64(uint64_t v)
{
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    return v;
}

// Bit reversal of the low `width` bits of v (the upper bits are dropped).
inline uint32_t ReverseBits(uint32_t v, int width)
{
    uint32_t r = 0;
    for (int i = 0; i < width; ++i, v >>= 1)
        r = (r << 1) | (v & 1u);
    return r;
}

}  // namespace codes
