// "ADI With HiFFS System": the HiFFS map blocks of "MTK_MTD_MP" with a boot
// area and a spare-area code.
//
// Blocks 0..7 are a boot area whose first "BootCode SizeBlock" blocks hold
// the boot code, skipped past each socket's bad blocks; the rest of the
// boot area is padding and not programmed.  The reserved area is the top
// `m_blk_bad_max` + N blocks ("HiFFS Version" N, 0 meaning 2): its lowest N
// good blocks are the map copies, each holding the whole map (120 entries a
// page, as many pages as the area needs), and bad user blocks are replaced
// from its top downward.  Map pages carry the ADI main-area code of their
// first 512 bytes in the spare area.  The logical blocks are the user
// blocks, then the N map copies, which are programmed before the image.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_ADI_HiFFS : public BadBlockMgr {
public:
    using u8 = std::uint8_t;
    using u32 = std::uint32_t;

    explicit BBMgr_ADI_HiFFS(const SchemeArgs& args);
    ~BBMgr_ADI_HiFFS() override;

    void Initialize() override;
    void NewImageDataNotify() override {}
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dwUserBlocks + MAP_TABLE_NUM_BLOCKS; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int GetNumBlocksPreProg() override { return static_cast<int>(MAP_TABLE_NUM_BLOCKS); }
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override;
    virtual int BMPBufferGenerate();

    // Spare bytes 0..15 of a map page whose main bytes start at `main`.
    static void MapPageSpare(const u8* main, u8* spare);

    u32 MAP_TABLE_NUM_BLOCKS = 0;
    u32 m_dwBootCodeSizeBlock = 0;
    u32 m_dwBootAreaBlks = 8;
    u32 m_dwReservedBlks = 0;
    u32 m_dwReservedStart = 0;
    u32 m_dwUserBlocks = 0;
    u32* m_pdwMapEntry[4] = {};
    u32* m_pdwBootBlkMap[4] = {};
    u32* m_pdwMapBlk[4] = {};
    u8* m_pMapPageBuf[4] = {};
    u8* m_pFillPage = nullptr;

private:
    // "HiFFS Version" and "BootCode SizeBlock", both required.
    struct MapSettings {
        u32 version = 0, boot_code_blocks = 0;
    };
    // The steps of Initialize, in their order.
    MapSettings ReadMapSettings();
    void TakeMapSettings(const MapSettings& m);
    void AllocateBuffers();
    void EnableBlocks();

    void BootLoaderBlockMapGenerate();
    bool Listed(int s, u32 block) const;
    u32 MapPagesPerCopy() const;
    void* Take(u32 bytes);
};
