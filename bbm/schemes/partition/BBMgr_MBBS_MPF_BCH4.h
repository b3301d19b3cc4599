// "Multi bad block scheme multi partition style" (249): the multi bad block
// layout for large-page devices with an on-flash bad-block table.
//
// The boot loader's partitions keep good blocks in place in groups of
// blocks, each group holding at least one good block; the other partitions
// skip bad blocks.  The table, two bits per block (11 good, 00 bad), lives
// in page 0 of the last two logical blocks, which each socket maps to the
// first two good blocks searching downwards from "BB-Table location": the
// main table carries "Bbt0", the mirror "1tbB", and every 512-byte sector of
// the table page its 4-bit BCH parity.  At power-up the table is read back
// in place of the factory marks: a device that carries one keeps the bad
// blocks it records, with its version counted up; a device without one gets
// a new table from its factory marks.
//
// Table page, logical layout (2,048-byte main area):
//   0 .. 2047            two bits per block, block b in byte b/4 at bits
//                        2(b%4) and 2(b%4)+1; 0xFF past the blocks
//   2048 + 8k .. +7      BCH parity of main bytes 512k .. 512k+511
//   2048 + 56 .. 59      signature
//   2048 + 60            version
// On the device each sector is followed by its parity (520 bytes a sector),
// then the spare bytes from logical 2048 + 32 on.
#pragma once

#include <cstdint>

#include "bbm/schemes/partition/mbbs_kit.h"

// The 4-bit BCH parity over GF(2^13) (x^13 + x^11 + x^10 + x^9 + x^7 + x^4 +
// 1) of len bytes into ecclen bytes: 52 bits, most significant first, the
// rest 0.  Data and parity are taken two bytes at a time, so an odd last
// byte of either is not used.
void BCH_4bits_m13(const std::uint8_t* data, std::uint8_t* ecc, int len, int ecclen);

class BBMgr_MBBS_MPF_BCH4 : public MbbsSkeleton {
public:
    using MbbsSkeleton::MbbsSkeleton;
    ~BBMgr_MBBS_MPF_BCH4() override;

    void Initialize() override;
    void PageDataGet(u32 logical, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int GetNumBlocksPreProg() override { return 2; }
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override { return TopTablePreProgBlock(index, phys); }
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16* cells[4]) override;
    int BB_TableGetNumPages() override { return int(m_dwBBTReservedBlocks); }
    bool BB_GetBadBlockInfo(u8* bb_bytes) override;

    void MapBlocks();
    void CreateBBT();
    void ConvertLogicPageToPhysicalPage(u8* phys, const u8* logic);
    void ConvertPhysicalPageToLogicPage(u8* logic, const u8* phys);

    // Read-only views.
    const u8* LogicPage(u32 s) const { return m_pLogicPage[s]; }
    u8 TablesFound() const { return m_BBTExist; }

    static constexpr u32 kSignatureAt = 2048 + 56;
    static constexpr u32 kVersionAt = 2048 + 60;

protected:
    // Steps of Initialize beside the kit's, in their order.
    void ReadTableSettings();
    void ReadTableBlocks();
    void AllocateTablePages();
    void ReadGoodBlocks();
    // Grouped strategy on partitions first..last.
    void MapBlocks_Branch1(u32 s, u32 first, u32 last);
    // The two table blocks of socket s.
    void MapBlocks_BBT(u32 s, u32 count);

    u8* m_pbMustBeGood = nullptr;
    u32 m_dwBBTLocation = m_dev_blocks - 1;
    u32 m_dwBBTReservedBlocks = 4;
    u32 m_dwUBootBlockGroup = 3;
    u32 m_dwBBTInitVersion = 0;
    u8 m_bBBTResetVersion = 0;
    u8* m_pLogicPage[4] = {};
    u8* m_pPhysPage[4] = {};
    u8 m_BBTExist = 0;
};
