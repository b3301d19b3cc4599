#include "bbm/schemes/partition_bbt/imx_nfc_ecc.h"

#include "bbm/codes/bitpack.h"
#include "bbm/codes/gf.h"
#include "bbm/codes/rs.h"

namespace imxnfc {

namespace {

constexpr unsigned kSymbols = 462;  // 4158 message bits of 9
constexpr unsigned kParity = 8;

const codes::RsCode& Code()
{
    static const codes::RsCode code(codes::GaloisField(9, 0x211), 1, kParity);
    return code;
}

}  // namespace

void SectorEcc(const std::uint8_t* sector, std::uint8_t ecc[kEccBytes])
{
    // Inverted message bytes; the six message bits in byte 519 are zero.
    std::uint8_t msg[kEccOffset + 1];
    for (unsigned i = 0; i < kEccOffset; ++i)
        msg[i] = static_cast<std::uint8_t>(~sector[i]);
    msg[kEccOffset] = 0;

    std::uint16_t sym[kSymbols];
    codes::UnpackSymbols(msg, kSymbols, 9, sym, codes::BitOrder::LsbFirst);
    std::uint16_t r[kParity];
    Code().Encode(sym, kSymbols, r);

    // r7 first, each symbol least significant bit first.
    std::uint16_t out[kParity];
    for (unsigned j = 0; j < kParity; ++j)
        out[j] = r[kParity - 1 - j];
    codes::PackSymbols(out, kParity, 9, ecc, codes::BitOrder::LsbFirst);
    for (unsigned k = 0; k < kEccBytes; ++k)
        ecc[k] = static_cast<std::uint8_t>(~ecc[k]);
}

}  // namespace imxnfc
