// L5000 signature and bad-block table pages.
#include "bbm/schemes/partition/l5000_bbt.h"

#include <cstring>

#include "bbm/codes/bch.h"
#include "bbm/codes/gf.h"

namespace l5000 {
namespace {

const codes::BchCode& Code()
{
    static const codes::GaloisField gf(13, 0x201B);
    static const codes::BchCode bch(gf, 4);
    return bch;
}

const uint8_t kTableSignature[4] = {0xBB, 0xBB, 0xAC, 0xAC};

// Byte i of the 2,048-byte data stream that the four sectors form.
uint8_t& StreamByte(uint8_t* page, uint32_t i)
{
    return page[kSectorStride * (i / kSectorBytes) + i % kSectorBytes];
}

}  // namespace

void SectorCode(uint8_t code[kCodeBytes], const uint8_t* data, size_t length)
{
    Code().Encode(data, length, codes::BitOrder::MsbFirst, code, kCodeBytes, codes::ParityLayout{});
}

void MakeSpare(uint8_t* page)
{
    for (uint32_t k = 0; k < 4; ++k)
        SectorCode(page + kSectorStride * k + kSectorBytes, page + kSectorStride * k, kSectorBytes);
    SectorCode(page + kTailOffset + kTailBytes, page + kTailOffset, kTailBytes);
}

void BuildSignaturePage(uint8_t* page, uint32_t page_bytes)
{
    std::memset(page, 0xFF, page_bytes);
    page[3] = 0x00;
    std::memcpy(page + 28, kTableSignature, 4);
    MakeSpare(page);
}

void BuildTablePage(uint8_t* page, uint32_t page_bytes, const uint32_t* bad, uint32_t count)
{
    std::memset(page, 0xFF, page_bytes);
    for (uint32_t j = 0; j < count; ++j)
        if (bad[j] < kMaxTableBlocks)
            StreamByte(page, 2 * bad[j] + 1) = 0x3F;
    std::memcpy(page + kTailOffset + 8, kTableSignature, 4);
    MakeSpare(page);
}

}  // namespace l5000
