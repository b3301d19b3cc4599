// "Skip in Partitions with Table": logical blocks go to physical blocks in
// pairs; a physical pair with a bad block is skipped whole.  The image's
// table partition starts with eight blocks of information records, which
// are patched per socket with the socket's physical blocks and counts; the
// 13-byte BCH code of every patched 512-byte sector is recomputed.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_Skip_Partition_Table() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    // The 13 code bytes of a 512-byte sector and its 3 protected spare bytes.
    static void Ecc_13B_BCH(const u8* sector, const u8* spare3, u8 code[13]);

    u32 m_dwDevPartitionSt[2] = {0, 64};
    u32 m_dwDevPartitionLen[2] = {0, 3776};
    u32 m_dwDataStart = 112;
    u32 m_dwFreeBlocks = 208;
    u32* m_dwBlockMap[4] = {};
    u8* m_pPageBuf[4] = {};
    u32 m_dwGoodBlocks[4] = {};
    u32 m_dwBadPairBlocks[4] = {};
    u32 m_dwSparePairs[4] = {};

    // The record that carries the spare-pair list.
    static constexpr u32 kLastRecord = 235;

private:
    // "SPWT:Table Partition Start Block", "SPWT:Table Partition Block
    // Number", "SPWT:Data Partition Start Block" and "SPWT:Free Block
    // Numer", each with its default when not given.
    struct PartitionSettings {
        u32 table_start = 64, table_blocks = 3776, data_start = 112, free_blocks = 208;
    };
    // The steps of Initialize, in their order.
    void AllocateBuffers();
    PartitionSettings ReadPartitionSettings() const;
    void TakePartitionSettings(const PartitionSettings& p);
    void CheckLayout() const;

    void MapBlocks(int s);
    u32 Map(int s, u32 logical) const;
    // Record number of a page, or -1 when the page carries none.
    long Record(u32 logical, u32 page) const;
    void PatchPage(int s, u32 logical, u32 page, u8* buf) const;
};
