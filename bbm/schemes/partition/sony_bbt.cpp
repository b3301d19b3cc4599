// SONY bad-block table pages.
#include "bbm/schemes/partition/sony_bbt.h"

#include <cstring>

#include "bbm/codes/bitpack.h"
#include "bbm/codes/rs.h"

namespace sony {
namespace {

// Version 1 and the signature of each copy, and the code of those eight
// bytes (with three 0xFF), which never changes.
const uint8_t kMainMeta[8] = {0x01, 'B', 'b', 't', '0', 0xFF, 0xFF, 0xFF};
const uint8_t kMirrorMeta[8] = {0x01, '1', 't', 'b', 'B', 0xFF, 0xFF, 0xFF};

}  // namespace

void UnitCode(uint8_t code[kCodeBytes], const uint8_t* data, size_t length) {
  uint16_t sym[kUnitDataBytes];
  if (length > kUnitDataBytes) length = kUnitDataBytes;
  for (size_t i = 0; i < length; ++i) sym[i] = uint16_t(~data[i] & 0xFF);
  uint16_t r[8];
  codes::Rs10Roots1To8().Encode(sym, length, r);
  uint16_t c[8];
  for (int i = 0; i < 8; ++i) c[i] = uint16_t(~r[7 - i] & 0x3FF);
  codes::PackSymbols(c, 8, 10, code, codes::BitOrder::LsbFirst);
}

uint32_t UnitsNeeded(uint32_t dev_blocks) {
  uint32_t units = (dev_blocks + kBlocksPerUnit - 1) / kBlocksPerUnit;
  return units ? units : 1;
}

void BuildBlankTable(uint8_t* page, uint32_t page_bytes, bool mirror) {
  std::memset(page, 0xFF, page_bytes);
  const uint8_t* meta = mirror ? kMirrorMeta : kMainMeta;
  std::memcpy(page + 522, meta, 8);
  UnitCode(page + 530, meta, 8);
}

void MarkBad(uint8_t* page, uint32_t block) {
  uint32_t unit = block / kBlocksPerUnit, in_unit = block % kBlocksPerUnit;
  page[kUnitBytes * unit + in_unit / 4] &= uint8_t(~(3u << (2 * (block % 4))));
}

void MakeSpare(uint8_t* page, uint32_t dev_blocks) {
  if (dev_blocks <= kBlocksPerUnit) {
    for (uint32_t i = 0; i < kUnitDataBytes; ++i)
      if (page[i] != 0xFF) {
        UnitCode(page + kUnitDataBytes, page, kUnitDataBytes);
        return;
      }
    return;
  }
  // A last unit that is only partly used is coded as well: its blocks are
  // marked like any others.
  uint32_t units = UnitsNeeded(dev_blocks);
  if (units > kMaxTableBlocks / kBlocksPerUnit) units = kMaxTableBlocks / kBlocksPerUnit;
  for (uint32_t u = 0; u < units; ++u)
    UnitCode(page + kUnitBytes * u + kUnitDataBytes, page + kUnitBytes * u, kUnitDataBytes);
}

}  // namespace sony
