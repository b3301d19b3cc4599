// Shared helpers of the partition-table scheme tests: partition settings
// and the independent BCH syndrome check.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/host.h"
#include "tests/codes/reference.h"

namespace table_tests {

struct Part {
    std::uint32_t start, end, length;
};

// "QMP Partition n ..." for the given partitions, the rest of 16 unused.
inline void SetParts(sim::SimHost& host, const std::vector<Part>& parts, const char* prefix = "QMP",
                     const char* length = "Length")
{
    for (unsigned n = 1; n <= 16; ++n) {
        const Part p = n <= parts.size() ? parts[n - 1] : Part{0xFFFFFFFFu, 0xFFFFFFFFu, 0};
        const std::string base = std::string(prefix) + " Partition " + std::to_string(n);
        host.SetValue(base + " Start", p.start);
        host.SetValue(base + " End", p.end);
        host.SetValue(base + " " + length, p.length);
    }
}

// True when the binary codeword whose coefficients are listed as powers has
// zero syndromes at alpha^1 .. alpha^(2t).
inline bool ZeroSyndromes(const ref::Field& f, const std::vector<long>& powers, int t)
{
    for (int i = 1; i <= 2 * t; ++i)
        if (ref::EvalBinary(f, powers, i) != 0)
            return false;
    return true;
}

// The powers of the codeword of one chunk: message bytes (bit 0 of the
// first byte highest) followed by the 13 parity bytes in the same stream.
inline std::vector<long> CodewordPowers(const std::uint8_t* msg, std::size_t len, const std::uint8_t* par)
{
    std::vector<long> powers;
    const long k = long(len) * 8;
    for (std::size_t b = 0; b < len; ++b)
        for (int j = 0; j < 8; ++j)
            if ((msg[b] >> j) & 1)
                powers.push_back(104 + k - 1 - long(8 * b + j));
    for (int q = 0; q < 13; ++q)
        for (int j = 0; j < 8; ++j)
            if ((par[q] >> j) & 1)
                powers.push_back(103 - 8 * q - j);
    return powers;
}

// Every chunk of a raw page decodes with zero syndromes.
inline bool PageCodewordsValid(const std::uint8_t* page)
{
    const ref::Field f(13, 0x201B);
    for (int j = 0; j < 4; ++j) {
        const std::uint8_t* msg = j == 0 ? page : page + 10 + 525 * j;
        const std::size_t len = j == 0 ? 522 : 512;
        if (!ZeroSyndromes(f, CodewordPowers(msg, len, page + 522 + 525 * j), 8))
            return false;
    }
    return true;
}

}  // namespace table_tests
