// Example images in the MediaTek formats, for the example jobs and the
// tests: raw page images of this device (64 pages of 2,048 main and 128
// spare bytes per block), main then spare area of each page.
//
// Every page's main area carries a pattern naming it (bytes 0-3 the block,
// 4-7 the page, big-endian, then a running count); the spare areas are
// erased (0xFF), so that no page reads as a bad-block mark.  The formats'
// tables are written over the pattern where each format keeps them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mtkimages {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kPpb = 64;
constexpr std::uint32_t kMain = 2048;
constexpr std::uint32_t kSpare = 128;
constexpr std::uint32_t kPageBytes = kMain + kSpare;
constexpr std::uint32_t kBlockBytes = kPpb * kPageBytes;

// The files `mtkimages DIR` writes, which the MediaTek example jobs program.
constexpr const char* kExampleFiles[] = {"mtk-im-file.bin", "mtk-wct.bin", "mtk-fdm.bin"};

struct Setting {
    std::string name;
    std::uint32_t value;
};

// An image of `blocks` blocks filled with the pattern.
Bytes PatternImage(std::uint32_t blocks);
std::size_t Offset(std::uint32_t block, std::uint32_t page);
void Put16(Bytes& image, std::size_t offset, std::uint32_t v);  // little-endian
void Put32(Bytes& image, std::size_t offset, std::uint32_t v);  // little-endian

// ---- IM file ("MTK WCT/SE2/CS5 Style V310") -------------------------------
//
// Block 0 (the dummy block, never programmed from the file) holds the
// header in page 0, the boot image table and the image table in page 1 and
// the control list in page 2.  Boot images: logical blocks 1-2 (the lowest
// good blocks) and 3 (two blocks reserved).  Code images: the CBR image at
// 4 (twice one CBR block, four reserved), image 1 at 6-8 with its mapping
// table in the first block, image 2 at 9-10 with the rotate flag and four
// reserved blocks.  Block 11 belongs to no image.  One file-system image of
// one region from block 12: a lead block, the mapping-table block 13 and
// four data blocks 14-17, whose list names physical blocks 600-609 with the
// tags alternating 0, 1 (entries 4-9 are the reserve).  The control list
// runs over physical blocks 0-7, then 16 onwards.
struct ImFile {
    // {start block, block count, flags, reserved blocks}
    std::vector<std::array<std::uint32_t, 4>> boot = {{1, 2, 0, 0}, {3, 1, 0, 2}};
    std::vector<std::array<std::uint32_t, 4>> images = {
        {4, 4, 0, 0}, {6, 3, 0x01, 0}, {9, 2, 0x40, 4}, {12, 6, 0x04, 0}};
    std::vector<std::uint32_t> ctrl;  // m_ctrlInfo.phyBlkIdx
    std::uint32_t page_size = kMain, block_kb = kPpb * kMain / 1024, io_width = 8;
    std::uint32_t feature = 0, fdm = 0x500, ecc = 3, imex = 1;
    std::uint32_t cbr_blocks = 1;  // m_normalCBRBlockCount
    // Table offsets in the file and the counts the header gives.
    std::uint32_t boot_at = Offset0(1), image_at = Offset0(1) + 256, ctrl_at = Offset0(2);
    int boot_count = -1, image_count = -1;  // -1: the tables' sizes
    std::uint32_t ctrl_size = 0xFFFFFFFF;   // 0xFFFFFFFF: ctrl.size()
    // The region header words 0-11 and its list.
    std::array<std::uint32_t, 12> region = {1, 2, 10, 4, 0, 4, 0, kMain + 100, 0, 0, 0, 0};
    std::vector<std::uint32_t> list;

    ImFile();
    Bytes Build() const;
    // The settings a job needs for it.
    static std::vector<Setting> Settings();

private:
    static constexpr std::uint32_t Offset0(std::uint32_t page) { return page * kPageBytes; }
};

// ---- "MTK NAND FDM 4.5" and "MTK File Trans format" ------------------------
//
// Sixteen partitions: boot blocks 0-2, block 3 with the firmware-update
// pages (FDM 4.5) or the list page in its last page (file-transfer format),
// partition 3 at 5-8 with its block map in its first block (FDM 4.5: eight
// blocks reserved), partition 4 at 9-11; then the file-system partition, a
// region of 256 blocks from block 40 holding 12 image blocks (40-51) in
// file-system order, its pattern block 52 and the map table in block 53.
struct FdmImage {
    bool file_trans = false;  // the first generation: no Max blocks, no version
    std::uint32_t fs_start = 40, fs_size = 256;
    static constexpr std::uint32_t kFsBlocks = 12;

    Bytes Build() const;
    std::vector<Setting> Settings() const;
};

// ---- "MTK WCT/SE2/CS5 Style" and its V306 revision (FMD 5, layout 1) -------
//
// Seven partitions (counted from 0): partition 0 at block 2 (blocks 0-1 are
// not programmed; block 0 holds the map table at main offset 8192, one
// entry per physical block in order), the ex-header blocks 3-4 (128 bytes
// at main offset 2,000), the firmware-update block 5, partitions 3 at 6-8,
// 4 at 9-10 (its block map from page 1) and 5 at 11-12; partition 6 is the
// file-system disk from block 13: one region of a lead block, the table
// block 14 and the data blocks 15-16, whose block table names physical
// blocks 540-546 in two groups, the reserve from entry 2 on.  V306 flags a
// U-Image (partition 3), a rotated partition 4 and a B-Image (partition 5);
// the first revision a U-Image on its last code partition.
struct WctImage {
    bool v306 = false;
    // The region's block table: physical block << 8 | group.
    std::vector<std::uint32_t> table = {540 << 8, 541 << 8 | 1, 542 << 8 | 1, 543 << 8, 544 << 8, 545 << 8, 546 << 8};

    Bytes Build() const;
    std::vector<Setting> Settings() const;
};

// A flat page (main, then spare) as the IM-file scheme writes it: 528-byte
// sectors of 512 data and 16 spare bytes, the bytes after the last whole
// sector erased.
Bytes ToSectors(const Bytes& flat);
Bytes FromSectors(const Bytes& sectors);  // the reverse (the lost tail 0xFF)

}  // namespace mtkimages
