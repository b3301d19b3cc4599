// Records that the BTSS partition scheme writes into the first four pages
// of block 0: the device's bad-block list and a status record, each with a
// CRC-16 in the main area and a BCH parity per 512-byte chunk in the spare
// area.
#pragma once

#include <cstddef>
#include <cstdint>

namespace btss {

constexpr uint32_t kMainBytes = 2048;  // four 512-byte chunks
constexpr uint32_t kChunkBytes = 512;
constexpr uint32_t kParityBytes = 13;
constexpr uint32_t kSpareParityOffset = 4;  // chunk k's parity at 4 + 14 k
constexpr uint32_t kSpareParityStride = 14;
constexpr uint32_t kSpareBytesUsed = 59;  // spare bytes the layout covers

// CRC-16, polynomial 0x8005, initial value 0x4F4E, most significant bit
// first, no reflection, no final XOR.
uint16_t Crc16(const uint8_t* data, size_t length);

// 13-byte BCH parity of a 512-byte chunk: GF(2^13) (x^13 + x^4 + x^3 + x +
// 1), 8 bits corrected, highest coefficient first.
void ChunkParity(uint8_t parity[kParityBytes], const uint8_t* chunk);

// Bytes the list record needs in the main area for count blocks.
inline uint32_t ListRecordBytes(uint32_t count)
{
    return 8 + 2 * count;
}

// Whole pages (main area + spare area, page_bytes in all, main area of
// kMainBytes), 0xFF where the record has nothing.  The bad blocks are
// stored as their low 16 bits.
void BuildListPage(uint8_t* page, uint32_t page_bytes, const uint32_t* bad, uint32_t count);
void BuildStatPage(uint8_t* page, uint32_t page_bytes, uint32_t count);

}  // namespace btss
