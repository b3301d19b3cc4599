// "Skip_MX31": the image skips bad blocks from block 0 upward, and the four
// highest logical blocks go to the four highest good blocks of each socket.
// Their first eight pages carry the i.MX31 boot structure taken from image
// block D - 4, completed per socket with that socket's physical block
// numbers and bad-block count, with the controller's Hamming code of every
// 528-byte sector recomputed.
//
// Work space: five areas of eight page images; area 0 the structure as in
// the image, area s + 1 the copy completed for DUT s + 1.
//
// The two-ended map (data from the bottom, four boot blocks from the top)
// is shared by the i.MX51 schemes.
#pragma once

#include "bbm/schemes/skip_tables/skip_tables_kit.h"

class BBMgr_Skip_MX31 : public SkipTableScheme {
public:
    static constexpr u32 kSignature = 0x400DB1B1u;
    static constexpr u32 kEntries = 16;
    static constexpr u32 kFlagEmpty = 0x000000FFu;

    explicit BBMgr_Skip_MX31(const SchemeArgs& args);
    ~BBMgr_Skip_MX31() override;

    void Initialize() override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;

    // Byte position of data offset d of the structure's first sector.
    u32 DataPos(u32 d) const { return d <= 512 ? d : d + m_dwSectorSkip; }
    u8* Area(int area) const { return m_pWorkSpace + std::size_t(area) * m_dwAreaBytes; }

protected:
    // For an i.MX scheme that reads "Bad Block Marker Offset" its own way.
    struct OwnMarkOffset {};
    BBMgr_Skip_MX31(const SchemeArgs& args, OwnMarkOffset);

    // Boot-structure pages in the work space, from image block D - 4.
    void LoadBootStructure(u32 pages);
    // The 16 block-table entries, each block checked against the device.
    void ReadEntries();
    // Data part from block 0 (logical < D - M), boot part from the top.
    void MapTwoEnded();
    // Patches the fields of socket copies 1..4 that every i.MX scheme has.
    void PatchCommon(int s);
    virtual void CompareWordOutOfWorkspace(u32 value, u32 offset);
    u32 GetWordOutOfWorkspace(u32 offset) const;
    void PutWordIntoWorkspace(u32 value, u32 offset);

    u32 m_dwEntryFlag[kEntries] = {};
    u32 m_dwEntryBlock[kEntries] = {};
    u8* m_pWorkSpace = nullptr;
    u32 m_dwAreaBytes = 0;    // one area: the boot pages
    u32 m_dwBootPages = 8;    // pages of the structure per boot block
    u32 m_dwSectorSkip = 16;  // spare bytes after the first sector's data
};
