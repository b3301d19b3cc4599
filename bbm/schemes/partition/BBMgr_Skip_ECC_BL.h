// "Skip ECC BL": the 16-partition layout, plus a small block map for the
// boot loader in the first page of the device.  Code started from page 0 of
// block 0 finds there, at bytes 8..39, the low eight bits of the physical
// blocks that hold logical blocks 1..32 on this very device; the page's
// spare area carries the SmartMedia code of the page as changed.  Each
// socket therefore gets its own version of that one page.
#pragma once

#include <cstdint>

#include "bbm/schemes/partition/partition_kit.h"

// The SmartMedia Hamming code of 256 bytes: line parities in ecc1 (address
// bits 7..4) and ecc2 (bits 3..0), column parities in ecc3 bits 7..2, all
// stored inverted, ecc3 bits 1..0 set.
void SmartMediaEcc21(const std::uint8_t* data, std::uint8_t* ecc1, std::uint8_t* ecc2, std::uint8_t* ecc3);

class BBMgr_Skip_ECC_BL : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;
    ~BBMgr_Skip_ECC_BL() override;

    static constexpr u32 kMapEntries = 34;  // entry i: logical block i + 1; the last stays 0xFF

    void Initialize() override;
    void PageDataGet(u32 logical, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    // The mark table is built but not handed out: the image side is not
    // checked for marks.
    bool HasSpecialBBmark() override { return false; }
    u16* GetSpecialBBmark() override { return nullptr; }

    const u8* BootMap(u32 s) const { return m_pBootMap[s]; }

protected:
    u32 MarkTableEntries() override { return m_spare_sz * m_dev_word_size; }

    u8* m_pBootMap[4] = {};
    u8* m_pBootPage[4] = {};
};
