// The SmartMedia code of 256 bytes computed apart from the scheme's
// encoder, as the card's controller does it.
#pragma once

#include <array>
#include <cstdint>

namespace partition_tests {

// The code as the card's controller computes it: running registers over a
// table of column parities.
inline std::array<std::uint8_t, 3> SmReference(const std::uint8_t* d)
{
    std::uint8_t reg1 = 0, reg2 = 0, reg3 = 0;
    for (int i = 0; i < 256; ++i) {
        const unsigned x = d[i];
        auto b = [x](int k) { return (x >> k) & 1u; };
        const unsigned t = (b(0) ^ b(2) ^ b(4) ^ b(6)) | (b(1) ^ b(3) ^ b(5) ^ b(7)) << 1 |
                           (b(0) ^ b(1) ^ b(4) ^ b(5)) << 2 | (b(2) ^ b(3) ^ b(6) ^ b(7)) << 3 |
                           (b(0) ^ b(1) ^ b(2) ^ b(3)) << 4 | (b(4) ^ b(5) ^ b(6) ^ b(7)) << 5 |
                           (b(0) ^ b(1) ^ b(2) ^ b(3) ^ b(4) ^ b(5) ^ b(6) ^ b(7)) << 6;
        reg1 ^= std::uint8_t(t & 0x3F);
        if (t & 0x40) {
            reg3 ^= std::uint8_t(i);
            reg2 ^= std::uint8_t(~i);
        }
    }
    std::uint8_t e1 = 0, e2 = 0;
    for (int k = 0; k < 4; ++k) {
        e1 |= std::uint8_t(((reg3 >> (4 + k)) & 1) << (2 * k + 1) | ((reg2 >> (4 + k)) & 1) << (2 * k));
        e2 |= std::uint8_t(((reg3 >> k) & 1) << (2 * k + 1) | ((reg2 >> k) & 1) << (2 * k));
    }
    return {std::uint8_t(~e1), std::uint8_t(~e2), std::uint8_t((~unsigned(reg1) << 2 | 3) & 0xFF)};
}

}  // namespace partition_tests
