#include "bbm/schemes/reserved_area/BBMgr_ICERA_4bitECC.h"

#include <cstring>
#include <vector>

#include "bbm/codes/bch.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"

BBM_REGISTER(240, "BBM ICERA 4bit ECC", BBMgr_ICERA_4bitECC)

namespace {

// Binary BCH code of length 8191 over GF(2^13) correcting 4 bits
// (x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1).
const codes::BchCode& Bch()
{
    static const codes::BchCode code(codes::BchCode::GeneratorFromMask(0x1000061B19E2E9ull));
    return code;
}
}  // namespace

void BBMgr_ICERA_4bitECC::CalculateParity(const std::uint8_t* data, std::uint32_t length, std::uint32_t out[2])
{
    // Data bits enter least significant bit first; bit k of the parity
    // value is the coefficient of x^(51 - k).  At most 8139 bits fit the
    // code's length.
    if (length > 8139 / 8)
        length = 8139 / 8;
    codes::BchCode::State st;
    Bch().Update(st, data, length, codes::BitOrder::LsbFirst);
    std::uint8_t bytes[8] = {};
    Bch().Pack(st, bytes, 8, codes::ParityLayout{true, codes::BitOrder::LsbFirst, false});
    out[0] = codes::Load32LE(bytes);
    out[1] = codes::Load32LE(bytes + 4) & 0xFFFFF;
}

void BBMgr_ICERA_4bitECC::Calculate4bitECC(std::uint8_t* page)
{
    const std::uint32_t chunks = Chunks();
    for (std::uint32_t c = 0; c < chunks; ++c) {
        const std::uint32_t len = c + 1 == chunks ? 520 : 528;
        std::uint32_t parity[2];
        CalculateParity(page + 528 * c, len, parity);
        std::uint8_t* at = page + m_mainarea_sz_bytes + 8 + 16 * c;
        codes::Store32LE(at, parity[0]);
        codes::Store32LE(at + 4, parity[1]);
    }
}

bool BBMgr_ICERA_4bitECC::CodeMatches(int, int, const std::uint8_t* page)
{
    std::vector<std::uint8_t> copy(page, page + m_page_sz_bytes);
    Calculate4bitECC(copy.data());
    return std::memcmp(copy.data() + m_mainarea_sz_bytes, page + m_mainarea_sz_bytes, m_spare_sz_bytes) == 0;
}
