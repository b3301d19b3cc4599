// "1000 Logical Block Skip": the device is cut into zones of 1024 blocks;
// each zone holds 1000 logical blocks (the first zone 1001) from its first
// block on, skipping the zone's bad blocks, and its last blocks absorb
// them.  No block moves into another zone.  "1000 Logical Block Skip 2.0"
// places exactly 1000 logical blocks in every zone and has no per-zone
// limit of its own.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_1000_Logical_Block_Skip : public BadBlockMgr {
public:
    explicit BBMgr_1000_Logical_Block_Skip(const SchemeArgs& args);

    void Initialize() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    int BadBlocksReadNotify() override;
    ~BBMgr_1000_Logical_Block_Skip() override;

    std::uint16_t m_usZones;

    static constexpr std::uint32_t kZoneBlocks = 1024;
    static constexpr std::uint32_t kSparePerZone = 24;
    static constexpr std::uint32_t kZoneLimit = 22;

    // What tells the two schemes apart.
    struct Layout {
        bool first_zone_extra;  // zone 0 holds 1001 logical blocks
        bool zone_limit;        // at most 22 bad blocks per zone
        const char* dtor;
    };

protected:
    BBMgr_1000_Logical_Block_Skip(const Layout& layout, const SchemeArgs& args);

    const Layout* m_layout;
};

class BBMgr_2_1000_LogBlock_Skip : public BBMgr_1000_Logical_Block_Skip {
public:
    explicit BBMgr_2_1000_LogBlock_Skip(const SchemeArgs& args);
};
