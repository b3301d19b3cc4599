// Bad-block table page of the SONY partition scheme and its Reed-Solomon
// code.  A table page is laid out in 540-byte units: 512 bytes of two-bit
// block states (11 good, 00 bad) for 2,048 blocks, the 10-byte code of
// those, eight bytes of metadata (version and signature) and their code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sony {

constexpr uint32_t kUnitBytes = 540;
constexpr uint32_t kUnitDataBytes = 512;
constexpr uint32_t kBlocksPerUnit = 2048;
constexpr uint32_t kCodeBytes = 10;
constexpr uint32_t kMaxTableBlocks = 3 * kBlocksPerUnit;  // blocks a table page describes

// Reed-Solomon code over GF(2^10) (x^10 + x^3 + 1, roots alpha^1..alpha^8)
// of a unit: the bytes enter complemented, the eight 10-bit check symbols
// are complemented and packed least significant bit first.  All-0xFF data
// give ten 0xFF bytes.
void UnitCode(uint8_t code[kCodeBytes], const uint8_t* data, size_t length);

// Units a page of page_bytes bytes must hold for a device of dev_blocks.
uint32_t UnitsNeeded(uint32_t dev_blocks);

// The table page before any block is marked: 0xFF with unit 0's metadata
// (version 1, "Bbt0" for the main table, "1tbB" for the mirror) and its code.
void BuildBlankTable(uint8_t* page, uint32_t page_bytes, bool mirror);

// Marks block b bad (b < kMaxTableBlocks).
void MarkBad(uint8_t* page, uint32_t block);

// Writes the data codes: unit 0 alone (only when not blank) on devices of
// at most 2,048 blocks, every whole unit on larger ones.
void MakeSpare(uint8_t* page, uint32_t dev_blocks);

}  // namespace sony
