#include "bbm/schemes/skip_tables/sg_bch.h"

#include <cstring>
#include <vector>

#include "bbm/codes/bch.h"

namespace sgbch {

namespace {
const codes::BchCode& Code()
{
    static const codes::BchCode code(codes::GaloisField(14, 0x402B), 18);
    return code;
}
}  // namespace

void Encode1k(const std::uint8_t* data, std::uint8_t parity[kParityBytes])
{
    codes::ParityLayout layout;
    layout.highFirst = true;
    layout.bits = codes::BitOrder::LsbFirst;
    layout.rightAligned = false;
    Code().Encode(data, kDataBytes, codes::BitOrder::LsbFirst, parity, kParityBytes, layout);
}

void InterleaveChunks(std::uint8_t* page, unsigned chunks)
{
    std::vector<std::uint8_t> data(page, page + std::size_t(chunks) * kDataBytes);
    for (unsigned k = 0; k < chunks; ++k) {
        std::uint8_t* out = page + k * (kDataBytes + kParityBytes);
        std::memcpy(out, &data[k * kDataBytes], kDataBytes);
        Encode1k(&data[k * kDataBytes], out + kDataBytes);
    }
}

}  // namespace sgbch
