// SONY bad-block table pages.
#include "bbm/schemes/partition/sony_bbt.h"

#include <cstring>

#include "bbm/bbt_table.h"
#include "bbm/codes/bitpack.h"
#include "bbm/codes/rs.h"

namespace sony {
namespace {

// The table: unit 0's eight bytes of metadata hold version 1, the
// signature and three 0xFF (their code never changes); two-bit cells, 00
// bad, 512 to a unit, each unit's code and metadata between them.
constexpr uint32_t kMetaAt = 522;
constexpr bbt::Descriptor kTable{bbt::Signature{bbt::kMainSig, bbt::kMirrorSig, 4, kMetaAt + 1, int(kMetaAt)},
                                 bbt::Cells{2, 0, false, 0, 0xFFFFFFFFu, kUnitDataBytes, kUnitBytes - kUnitDataBytes},
                                 0x01, bbt::Search{}};

}  // namespace

void UnitCode(uint8_t code[kCodeBytes], const uint8_t* data, size_t length)
{
    uint16_t sym[kUnitDataBytes];
    if (length > kUnitDataBytes)
        length = kUnitDataBytes;
    for (size_t i = 0; i < length; ++i)
        sym[i] = uint16_t(~data[i] & 0xFF);
    uint16_t r[8];
    codes::Rs10Roots1To8().Encode(sym, length, r);
    uint16_t c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = uint16_t(~r[7 - i] & 0x3FF);
    codes::PackSymbols(c, 8, 10, code, codes::BitOrder::LsbFirst);
}

uint32_t UnitsNeeded(uint32_t dev_blocks)
{
    uint32_t units = (dev_blocks + kBlocksPerUnit - 1) / kBlocksPerUnit;
    return units ? units : 1;
}

void BuildBlankTable(uint8_t* page, uint32_t page_bytes, bool mirror)
{
    std::memset(page, 0xFF, page_bytes);
    bbt::PutHeader(kTable, page, !mirror);
    UnitCode(page + kMetaAt + 8, page + kMetaAt, 8);
}

void MarkBad(uint8_t* page, uint32_t block)
{
    bbt::MarkBad(kTable.cells, page, block);
}

void MakeSpare(uint8_t* page, uint32_t dev_blocks)
{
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
    if (units > kMaxTableBlocks / kBlocksPerUnit)
        units = kMaxTableBlocks / kBlocksPerUnit;
    for (uint32_t u = 0; u < units; ++u)
        UnitCode(page + kUnitBytes * u + kUnitDataBytes, page + kUnitBytes * u, kUnitDataBytes);
}

}  // namespace sony
