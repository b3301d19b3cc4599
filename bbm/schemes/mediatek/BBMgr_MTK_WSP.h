// "WSP NAND Training": the image keeps its block positions; every bad block
// of the data area is replaced by a block of a reserved area at the device
// end.  The last two good blocks of each device carry two copies of the
// table set: a header page with the next free replacement block, a bit mask
// with one bit per block (0 = bad) and the list of bad blocks, each page
// with a 22-bit parity per 256 bytes in its spare area.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/mediatek/mtk_common.h"

class BBMgr_MTK_WSP : public BadBlockMgr {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;

    explicit BBMgr_MTK_WSP(const SchemeArgs& args);
    ~BBMgr_MTK_WSP() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return m_dev_blocks; }
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    // Per socket: replacements, table blocks and tables; true = a socket
    // report was answered with "end".
    virtual bool CalculateReplacementBlks();

    // The spare parity of a 2,048-byte page: two 11-bit parities per chunk
    // of 256 bytes at spare offsets 8, 12, 24, 28, 40, 44, 56, 60.
    static void WriteSpareCode(const u8* main, u8* spare);

    u32 TableBlock(int s, int copy) const { return m_table_blk[s][copy]; }
    u32 DataBlocks() const { return m_data_blocks; }

private:
    // "Bad Block Table Size" and "Bit Mask Table Size", both required.
    struct TableSizes {
        u32 bbt = 0, mask = 0;
    };
    // The steps of Initialize, in their order.
    TableSizes ReadTableSizes();
    void TakeTableSizes(const TableSizes& t);
    void CheckTablePages() const;
    void AllocateBuffers();
    void CheckAreas() const;
    void EnableBlocks();

    bool Listed(int s, u32 block) const;

    u32 m_usBBTSize;
    u32 m_usBitMaskSize;
    u32 m_rba_start;
    u32 m_rba_size;
    u32 m_uba_start;
    u32 m_data_blocks;  // N: logical blocks of the data area
    u32 m_table_blk[4][2];
    u32 m_cursor[4];
    mtk::HostArray<u8> m_bbt[4];
    mtk::HostArray<u8> m_mask[4];
    mtk::HostArray<u8> m_page[4];
};
