// "BBM ZIMG": the multiple-partition skip layout, plus per socket a
// two-bit bad-block table in page 0 of the two highest good blocks ("Bbt0"
// primary, "1tbB" mirror) and two block heads, each in the first three
// blocks of a partition, that tell the target where every data block of the
// partition lies.  Table and head pages carry a three-byte line/column code
// per 512-byte sector in the spare area; heads end with a CRC.
#pragma once

#include <cstdint>

#include "bbm/bbt_table.h"
#include "bbm/schemes/partition/partition_kit.h"

namespace zimg {

enum ecc_size { ECC_128 = 128, ECC_256 = 256, ECC_512 = 512 };

// Three code bytes of a block of 128, 256 or 512 bytes (others: zeros).
void stm_ecc_gen(const std::uint8_t* data, std::uint8_t* ecc, ecc_size size);
// Bit 0: parity of bytes 0-255, bit 1: of bytes 256-511.
std::uint8_t stm_afm_lp1617(const std::uint8_t* data);
// The head CRC over `count` word values.
std::uint32_t CrcWords(const std::uint32_t* words, std::uint32_t count);
// The same over bytes taken as little-endian words; 0xFFFFFFFF for a length
// that is not a multiple of 4.
std::uint32_t crc32word(const void* buffer, unsigned int length);

constexpr std::uint32_t kHeadWords = 32768;

}  // namespace zimg

class BBMgr_BBM_ZIMG : public MpfSkeleton16 {
public:
    // The top blocks that hold the two table copies.
    static constexpr std::uint32_t kTableArea = 4;

    using MpfSkeleton16::MpfSkeleton16;
    ~BBMgr_BBM_ZIMG() override;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return false; }
    std::uint16_t* GetSpecialBBmark() override { return nullptr; }
    int GetNumBlocksPreProg() override { return 2; }
    u32 GetPreProgBlock(u32 index, u32 phys[4]) override;
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, std::uint16_t* cells[4]) override;
    // The tables of a socket that passed lie in the four top blocks: a copy
    // below them fails the socket.
    int BB_TableGetNumPages() override { return static_cast<int>(bbt::SearchedPages(Table())); }
    bool BB_GetBadBlockInfo(std::uint8_t* bb_bytes) override;

    // A socket's block head (0 = KFS0, 1 = KFS1), 32768 words.
    const u32* BlockHead(u32 s, int which) const { return which ? m_pBlockHeadKFS1[s] : m_pBlockHeadKFS0[s]; }

protected:
    void BuildMarkTable() override {}

private:
    // "ZIMG: SwVersion", "ZIMG: TotalBlocks" (the data blocks a head lists)
    // and "ZIMG: BlockHeadStartPartition" (the partition of head KFS0), and
    // which of them were given.
    struct HeadSettings {
        u32 sw_version, total_blocks, head_start;
        bool has_sw_version = false, has_total_blocks = false, has_head_start = false;
    };
    // The steps of Initialize, in their order.
    HeadSettings ReadHeadSettings() const;
    void TakeHeadSettings(const HeadSettings& h);
    void EnableHeads();
    void AllocateBuffers();

    // The table: "Bbt0"/"1tbB" and version 1 behind the main area; two-bit
    // cells, 00 bad, from byte 0 of the table buffer's 2048 bytes; read back
    // from page 0 of the four top blocks.
    bbt::Descriptor Table() const;
    void MapZimgBlocks();
    u32 GETBBTBLOCK(u32 s, u32 which);
    int mapBBT();
    int GenerateBlockHead();
    void SetSpareECC(u8* page);
    void SetSpareBBTSignature(u8* page, u32 block);
    void Flexmemcpy(u8* dst, const std::uint16_t* src, u32 words);
    // First block of the head partition (0 = KFS0, 1 = KFS1); kUnused when
    // that partition is not used.
    u32 HeadStart(int which) const;

    u8* m_pBBTableBuf[4] = {};
    u8* m_pPageBuf[4] = {};
    u32* m_pBlockHeadKFS0[4] = {};
    u32* m_pBlockHeadKFS1[4] = {};
    u8* m_pReadPageBuf[4] = {};
    u32 m_SwVersion = 0;
    u32 m_TotalBlocks = 0;
    u32 m_BlockHeadStartPartition = 2;
    u8* m_pBBInfo = nullptr;
    bbt::Scan m_scan;
    u32 m_dwDbgLevel = 0;
};
