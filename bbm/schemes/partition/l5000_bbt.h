// Signature and bad-block table pages that the L5000 partition scheme keeps
// in the last block of a device.  Both pages are laid out in 519-byte
// pieces: four 512-byte data sectors, each followed by the 7-byte BCH code
// of the sector, then a 29-byte tail with its own code; 2,112 bytes in all,
// the rest of the page 0xFF.
#pragma once

#include <cstddef>
#include <cstdint>

namespace l5000 {

constexpr uint32_t kSectorStride = 519;
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kCodeBytes = 7;
constexpr uint32_t kTailOffset = 2076;
constexpr uint32_t kTailBytes = 29;
constexpr uint32_t kLayoutBytes = 2112;     // bytes the layout covers
constexpr uint32_t kMaxTableBlocks = 1024;  // two data bytes per block

// 7-byte code of length bytes: BCH over GF(2^13) (x^13 + x^4 + x^3 + x + 1)
// correcting 4 bits, 52 parity bits, most significant first, 4 zero bits.
void SectorCode(uint8_t code[kCodeBytes], const uint8_t* data, size_t length);

// Codes of the four sectors and the tail of a page.
void MakeSpare(uint8_t* page);

// Page 0 of the table block: the same on every device.
void BuildSignaturePage(uint8_t* page, uint32_t page_bytes);

// Page 1 of the table block: the socket's bad blocks (each < kMaxTableBlocks).
void BuildTablePage(uint8_t* page, uint32_t page_bytes, const uint32_t* bad, uint32_t count);

}  // namespace l5000
