// The UBI partition schemes.  Their partitions come from a header in image
// block 0 instead of from settings; every partition has a logical part (its
// data blocks in the image) and a physical part (a range of device blocks).
// The data of each partition go, on every socket, to the good blocks at and
// above its first physical block; a UBI partition also gets one extra
// logical block, appended after the image data, for every spare physical
// block of its range, and page 0 of each extra block receives the
// partition's template page.
//
// UbiPartitionScheme holds the family's mechanics: the header, the program
// enables, the block maps and the template pages of the extra blocks.
// UbiBlankScheme adds the blank-block rules of the later members: a UBI
// data block whose first page is blank in the image gets the template page
// instead, and an extra block gets it only where the image is blank.
#pragma once

#include <cstdint>

#include "bbm/schemes/partition/BBMgr_Qualcomm.h"
#include "bbm/schemes/partition/ubi_records.h"

class UbiPartitionScheme : public BBMgr_Qualcomm {
public:
    static constexpr std::uint32_t kUnmapped = 0xFFFFFFFFu;

    struct BlankInfo {
        std::uint32_t start;  // extra blocks are logical [start, end)
        std::uint32_t end;
    };

    explicit UbiPartitionScheme(const SchemeArgs& args);
    ~UbiPartitionScheme() override;

    void Initialize() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override { return m_img_blocks; }
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    std::uint32_t* m_dwBlockMap[4];  // m_img_blocks entries each, host memory
    std::uint8_t* m_pUbiPage[ubi::kMaxPartitions];
    ubi::PartInfo m_PartInfo[ubi::kMaxPartitions];
    BlankInfo m_Blank_info[ubi::kMaxPartitions];
    std::uint32_t m_num_partitions;
    std::uint32_t m_tot_img_blks;       // header + data + uncut extra blocks
    std::uint32_t m_tot_real_img_blks;  // header + data
    std::uint8_t m_IsUBIFS[ubi::kMaxPartitions];
    std::uint32_t m_dwHdrBlocks;
    std::uint8_t m_bCutToBlock0;

protected:
    // The family's differences, set by each scheme's constructor.
    bool m_cut_allowed = true;             // last extra range may be cut at m_img_blocks
    bool m_hdr_next_block_off = false;     // block H is switched off with the header
    std::uint32_t m_first_part_block = 0;  // device blocks below it are the scheme's own

    // Refuses page geometries the scheme's pages do not fit (error 553),
    // before anything else is set up.
    virtual bool CheckGeometry() { return true; }
    // Fills m_pUbiPage for the UBI entries; by default reads them from image
    // block 0 at a stride of one page.
    virtual void LoadTemplates();
    // After the UBI entries' enables, before the tail is switched off.
    virtual void InitializeMore() {}
    // Called at the start of each socket's map build, and once it is built.
    virtual void MapSocketBegin(std::uint32_t /*s*/) {}
    virtual void MapSocketEnd(std::uint32_t /*s*/) {}

    // The steps of Initialize, in their order.
    ubi::Header ReadHeader();
    void TakeHeader(const ubi::Header& h);
    void CountImageBlocks();
    void DisableHeaderBlocks();
    void EnableUbiPartition(std::uint32_t i);
    void DisableTail();
    bool AllocateMaps();

    void ReadTemplates(std::uint32_t stride);
    void MapBlocks();
    bool IsUbiEntry(std::uint32_t i) const { return m_IsUBIFS[i] == 1; }
    // Whether logical block b lies in UBI entry i's data blocks.
    bool InData(std::uint32_t i, std::uint32_t b) const;
    bool InExtra(std::uint32_t i, std::uint32_t b) const
    {
        return m_Blank_info[i].start <= b && b < m_Blank_info[i].end;
    }
    // Listed bad blocks of socket s in [lo, hi].
    std::uint32_t BadBetween(std::uint32_t s, std::uint32_t lo, std::uint32_t hi) const;
    // data[*] = page for all sockets (null: the page is not programmed).
    static void AllDuts(DATA_MODE_E& mode, std::uint8_t* data[4], std::uint8_t* page);
    // data[s] = page on the sockets that map logical block `block`.
    void MappedDuts(std::uint32_t block, DATA_MODE_E& mode, std::uint8_t* data[4], std::uint8_t* page) const;
    // Host memory of n bytes; error 545 when the host has none.
    std::uint8_t* Alloc(std::uint32_t n, std::uint16_t line);
    // Reads image bytes; a short read is error 553 naming what was read.
    void ImageRead(std::uint32_t offset, std::uint8_t* dst, std::uint32_t n, const char* what, std::uint16_t line);
    // Frees a host buffer and clears the pointer.
    void Release(void* p);
};

class UbiBlankScheme : public UbiPartitionScheme {
public:
    explicit UbiBlankScheme(const SchemeArgs& args);
    ~UbiBlankScheme() override;

    void Initialize() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    std::uint8_t* m_pBlankPage;
    std::uint32_t blankdatacheck;  // page 0 of currentblocknum was blank and replaced
    std::uint32_t currentblocknum;

protected:
    bool IsBlank(const std::uint8_t* page) const;
};
