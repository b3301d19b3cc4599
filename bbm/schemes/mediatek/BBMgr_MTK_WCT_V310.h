// "MTK WCT/SE2/CS5 Style V310": a MediaTek "IM file" (a raw dump of the
// target's pages, main area then spare area) placed per socket around the
// socket's bad blocks.
//
// The file's 48-byte header names three tables: the boot images, the image
// table (code images, then file-system images) and the control list of
// physical blocks the boot ROM walks after the first boot image.  The first
// boot image takes the lowest good blocks, the other boot images and the
// code images take blocks in control-list order, file-system images keep
// the blocks their region lists name and replace bad ones from the same
// list; logical block 0 goes to the last good block and carries the remark
// page by which a later run recognises a device it programmed.  Pages that
// hold block addresses are rewritten per socket and get a fresh BCH code;
// every page goes out as 528-byte sectors.
//
// Every count, offset and length read from the file is checked against the
// file, the page and the device before it is used (error 553 naming the
// field).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bbm/schemes/partition/BBMgr_Qualcomm.h"
#include "bbm/schemes/mediatek/mtk_common.h"

class BBMgr_MTK_WCT_V310 : public BBMgr_Qualcomm {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;

    static constexpr u32 kUnmapped = 0xFFFFFFFFu;
    static constexpr u16 BI_OFFSET[2] = {0x200, 0x200};
    static constexpr const char* REMARK_PATTERN = "REMARKED BLOCK";

    // Image table flags.
    enum : u32 {
        kFlagMapTable = 0x01,
        kFlagFirstFs = 0x04,
        kFlagSpace = 0x10,
        kFlagHeaderPage = 0x20,
        kFlagRotate = 0x40,
        kFlagLastCode = 0x80,
    };

    explicit BBMgr_MTK_WCT_V310(const SchemeArgs& args);
    ~BBMgr_MTK_WCT_V310() override;

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_MarkQueryPage(int index, int block, int& page, u16* values, u16* masks) override;
    BBMARK_RESULT BB_MarkAnalyzePageResult(int index, int block, u16* results) override;
    int BB_MarkGetNumPages(int) override { return 2; }
    bool BB_GetBadBlockInfo(u8* bb_bytes) override;

    // Image bytes into buf; skip_spare takes main areas only.
    bool GetImageData(std::uint64_t offset, u8* buf, u32 size, bool skip_spare, bool swap16);

private:
    struct TImage {
        u32 start, count, flags, reserved;
    };
    struct FsRegion {
        u32 w[12];
        std::vector<u32> list;
        u32 first;  // logical block of the region start
    };
    struct Record {
        u32 start, end, last;  // pages in allocation-index pages
    };
    struct Socket {
        mtk::HostArray<u32> map, alloc, bytes;
        mtk::HostArray<u8> unavailable, out;
        std::vector<Record> boot, code;
        u32 brlyt_start = 0, brlyt_end = 0;
        u32 a = 0, b = 0, c = 0;
        std::vector<std::unique_ptr<mtk::HostArray<u8>>> copies;  // per region, images in order
        int fs_image = -1, fs_region = -1;                        // last region located
    };

    // The fields of the file's 48-byte header that the set-up takes.
    struct ImHeader {
        u32 page_size = 0, block_kb = 0, io_width = 0;
        u32 feature = 0, fdm = 0, ecc = 0, imex = 0;
        u32 boot_table = 0, image_table = 0, control_list = 0;  // offsets
        u32 boot_count = 0, image_count = 0;
    };

    // The steps of Initialize, in their order.
    void AllocateMarks();
    ImHeader ReadHeader();
    void CheckHeader(const ImHeader& h) const;
    void ReadImageTables(const ImHeader& h);
    void ReadControlList(u32 ctrl);
    void AllocateSockets();
    void EnableBootAndCode();
    void ReadRemarkSettings();

    [[noreturn]] void ImageFail(u16 line, const char* field) const;
    void ReadTable(u32 offset, u32 count, std::vector<TImage>& out, const char* field);
    void InitCodeData();
    void InitFSData();
    void EnableBlocks(u32 first, u32 end);
    void DisableBlocks(u32 first, u32 end);
    u32 BlockData() const { return m_pages_per_blk * m_mainarea_sz_bytes; }
    u32 TableBlocks(const FsRegion& r) const { return (r.w[7] + BlockData() - 1) / BlockData(); }
    u32 TablePages(const FsRegion& r) const { return (r.w[7] + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes; }
    u8 Report(int s);
    u8 NotEnough(int s);
    bool BadBlockOverNum(int s, const TImage& img) const;
    int MakeLastGoodBlockTable(int s);
    int MakeBootRemapTable(int s);
    int MakeCodeRemapTable(int s);
    int MakeFSRemapTable(int s);
    void Put32(u8* page, u32 offset, u32 v) const;
    void Put16(u8* page, u32 offset, u16 v) const;
    void WriteBrlyt(u8* page, int s) const;
    void WriteList(u8* page, int s) const;
    void WriteSpace(u8* page, int s) const;
    bool WriteCodeMap(u8* page, int s, u32 j, u32 pg) const;
    // The copy of the region whose table blocks hold `log`; table = its first
    // table block.
    mtk::HostArray<u8>* RegionCopy(int s, u32 log, u32& table);
    void Finish(int s, const u8* work, bool rewrite);

    // The image.
    u8 m_header[48];
    std::vector<TImage> m_boot;
    std::vector<TImage> mImage;
    u32 m_codeImageCnt;
    u32 m_fsImageCnt;
    int m_space_image;  // the 0x10 image, -1 when none
    std::vector<u32> m_phyBlkIdx;
    u32 m_normalCBRBlockCount;
    std::vector<std::vector<FsRegion>> m_fs;  // per file-system image
    // Marks and the remark page.
    mtk::HostArray<u8> m_mark[2];
    mtk::HostArray<u8> m_factory;  // per block, DUTs whose own bad-block mark is set
    std::string m_remark;
    u16 m_good_bi[2];
    bool m_mark_error;
    mtk::HostArray<u8> m_work;
    Socket m_skt[4];
};
