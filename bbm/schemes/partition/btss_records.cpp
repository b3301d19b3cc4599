// BTSS bad-block list and status records.
#include "bbm/schemes/partition/btss_records.h"

#include <cstring>

#include "bbm/codes/bch.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/crc.h"
#include "bbm/codes/gf.h"

namespace btss {
namespace {

const codes::BchCode& Code()
{
    static const codes::GaloisField gf(13, 0x201B);
    static const codes::BchCode bch(gf, 8);
    return bch;
}

void StoreCrc(uint8_t* at, const uint8_t* data, size_t length)
{
    codes::Store16LE(at, Crc16(data, length));
}

void SpareParity(uint8_t* page)
{
    uint8_t* spare = page + kMainBytes;
    for (uint32_t k = 0; k < kMainBytes / kChunkBytes; ++k)
        ChunkParity(spare + kSpareParityOffset + kSpareParityStride * k, page + kChunkBytes * k);
}

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t length)
{
    static const codes::Crc crc(codes::CrcParams{16, 0x8005u, 0x4F4Eu, false, false, 0});
    return uint16_t(crc.Compute(data, length));
}

void ChunkParity(uint8_t parity[kParityBytes], const uint8_t* chunk)
{
    Code().Encode(chunk, kChunkBytes, codes::BitOrder::MsbFirst, parity, kParityBytes, codes::ParityLayout{});
}

void BuildListPage(uint8_t* page, uint32_t page_bytes, const uint32_t* bad, uint32_t count)
{
    std::memset(page, 0xFF, page_bytes);
    const uint8_t magic[4] = {0xBA, 0xDD, 0xB1, 0x0C};
    std::memcpy(page, magic, 4);
    codes::Store16BE(page + 4, uint16_t(count));
    for (uint32_t j = 0; j < count; ++j)
        codes::Store16BE(page + 6 + 2 * j, uint16_t(bad[j]));
    StoreCrc(page + 6 + 2 * count, page, 6 + 2 * count);
    SpareParity(page);
}

void BuildStatPage(uint8_t* page, uint32_t page_bytes, uint32_t count)
{
    std::memset(page, 0xFF, page_bytes);
    std::memcpy(page, "STAT", 4);
    codes::Store16BE(page + 4, uint16_t(count));
    codes::Store16BE(page + 6, 1);
    codes::Store16BE(page + 8, 1);
    std::memset(page + 10, 0, 6);
    std::memset(page + 1266, 0, 4);
    StoreCrc(page + 2020, page, 2020);
    SpareParity(page);
}

}  // namespace btss
