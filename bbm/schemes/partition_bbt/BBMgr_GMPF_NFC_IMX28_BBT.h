// "Generic MPF NFC IMX28 BBT": devices that boot from NAND through the
// i.MX28 boot ROM.  The image starts with the ROM's boot area: the firmware
// configuration block (FCB) copies, then the discovered-bad-block table
// (DBBT) blocks, then the firmware from a configured block, then the
// product's partitions.  The boot area and partition 1 (partition 2 too
// while the DBBT is written) keep their physical places; a socket's bad
// block there is not written at all.  Each socket gets its own DBBT pages,
// and a per-job signature can be written into a chip-identification page.
//
// Pages that the ROM reads with the controller's error correction carry
// the controller's BCH code in software: a raw page is 10 metadata bytes
// followed by chunks of 512 data bytes and 13 parity bytes (t = 8 over
// GF(2^13)); chunk 0 covers the metadata too.
#pragma once

#include <cstdint>

#include "bbm/schemes/partition_bbt/gmpf_partitions.h"

namespace imx28 {

constexpr std::uint32_t kMetaBytes = 10;
constexpr std::uint32_t kChunkData = 512;
constexpr std::uint32_t kParityBytes = 13;
constexpr std::uint32_t kChunkStride = kChunkData + kParityBytes;

// 13 parity bytes of one chunk.  data points at the chunk's 512 data bytes;
// for chunk 0 (data_offset 0) the 10 metadata bytes before it are covered
// too.
void EncodeChunk(const std::uint8_t* data, std::uint8_t* ecc, int data_offset);
// Chunks of a raw page of `page_bytes` bytes that fit with their parity.
std::uint32_t ChunkCount(std::uint32_t page_bytes);
// Parity of every chunk of a raw page, stored after each chunk.
void EncodePage(std::uint8_t* page, std::uint32_t page_bytes);
// Inverted 32-bit byte sum of page[pos .. pos + count - 1], stored least
// significant byte first into out[0..3]; returns the value.
std::uint32_t CheckSum(const std::uint8_t* page, std::uint8_t* out, int pos, int count);
// 5-bit Hamming parity of one FCB byte.
std::uint8_t ByteParity(std::uint8_t d);

}  // namespace imx28

class BBMgr_GMPF_NFC_IMX28_BBT : public GmpfPartitions {
public:
    using GmpfPartitions::GmpfPartitions;
    ~BBMgr_GMPF_NFC_IMX28_BBT() override;

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int GetNumBlocksPreProg() override { return 0; }
    bool BBMDisturbBlankCheck() override { return true; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, std::uint16_t* cells[4]) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(std::uint8_t* bb_bytes) override;

    // Built pages of a socket (after BadBlocksReadNotify with the DBBT on).
    const u8* DbbtHeaderPage(u32 s) const { return m_pDBBTPage[s]; }
    const u8* DbbtTablePage(u32 s) const { return m_pBBTPage[s]; }

protected:
    void NotePartitionError(PartitionError e, u32 index) override;
    bool Skips(u32 j) const override { return j >= 2 || (j == 1 && m_dwDBBTCreate == 0); }
    bool BootPartition(u32 j) const override { return j < 2; }
    void EnablePlan() override;

private:
    // "Debug Messages in Eventlog", "iMX FW Starting Block #", "iMX FCB
    // Copies", "iMX DBBT Create?", "iMX DBBT Copies (if enabled)", "iMX
    // DBBT last partition included in DBBT", "ChipID-Programming" and
    // "ChipID-Sector", all optional.
    struct BootSettings {
        u32 debug_level, fw_start_block, fcb_copies, dbbt_create, dbbt_copies, dbbt_last_part, chip_id_prog,
            chip_id_block;
    };
    // The steps of Initialize, in their order.
    BootSettings ReadBootSettings();
    void TakeBootSettings(const BootSettings& b);
    void ReadChipIdSignature();
    void AllocateBuffers();

    void LoadDbbtTemplate();
    void CreateDBBTPage();
    void CheckFcb(u32 block, u32 page, const u8* image_page);
    void ChipIdPage(u32 block, u32 page, u8* data[4], ImagePageInfo& window);
    void PostChecksum(const u8* page, const u8 sum[4], int pos, int count);
    u32 DbbtCount(u32 s) const;

    u8* m_pDBBTPage[4] = {};
    u8* m_pBBTPage[4] = {};
    u8* m_pDBBTTemplate = nullptr;
    std::int32_t m_iDBBTHeaders = -1;
    u32 m_dwDBBTBadCnt[4] = {};
    // Per socket: a DBBT header page, and then its table page, read back.
    bool m_bDBBTHeader[4] = {};
    bool m_bDBBTTable[4] = {};
    u32 m_dwFWStartBlock = 8;
    u32 m_dwFCBCopies = 4;
    u32 m_dwDBBTCreate = 0;
    u32 m_dwDBBTCopies = 4;
    u32 m_dwDBBTLastPart = 0;
    u32 m_dwDBBTLimitBlock = 0;
    u32 m_dwChipIDProg = 0;
    u32 m_dwChipIDBlock = 4096;
    u8 m_byChipIDSig[32] = {};
    bool m_bEncoderReady = false;
};
