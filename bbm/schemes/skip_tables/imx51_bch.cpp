#include "bbm/schemes/skip_tables/imx51_bch.h"

#include <cstring>
#include <vector>

#include "bbm/codes/bch.h"

namespace imx51bch {

namespace {

// Generator coefficients, character k = coefficient of x^k.
const char kGen8[] =
    "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";
const char kGen4[] = "11010101011000011101010111000010000011000100101000101";

codes::BchCode FromText(const char* text)
{
    std::vector<std::uint8_t> g;
    for (const char* c = text; *c; ++c)
        g.push_back(*c == '1' ? 1 : 0);
    return codes::BchCode(g);
}

// V = padding bits below, NOT r_k above; `words` 16-bit words of V from
// the top, low byte first.
void Encode(const codes::BchCode& code, const std::uint8_t* data, unsigned bytes, unsigned pad_ones_from,
            unsigned pad_bits, unsigned words, std::uint8_t* out)
{
    codes::BchCode::State st;
    for (unsigned i = 0; i + 1 < bytes; i += 2) {
        const std::uint32_t w = std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8;
        code.UpdateBits(st, ~w & 0xFFFF, 16);
    }
    const unsigned r = unsigned(code.ParityBits());
    const unsigned total = pad_bits + r;  // bits of V
    auto bit = [&](unsigned n) -> unsigned {
        if (n < pad_bits)
            return n >= pad_ones_from ? 1u : 0u;
        return code.Coefficient(st, int(n - pad_bits)) ^ 1u;
    };
    for (unsigned w = 0; w < words; ++w) {
        const unsigned top = total - 16 * w;  // V bits top-16 .. top-1
        std::uint32_t v = 0;
        for (unsigned b = 0; b < 16; ++b)
            v |= bit(top - 16 + b) << b;
        out[2 * w] = std::uint8_t(v);
        out[2 * w + 1] = std::uint8_t(v >> 8);
    }
}

}  // namespace

void Code14(const std::uint8_t data[524], std::uint8_t code[14])
{
    static const codes::BchCode bch = FromText(kGen8);
    Encode(bch, data, 524, 16, 24, 7, code);
}

void Code8(const std::uint8_t data[520], std::uint8_t code[8])
{
    static const codes::BchCode bch = FromText(kGen4);
    Encode(bch, data, 520, 0, 12, 4, code);
}

}  // namespace imx51bch
