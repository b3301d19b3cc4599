// An independent check of binary BCH codewords: the message and parity
// bits are placed at their powers as each layout states them, and the
// codeword's value at alpha^1 .. alpha^2t must be zero.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/codes/reference.h"

namespace skiptest {

struct BchLayout {
    bool msg_lsb_first;     // message bytes read from bit 0
    bool parity_lsb_first;  // parity bytes filled from bit 0 (highest power first)
};

inline bool BchCodewordValid(int m, std::uint32_t poly, int t, const std::uint8_t* msg, std::size_t len,
                             const std::uint8_t* parity, int parity_bits, BchLayout layout)
{
    std::vector<long> powers;
    const long K = long(len) * 8;
    for (long q = 0; q < K; ++q) {
        const int bit = layout.msg_lsb_first ? int(q % 8) : 7 - int(q % 8);
        if ((msg[q / 8] >> bit) & 1)
            powers.push_back(parity_bits + (K - 1 - q));
    }
    for (int q = 0; q < parity_bits; ++q) {
        const int bit = layout.parity_lsb_first ? q % 8 : 7 - q % 8;
        if ((parity[q / 8] >> bit) & 1)
            powers.push_back(parity_bits - 1 - q);
    }
    const ref::Field f(m, poly);
    for (int i = 1; i <= 2 * t; ++i)
        if (ref::EvalBinary(f, powers, i) != 0)
            return false;
    return true;
}

}  // namespace skiptest
