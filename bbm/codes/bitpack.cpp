/*
 * Moves symbols to and from a packed bit string one bit at a time; the stream position runs on
 * across symbols, so a symbol may straddle bytes.
 */
#include "bbm/codes/bitpack.h"

#include <cstring>

namespace codes {

void PackSymbols(const uint16_t* sym, size_t count, int width, uint8_t* out, BitOrder order)
{
    // The loop only ORs in ones, so old contents must go first.
    std::memset(out, 0, PackedBytes(count, width));
    size_t s = 0;
    for (size_t i = 0; i < count; ++i) {
        for (int b = 0; b < width; ++b, ++s) {
            int sb = order == BitOrder::LsbFirst ? b : width - 1 - b;
            if ((sym[i] >> sb) & 1) {
                // With width 10, symbol 1 starts at s = 10: byte 1, bit 2 (LsbFirst) or 5
                // (MsbFirst).
                int pos = order == BitOrder::LsbFirst ? int(s % 8) : 7 - int(s % 8);
                out[s / 8] |= uint8_t(1u << pos);
            }
        }
    }
}

void UnpackSymbols(const uint8_t* in, size_t count, int width, uint16_t* sym, BitOrder order)
{
    size_t s = 0;
    for (size_t i = 0; i < count; ++i) {
        uint16_t v = 0;
        for (int b = 0; b < width; ++b, ++s) {
            int pos = order == BitOrder::LsbFirst ? int(s % 8) : 7 - int(s % 8);
            unsigned bit = (in[s / 8] >> pos) & 1u;
            int sb = order == BitOrder::LsbFirst ? b : width - 1 - b;
            v = uint16_t(v | (bit << sb));
        }
        sym[i] = v;
    }
}

}  // namespace codes
