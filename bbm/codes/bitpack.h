// Bit streams of w-bit symbols in a byte string, as Reed-Solomon controllers
// and several boot ROMs lay them out.
//
// LsbFirst: stream bit s is bit s % 8 of byte s / 8, and each symbol enters
// the stream least significant bit first.  MsbFirst: stream bit s is bit
// 7 - s % 8 of byte s / 8, and each symbol enters most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbm/codes/bitorder.h"

namespace codes {

// Symbols are 1 to 16 bits wide.

// Bytes that count symbols of width bits occupy.
inline size_t PackedBytes(size_t count, int width)
{
    return (count * size_t(width) + 7) / 8;
}

// Writes PackedBytes(count, width) bytes; unused bits of the last byte are 0.
void PackSymbols(const uint16_t* sym, size_t count, int width, uint8_t* out, BitOrder order);

// Reads count symbols of width bits from the first PackedBytes(count, width)
// bytes of in.
void UnpackSymbols(const uint8_t* in, size_t count, int width, uint16_t* sym, BitOrder order);

}  // namespace codes
