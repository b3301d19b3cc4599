// "MTK_MTD_MP" (HiFFS): bad blocks are replaced from the top of a reserved
// area of `m_blk_bad_max` + 2 blocks at the device end, whose two lowest
// good blocks are map blocks holding one HiFFS map page each (sequence
// numbers 0 and 1).
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

// The first 512 bytes of a HiFFS map page: magic, sequence, page index,
// 120 entries, 16 zero bytes and the checksum of the 127 words before it.
namespace hiffs {
constexpr std::uint32_t kMagic = 0x5DB3C70E;
constexpr std::uint32_t kEntries = 120;
constexpr std::uint32_t kFree = 0x00FFFFFF, kMapBlock = 0x00FFFFFC, kBad = 0x00FFFFF9;
// Writes the header and entries (entry i = entries[i], 0xFFFFFFFF past
// `count`), the zero field and the checksum into page[0..511].
void BuildMapPage(std::uint8_t* page, std::uint32_t sequence, std::uint32_t index, const std::uint32_t* entries,
                  std::uint32_t count);
std::uint32_t Checksum(const std::uint8_t* page);
// The next replacement below `below`: one lower, then one lower again for
// each listed bad block it meets, in one pass over the (ascending) list
// from its end.
std::uint32_t NextGoodBelow(const BadBlockMgr::BB_LIST_ENTRY* list, std::uint32_t n, std::uint32_t below);
}  // namespace hiffs

class BBMgr_TD_HIFFS : public BadBlockMgr {
public:
    explicit BBMgr_TD_HIFFS(const SchemeArgs& args);
    ~BBMgr_TD_HIFFS() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;

    std::uint32_t m_dwReservedStart = 0;
    std::uint32_t m_dwMapLogBlk1 = 0;
    std::uint32_t m_dwMapLogBlk2 = 0;
    std::uint32_t m_Map_PhyBlk_1[4] = {};
    std::uint32_t m_Map_PhyBlk_2[4] = {};
    std::uint8_t* m_pMapPage1[4] = {};
    std::uint8_t* m_pMapPage2[4] = {};
};
