// "MTK WCT/SE2/CS5 Style": a MediaTek handset image (boot and code images in
// partitions, then the flash disk manager's file-system area) laid out per
// socket around that socket's bad blocks.
//
// The image is a full NAND image with spare areas and carries the map table
// that the MediaTek download tool wrote for an ideal device.  Code
// partitions are skip-mapped (FMD 4) or follow the image's map table
// (FMD 5); the file-system area follows the region rules of the disk
// manager: FMD 4 uses fixed 256-block regions led by a pattern block, FMD 5
// regions described by headers in the image, with bad data blocks replaced
// from each region's reserve.  Pages that name physical blocks (boot header,
// block maps, FOTA list and space pages, ex-header, pattern and mapping
// table pages) are rewritten per socket with a recomputed spare area.
//
// Every count, offset and length taken from the image is checked against
// the image, the page and the device before it is used; a bad one ends the
// job with error 553 naming the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bbm/schemes/partition/BBMgr_Qualcomm.h"
#include "bbm/schemes/mediatek/mtk_common.h"
#include "bbm/schemes/mediatek/mtk_spare.h"

class BBMgr_MTK_WCT : public BBMgr_Qualcomm {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;

    enum { kMaxParts = 16 };
    static constexpr u32 kUnmapped = 0xFFFFFFFFu;
    static constexpr u32 kFmd5 = 0x500;

    // Partition attribute bits.
    enum : u32 {
        kAttrBlockMap = 0x01,    // first block holds the block map; tag "ENFB"
        kAttrReserved = 0x02,    // tag "RESB"
        kAttrFileSystem = 0x04,  // layout 1: starts the file-system area
        kAttrListFirst = 0x08,   // also named in the first list record
        kAttrUImage = 0x10,      // U-Image: last code partition only
        kAttrMapOnPage1 = 0x20,  // layout 1: block map starts on page 1
        kAttrRotate = 0x40,      // (V306) FMD 5: first block moves to the end
        kAttrBImage = 0x80,      // (V306) B-Image: last code partition only
    };

    explicit BBMgr_MTK_WCT(const SchemeArgs& args);
    ~BBMgr_MTK_WCT() override;

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    // Map-table entry `index` of the image (FMD 5): counted in main data.
    u32 GetBlkDataInFile(u32 index);

protected:
    // One FMD 5 bad-block replacement in a file-system region.
    struct RemapRecord {
        u8 region;
        u16 index;  // data block of the region
        u8 group;
        u16 next_slot;  // slot + 1
        u16 slot;       // reserve index / group count
    };
    struct RegionInfo {
        u32 log_blk_num;         // the region's table block
        u32 mapping_table_size;  // bytes
    };
    // An FMD 5 region header with its block table, as the image holds it.
    struct Region {
        u32 first;  // first logical block of the region
        u32 lead;
        u32 groups;
        u32 entries;
        u32 data_blocks;
        u32 reserve_start;
        u32 table_bytes;
    };

    [[noreturn]] void ImageFail(u16 line, const char* field) const;
    // The block maps are indexed by the code partitions' blocks: each one
    // given must lie wholly on the device (553 "Partition Address exceeds
    // device size." otherwise).
    void CheckCodePartitions(u16 line) const;
    // The start of a partition the maps are built from; one not given
    // cannot place them (the same error).
    u32 MappedStart(u32 p, u16 line) const;

