// "Motorola NAND": the image block for block, every bad data block replaced
// by a good block of a reserve at the top of the device, and five table
// blocks in the five highest good blocks of each socket: three copies of a
// 2-bit bad-block table and two copies of a 16-bit replacement table.  Each
// table block carries a four-character marker at the end of its first
// page; every table page carries a 3-byte Hamming code per 512 bytes.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_Motorola_NAND : public BadBlockMgr {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;

    explicit BBMgr_Motorola_NAND(const SchemeArgs& args);
    ~BBMgr_Motorola_NAND() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBmark; }

    virtual void MapTableGenerate();
    virtual u32 FindReplacement(u32 block, u16 index, int socket);
    virtual void UPDATE_BBT(u32 block, u8* table);
    virtual void UPDATE_BBM(u32 block, u8* table, u32 replacement);
    virtual void InsertTableMarker(u32 logical, u8* page);

    // The 3-byte code of one 512-byte sector seen as 256 16-bit words
    // (width 1: little-endian byte pairs, 2: bus words stored high byte
    // first): line parities over the words, column parities over the bits.
    static void ECC_Hamming_3BYTE(const u8* data, u8 code[3], int width);

    static const char NFI_MARKER[4];
    static const char BBT0_MARKER[4];
    static const char BBT1_MARKER[4];
    static const char BBM0_MARKER[4];
    static const char BBM1_MARKER[4];

    u8* m_pBlankPage = nullptr;
    u32 m_dwBBTPages = 0;
    u32 m_dwBBMPages = 0;
    u16 m_wMarkerLen;
    u32 m_dwReserveTop;
    u8* m_pBBT[4] = {};
    u8* m_pBBM[4] = {};
    u16* m_pSpecialBBmark = nullptr;

private:
    u32 MainBytes() const { return m_page_size * m_dev_word_size; }
    u32 FirstTableBlock() const { return m_img_blocks - m_blk_bad_max - 5; }  // L - 5
    u32 ReserveStart() const { return m_dev_blocks - m_blk_bad_max - 5; }     // R
    bool Listed(int s, u32 block) const;
    // The (n+1)-th good block of the socket counted down from the top.
    u32 TopGood(int s, u32 n) const;
    void WriteCodes(u8* page) const;
};
