#include "bbm/schemes/mediatek/mixed_bbmap.h"

#include "bbm/codes/bitpack.h"
#include "bbm/codes/rs.h"

namespace mixedmap {

void SectorParity(const std::uint8_t* data512, std::uint8_t out[kParityBytes])
{
    std::uint16_t msg[512];
    for (int i = 0; i < 512; ++i)
        msg[i] = data512[i];
    std::uint16_t parity[8];
    codes::Rs10Roots1To8().Encode(msg, 512, parity);
    codes::PackSymbols(parity, 8, 10, out, codes::BitOrder::LsbFirst);
}

}  // namespace mixedmap