    // ---- settings and checks ----
    // "FMD Version", "ECC Version", "Feature set" (required) and "Map
    // Table Offset".
    struct VersionSettings {
        u32 fmd = 0, ecc = 0, feature = 0, map_table_offset = 0;
    };
    // Layout 1: "Ex-Header Block" (two block numbers, the second in the
    // upper half) and "Ex-Header Addr".
    struct ExHeaderSettings {
        u32 blocks = 0, addr = 0;
    };
    // A partition's start block and size, its attribute and its limit of
    // blocks, as the partition table takes them.
    struct PartitionSettings {
        u32 start = kUnmapped, size = 0, attribute = 0, max_blocks = 0;
    };
    // The steps of Initialize, in their order.
    VersionSettings ReadVersionSettings();
    void TakeVersions(const VersionSettings& v);
    ExHeaderSettings ReadExHeaderSettings();
    void TakeExHeaderPlace(const ExHeaderSettings& x);
    void ReadFileSystemArea();
    void ReadPartitionCount();
    PartitionSettings ReadPartition(u32 i);
    void CheckPartitions();
    void ReadPatternPage();
    void DisableHeaderBlocks();
    void SetUpFmd5FileSystem();
    void SetUpFmd4FileSystem();
    void EnableCodePartitions();
    // Steps the FDM 4.5 design takes too.
    // Partition i's settings into the partition table; a start given beyond
    // the device is 553 "Partition Address exceeds device size.".
    void TakePartition(u32 i, const PartitionSettings& p, u16 line);
    void CheckPartitionStart(u32 start, u16 line) const;
    void SetSpareLayout(bool large, u32 table_sectors, bool table_value);
    // Each socket's block map and page buffer and, when given, its element
    // of `extra` (extra_n elements of extra_fill); 553 "Out of memory." at
    // the first the host refuses.
    void AllocateSocketBuffers(mtk::HostArray<u32>* extra, std::size_t extra_n, u8 extra_fill);

    u32 Layout() const { return m_Feature & 3; }
    // Reads the partition attribute checks of layout 1 (U-Image position).
    virtual void CheckCodeImageFlags();
    // Code partitions before the partition table is read.
    virtual u32 InitialCodeCount() const { return Layout() != 1 ? m_max_partitions : 0; }
    virtual bool CommitHeaderDisable() const { return true; }
    virtual bool AllocExHeaders();
    // Layout 1: a partition whose attribute has bit 2 starts the file system.
    virtual void LayoutOneFsPartition(u32 i);

    // ---- image access ----
    // len image bytes from `offset`; a short answer is error 553 naming field.
    void ReadImage(std::uint64_t offset, u8* buf, u32 len, const char* field);
    // A little-endian word of the image (16-bit pairs swapped first on a
    // 16-bit bus).
    u32 ImageWord(std::uint64_t offset, const char* field);
    // The image offset of main-data byte q (spare areas not counted).
    std::uint64_t MainToImage(std::uint64_t q) const;
    std::uint64_t BlockImageBytes() const { return std::uint64_t(m_pages_per_blk) * m_page_sz_bytes; }
    // Reads an FMD 5 region header at logical block `first`; `table` gets
    // its block table when non-null.
    Region ReadRegion(u32 first, std::vector<u32>* table = nullptr);

    // ---- block mapping ----
    bool IsBad(int s, u32 block) const;
    u32 BadIn(int s, u32 lo, u32 hi) const;  // listed bad blocks in [lo, hi]
    // The n-th good block counted from b.
    u32 SkipMap(int s, u32 b, u32 n) const;
    // MisCompare of one socket (which then gets no maps); returns the
    // host's answer.
    u8 ReportSocket(int s);
    // Every socket's maps once the bad blocks are read and within their
    // limits; nonzero when a socket report was answered with "end".
    virtual int MapBlocks();
    int FMD4MapBlocks();
    int FMD5MapBlocks();
    int FMD4MapFs(int s);
    int FMD5MapFs(int s);
    // Partitions first_part .. end - 1 from the base their predecessor gives.
    void MapByBase(int s, u32 first_part, u32 end);
    // File-system block number of image file-system block j (FMD 4).
    virtual u32 FsMapEntry(u32 j);
    // After FMD 5 partition p is placed (V306 rotates it).
    virtual void AfterFmd5Partition(int s, u32 p);
    virtual void MakeFSData();
    std::uint64_t FsDiskCount() const;
    void FsDisk(u32 d, u32& start, u32& size) const;

