// Decoders of the table pages, written apart from the schemes: the line and
// column parities behind the controllers' Hamming codes, packed by hand
// for each controller, and the two-bit cells read back.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace tablepages {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using Bytes = std::vector<u8>;

// Parities of a block of n bytes: lp[k] over the bytes whose address has bit
// k set, lpn[k] over those where it is clear; cp[j] over the bit positions
// with bit j set, cpn[j] over the others; t over every bit.
struct Parities {
    u32 lp[9] = {}, lpn[9] = {}, cp[3] = {}, cpn[3] = {}, t = 0;
};

inline Parities Parity(const u8* d, u32 n)
{
    Parities p;
    for (u32 i = 0; i < n; ++i) {
        u32 bp = 0;
        for (u32 b = 0; b < 8; ++b) {
            const u32 v = (d[i] >> b) & 1u;
            bp ^= v;
            for (u32 j = 0; j < 3; ++j)
                ((b >> j) & 1u ? p.cp[j] : p.cpn[j]) ^= v;
        }
        p.t ^= bp;
        for (u32 k = 0; k < 9; ++k)
            ((i >> k) & 1u ? p.lp[k] : p.lpn[k]) ^= bp;
    }
    return p;
}

// Bits listed from bit 0 up into one value.
inline u32 Pack(std::initializer_list<u32> bits)
{
    u32 v = 0, at = 0;
    for (u32 b : bits)
        v |= (b & 1u) << at++;
    return v;
}

// The i.MX controller's code of 512 bytes (three bytes, low first) and of
// the three signature bytes (two bytes), every parity inverted.
inline Bytes Imx512(const u8* d)
{
    const Parities p = Parity(d, 512);
    std::vector<u32> bits;
    for (u32 k = 1; k <= 8; ++k) {
        bits.push_back(!p.lpn[k]);
        bits.push_back(!p.lp[k]);
    }
    for (u32 j = 0; j < 3; ++j) {
        bits.push_back(!p.cpn[j]);
        bits.push_back(!p.cp[j]);
    }
    bits.push_back(!p.lpn[0]);
    bits.push_back(!p.lp[0]);
    u32 v = 0;
    for (u32 i = 0; i < bits.size(); ++i)
        v |= bits[i] << i;
    return {u8(v), u8(v >> 8), u8(v >> 16)};
}

inline Bytes Imx3(const u8* d)
{
    const Parities p = Parity(d, 3);
    const u32 w =
        Pack({!p.lpn[1], !p.lp[1], !p.cpn[0], !p.cp[0], !p.cpn[1], !p.cp[1], !p.cpn[2], !p.cp[2], !p.lpn[0], !p.lp[0]});
    return {u8(w), u8(w >> 8)};
}

// The Xilinx controller's code of 512 bytes: inverted when the total parity
// is even.
inline Bytes Xilinx512(const u8* d)
{
    const Parities p = Parity(d, 512);
    Bytes e = {u8(Pack({p.cpn[0], p.cpn[1], p.cpn[2], p.lpn[0], p.lpn[1], p.lpn[2], p.lpn[3], p.lpn[4]})),
               u8(Pack({p.lpn[5], p.lpn[6], p.lpn[7], p.lpn[8], p.cp[0], p.cp[1], p.cp[2], p.lp[0]})),
               u8(Pack({p.lp[1], p.lp[2], p.lp[3], p.lp[4], p.lp[5], p.lp[6], p.lp[7], p.lp[8]}))};
    if (!p.t)
        for (u8& b : e)
            b = u8(~b);
    return e;
}

// The MPC8313 controller's code of 512 bytes, always inverted.
inline Bytes Mpc8313(const u8* d)
{
    const Parities p = Parity(d, 512);
    return {u8(~Pack({p.lpn[0], p.lp[0], p.lpn[1], p.lp[1], p.lpn[2], p.lp[2], p.lpn[3], p.lp[3]})),
            u8(~Pack({p.lpn[4], p.lp[4], p.lpn[5], p.lp[5], p.lpn[6], p.lp[6], p.lpn[7], p.lp[7]})),
            u8(~Pack({p.lpn[8], p.lp[8], p.cpn[0], p.cp[0], p.cpn[1], p.cp[1], p.cpn[2], p.cp[2]}))};
}

// The NewSTO table stores its code of a sector (as written) in this same
// order: code[1], code[0], code[2] of its generator.
inline Bytes NewSto512(const u8* d)
{
    return Mpc8313(d);
}

// Blocks below `blocks` whose two-bit cell (byte b / 4 at offset(b / 4),
// bits 2(b % 4) and up) holds `bad`.
template <class Offset>
std::set<u32> CellsWith(const Bytes& page, u32 blocks, u32 bad, Offset offset)
{
    std::set<u32> out;
    for (u32 b = 0; b < blocks; ++b)
        if (((page[offset(b / 4)] >> (2 * (b % 4))) & 3u) == bad)
            out.insert(b);
    return out;
}

inline u32 Linear(u32 i)
{
    return i;
}

}  // namespace tablepages
