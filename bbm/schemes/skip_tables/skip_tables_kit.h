// Common working of the skip-derived table and partition schemes: the page
// sizes in bytes, one block map per socket with its lookup, the per-socket
// bad-block list queries, the two mappings every scheme of the group is
// built from (bad blocks skipped upward inside a range, and a block placed
// on the n-th good block counted down from the top of the device), the
// partition map with its shortage report, and the error, event-log and
// console helpers.
#pragma once

#include <cstdint>

#include "bbm/schemes/direct/BBMgr_Skip.h"

class SkipTableScheme : public BBMgr_Skip {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;
    using s64 = std::int64_t;

    static constexpr u32 kNoBlock = 0xFFFFFFFFu;

    explicit SkipTableScheme(const SchemeArgs& args);
    // Returns the maps to the host.
    ~SkipTableScheme() override;

    // phys[s] = entry `logical` of socket s's map (no block: 0xFFFFFFFF).
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    const u32* BlockMap(int s) const { return m_dwBlockMap[s]; }

protected:
    void Log(const char* fmt, ...);
    void Debug(const char* fmt, ...);
    // The destructor's console line: every destructor of the chain calls it
    // with its own line, and the first (the object's own class) is written.
    void DtorNote(const char* line);

    // Takes the four maps from the host where still null; a refusal is
    // error 545 with the text.
    void AllocMaps(const char* fail_text);
    // Every entry of every map: no block.
    void ClearMaps();
    void ClearMap(int s);

    bool Listed(int s, u32 block) const;
    // Listed bad blocks b of socket s with lo <= b <= hi.
    u32 ListedIn(int s, s64 lo, s64 hi) const;
    // Logical start .. end take the good blocks from `start` upward.
    void MapSkipRange(int s, u32 start, u32 end);
    // Logical `logical` (counted from the device end: D - 1 the highest)
    // on the (D - logical)-th good block from the top of the device.
    u32 TopGoodBlock(int s, u32 logical) const;
    // The checks before one partition of the partition schemes is mapped:
    // bad blocks inside [start, end] counted, a shortage (more of them than
    // size - length) posted with the format (partition index, 4 - s) and
    // the socket reported, the range asserted.  Returns the count.
    u32 CheckPartition(int s, u32 index, u32 start, u32 end, u32 length, const char* shortage_fmt);
    // A page for the sockets in `duts` left out (null), the others keeping
    // what `mode` and `data` give them.
    static void LeaveOut(u8 duts, DATA_MODE_E& mode, u8* data[4]);

    u32 m_dwMainBytes;   // main-area bytes per page
    u32 m_dwSpareBytes;  // spare-area bytes per page
    u32 m_dwPageBytes;   // main + spare: the stride of page images
    u32* m_dwBlockMap[4];
    u32 m_dwPhysBlk[4];

private:
    bool m_dtor_noted = false;
};
