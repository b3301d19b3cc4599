#include "bbm/schemes/mediatek/mtk_bch.h"

#include <cstring>

#include "bbm/codes/bch.h"

namespace mtk {

namespace {

const codes::BchCode& Code()
{
    static const codes::BchCode code(codes::GaloisField(13, 0x201B), 4);
    return code;
}

}  // namespace

void make_ecc_512_4bit_v31(std::uint8_t* sector)
{
    const codes::BchCode& code = Code();
    codes::BchCode::State st;
    code.Update(st, sector, 520, codes::BitOrder::LsbFirst);
    std::uint8_t parity[7] = {};
    codes::ParityLayout layout;
    layout.highFirst = true;
    layout.bits = codes::BitOrder::LsbFirst;
    layout.rightAligned = false;
    code.Pack(st, parity, sizeof parity, layout);
    std::memcpy(sector + 520, parity, 6);
    sector[526] = static_cast<std::uint8_t>((sector[526] & 0xF0) | (parity[6] & 0x0F));
}

void ConvertFormat(std::uint8_t* sectors, const std::uint8_t* flat, std::uint32_t main_bytes, std::uint32_t page_bytes)
{
    const std::uint32_t n = page_bytes / kSectorBytes;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::memcpy(sectors + kSectorBytes * i, flat + 512 * i, 512);
        std::memcpy(sectors + kSectorBytes * i + 512, flat + main_bytes + 16 * i, 16);
    }
}

}  // namespace mtk
