// Shared helpers of the partition-table scheme tests: partition settings,
// event-log searches and the independent BCH syndrome check.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/host.h"
#include "tests/codes/reference.h"

namespace bbt2 {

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

inline bool Logged(const sim::SimHost& host, const std::string& text)
{
    for (const auto& l : host.EventLog())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

inline int CountLogged(const sim::SimHost& host, const std::string& text)
{
    int n = 0;
    for (const auto& l : host.EventLog())
        if (l.find(text) != std::string::npos)
            ++n;
    return n;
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

}  // namespace bbt2