    // ---- pages ----
    u32 BlkValue(int s, u32 logical) const;  // what a table stores
    bool UImage() const;
    // What the FOTA space and list pages list, by layout.
    struct SpaceRules {
        u32 first, end;    // partitions first .. end - 1 have entries
        u32 listed_below;  // entries for partitions from here on are zero
        u32 listed;        // the count at offset 4
        int skip;          // a partition whose entry is zero (-1: none)
        int u_entry;       // partition in bytes 0-7 of the 16-byte entry (-1: 0xFF)
        int b_entry;       // partition in bytes 8-15 (-1: 0xFF)
    };
    struct ListRules {
        u32 first, end;  // records for partitions first .. end
        u32 limit;       // partitions from here on get 0
        u32 count;       // the count behind the records
        int skip;        // a partition whose record keeps the image (-1: none)
    };
    virtual SpaceRules SpacePageRules() const;
    virtual ListRules ListPageRules() const;
    void MakeBootHeaderPage(u8* buf, int s);
    void MakeSpacePage(u8* buf, int s);
    void MakeListPage(u8* buf, int s);
    void MakeListHeaderPage(u8* buf, int s);
    // n entries of partition i's block map starting at entry `from`.
    void MakeBlockMapPage(u8* buf, int s, u32 i, u32 from, u32 n);
    void MakeMappingTablePage(u8* buf, int s, u32 page, u32 region);
    // Layout 1: the ex-header of every socket, once the maps stand.
    virtual void AfterMaps();
    void MakeExHeaderPage();
    // Socket s's block values in the 128 ex-header bytes.
    virtual void ExHeaderBytes(int s, u8* out);
    // The ex-header that socket s writes into a page of `block`.
    virtual const u8* ExHeaderFor(int s, u32 block);
    // The 128 image bytes at "Ex-Header Addr" of `block`.
    void GetExtBlkData(u8* out, u32 block);
    void PutExHeader(u8* page_buf, u32 page, const u8* ex);
    // Which page kind (block, page) is; 0 = not rewritten.
    enum PageKind {
        kPlain = 0,
        kBootHeader,
        kList,
        kListHeader,
        kSpace,
        kBlockMap,
        kExHeader,
        kPattern,
        kMappingTable
    };
    virtual PageKind Classify(u32 block, u32 page, u32& arg, u32& arg2);
    virtual void BuildPage(PageKind kind, u8* buf, int s, u32 block, u32 page, u32 arg, u32 arg2);
    void SetSpare(u8* buf, bool table, u32 value);
    // Whether rewritten pages of a 16-bit device are byte-swapped around the change.
    virtual bool SwapPages() const { return m_dev_word_size == 2; }

    // Partition table.
    u32 m_dwPartitionStartBlock[kMaxParts];
    u32 m_dwPartitionSize[kMaxParts];
    u32 m_dwPartitionAttribute[kMaxParts];
    u32 m_dwPartitionMaxblocks[kMaxParts];
    u32 m_max_partitions;

    u32 m_ecc_version;
    u32 m_fmd_version;
    u32 m_Feature;
    u32 m_num_code_partitions;
    u32 m_num_fs_partitions;
    u32 m_map_table_offset;
    u32 m_FS_Start_L;
    u32 m_FS_Start_P;
    u32 m_fs_phys_blocks;
    u16 m_region_num;
    u32 m_logical_blk_num;
    u32 m_header_blocks;
    bool m_fs_present;
    u16 m_ex_header0;
    u16 m_ex_header1;
    u32 m_ex_addr;
    mtk::SpareLayout m_spare;

    mtk::HostArray<u32> m_dwBlockMap[4];
    mtk::HostArray<u32> m_dwMapTableIndex[4];
    mtk::HostArray<u8> m_page_buf[4];
    mtk::HostArray<u8> m_pattern_data;
    mtk::HostArray<u8> m_ex_header[4];
    mtk::HostArray<u32> m_BadBlksInRegion[4];
    mtk::HostArray<RemapRecord> m_RemapRecords[4];
    u32 m_remap_count[4];
    u8 m_dropped;  // DUTs reported at this power-up: no maps are built for them
    mtk::HostArray<RegionInfo> m_logical_remap_blk;
};
