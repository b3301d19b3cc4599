// Test-side reference arithmetic, written apart from the engines: a field
// multiply by shift and add, and polynomial evaluation over bit positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ref {

// Bytes written as hex pairs, spaces between them ignored ("0a 1b2c").
inline std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> b;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        b.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return b;
}

class Field {
public:
    Field(int m, uint32_t poly) : m_(m), poly_(poly) {}
    uint32_t Mul(uint32_t a, uint32_t b) const
    {
        uint32_t r = 0;
        while (b) {
            if (b & 1)
                r ^= a;
            b >>= 1;
            a <<= 1;
            if (a & (1u << m_))
                a ^= poly_;
        }
        return r;
    }
    uint32_t Pow(uint32_t a, long e) const
    {
        uint32_t r = 1;
        while (e > 0) {
            if (e & 1)
                r = Mul(r, a);
            a = Mul(a, a);
            e >>= 1;
        }
        return r;
    }
    uint32_t Alpha(long e) const { return Pow(2, e); }
    // Smallest e with alpha^e == v (v != 0), by walking the powers.
    long Log(uint32_t v) const
    {
        uint32_t x = 1;
        for (long e = 0; e < (1L << m_); ++e) {
            if (x == v)
                return e;
            x = Mul(x, 2);
        }
        return -1;
    }
    int m() const { return m_; }

private:
    int m_;
    uint32_t poly_;
};

// Binary polynomial held as the list of powers whose coefficient is 1;
// value at alpha^i.
inline uint32_t EvalBinary(const Field& f, const std::vector<long>& powers, int i)
{
    uint32_t s = 0;
    for (long p : powers)
        s ^= f.Alpha(long(i) * p);
    return s;
}

}  // namespace ref
