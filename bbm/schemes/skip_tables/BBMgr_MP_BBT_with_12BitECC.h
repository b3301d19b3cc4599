// "MP BBT with 12BitECC": 8-bit devices with 2048 + 128-byte pages.  The
// top 5 % of the device is a replacement pool.  Partition 3 of the
// settings skips bad blocks from block 0 up to its end, keeping the
// logical pairs (7, 8) .. (13, 14) on consecutive good blocks; partition 4
// keeps its good blocks in place and replaces each bad one by the next
// pool block.  Page 0 of logical blocks 1 and 2 carries, per socket, the
// table of replacements and free pool blocks in four 538-byte sectors,
// each with a 20-byte BCH code (t = 12 over GF(2^13)).
//
// The scheme checks byte 512 of pages 0 and 1 of every block itself (0x00
// = bad) and uses that result only when every socket carries the table
// signature 0xBB 0xBB at bytes 512 and 513 of page 0 of blocks 1 and 2.
//
// Logical blocks outside partitions 3 and 4 stay on the block of their
// own number.  A socket that cannot take the layout (a bad block among
// blocks 0 to 2, a pool it cannot fill, an image block that would land on
// a bad, pool or taken block) is reported and gets no page programmed.
#pragma once

#include "bbm/schemes/skip_tables/skip_tables_kit.h"

class BBMgr_MP_BBT_with_12BitECC : public SkipTableScheme {
public:
    struct Partition {
        u32 Start, End, Length, Attribute;  // blocks; End exclusive
    };

    static constexpr u32 kMarkPos1 = 512;  // the controller's mark byte
    static constexpr u32 kMarkPos2 = 513;
    static constexpr u32 kSector = 538;  // 518 protected bytes + 20 code bytes
    static constexpr u32 kSectorData = 512;
    static constexpr u32 kCodeBytes = 20;

    explicit BBMgr_MP_BBT_with_12BitECC(const SchemeArgs& args);
    ~BBMgr_MP_BBT_with_12BitECC() override;

    // The 20 code bytes of one sector's 518 bytes: the remainder bits from
    // the highest power down, bit 7 first, then four 0 bits.
    static void SectorCode(const u8* sector, u8 code[kCodeBytes]);

    void Initialize() override;
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_dev_blocks * 5 / 100; }
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;

    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_MarkGetNumPages(int) override { return 2; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int index, int block, int& page, u16* cmp_data, u16* cmp_mask) override;
    BBMARK_RESULT BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
    bool BB_GetBadBlockInfo(u8* bb_bytes) override;

    const u8* TablePage(int s) const { return m_bBBTPageBuff[s]; }
    u8 FailedDuts() const { return m_failed; }

private:
    static bool TablePageCheck(int block, int page) { return page == 0 && (block == 1 || block == 2); }
    // The steps of Initialize, in their order.
    void CheckGeometry();
    void AllocateBuffers();
    void ReadPartitions();
    void EnableBlocks();

    // Fills the socket's pool table; false when the pool cannot be filled.
    bool MakeBRTable(int s);
    // The DUT mask of the sockets whose partition 3 or 4 has no room.
    u8 MapBlock();
    void GenBBTPage(int s);
    // Every image block the socket programs lands on a good block of its
    // own that is not in the pool.
    bool LayoutFits(int s);
    void FailSocket(int s);

    u8* m_pBBInfo = nullptr;
    u8* m_bBBTPageBuff[4] = {};
    u32* m_BB_RP_Table[4] = {};
    Partition* m_part_p = nullptr;
    u32 m_dwPartNum = 0;
    u32 m_dwPoolSize = 0;
    u8 m_bTableFound = 1;
    u8 m_poolFilled = 0;  // DUT bits of the sockets whose pool table is filled
    u8 m_failed = 0;      // DUT bits of the sockets that cannot take the layout
};
