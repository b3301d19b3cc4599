/*
 * Builds raw page images in memory, along with the job settings that go with them. Each Build
 * starts from PatternImage, which fills every main area and leaves the spare areas 0xFF, then
 * writes its tables over the pattern with Put16 and Put32, so the pattern has to come first. The
 * Settings methods repeat block numbers and offsets that Build uses, so the two must be changed
 * together. ToSectors and FromSectors stand apart from the builders and rearrange a single page.
 */
#include "mtkimages/mtk_images.h"

#include <algorithm>

namespace mtkimages {

// Counts whole raw pages, spare areas included, so the result indexes the image and is no
// main-area offset: Offset(13, 1) is (13 * 64 + 1) * 2176 = 1812608. The cast widens the
// arithmetic before the multiplication.
std::size_t Offset(std::uint32_t block, std::uint32_t page)
{
    return (std::size_t(block) * kPpb + page) * kPageBytes;
}

Bytes PatternImage(std::uint32_t blocks)
{
    Bytes image(std::size_t(blocks) * kBlockBytes, 0xFF);
    for (std::uint32_t b = 0; b < blocks; ++b)
        for (std::uint32_t p = 0; p < kPpb; ++p) {
            std::uint8_t* page = &image[Offset(b, p)];
            for (std::uint32_t i = 0; i < kMain; ++i)
                page[i] = std::uint8_t(i * 3 + b * 7 + p * 13);
            // The running count alone does not tell pages apart: block 13 page 0 and block 0 page
            // 7 both start from 91. These eight bytes, written over it, make each page unique.
            for (int i = 0; i < 4; ++i) {
                page[i] = std::uint8_t(b >> (24 - 8 * i));
                page[4 + i] = std::uint8_t(p >> (24 - 8 * i));
            }
        }
    return image;
}

// Keeps the low 16 bits of `v`. Neither this nor Put32 checks bounds, so the caller must pass an
// offset whose bytes all lie inside the image.
void Put16(Bytes& image, std::size_t offset, std::uint32_t v)
{
    image[offset] = std::uint8_t(v);
    image[offset + 1] = std::uint8_t(v >> 8);
}

void Put32(Bytes& image, std::size_t offset, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        image[offset + i] = std::uint8_t(v >> (8 * i));
}

// ---- IM file ------------------------------------------------------------------

ImFile::ImFile()
{
    // The control list skips 8-15: index 7 gives 7, index 8 gives 16 and index 49 gives 57.
    for (std::uint32_t i = 0; i < 50; ++i)
        ctrl.push_back(i < 8 ? i : i + 8);
    // Physical block in the upper bits, tag in the low byte: entry 1 is 601 << 8 | 1.
    for (std::uint32_t i = 0; i < 10; ++i)
        list.push_back((600 + i) << 8 | (i % 2));
}

Bytes ImFile::Build() const
{
    Bytes img = PatternImage(18);
    // The tables are read from main areas only; keep each one in a page.
    auto table = [&](std::uint32_t at, const std::vector<std::array<std::uint32_t, 4>>& t) {
        if (at + 16 * t.size() > img.size())
            return;  // a table placed outside the file on purpose
        for (std::size_t i = 0; i < t.size(); ++i)
            for (int w = 0; w < 4; ++w)
                Put32(img, at + 16 * i + 4 * w, t[i][w]);
    };
    Put16(img, 0, page_size);
    Put16(img, 2, block_kb);
    img[8] = std::uint8_t(io_width);
    img[9] = std::uint8_t(feature);
    img[10] = std::uint8_t(feature >> 8);
    img[11] = std::uint8_t(feature >> 16);
    Put16(img, 12, fdm);
    Put16(img, 14, ecc);
    Put32(img, 16, imex);
    Put32(img, 32, boot_at);
    Put32(img, 36, image_at);
    Put32(img, 40, ctrl_at);
    // A count of 0 or more goes into the header as given while the whole table is still written,
    // so a test can make the two disagree. `ctrl_size` works the same way for the control list.
    Put16(img, 44, boot_count < 0 ? std::uint32_t(boot.size()) : std::uint32_t(boot_count));
    Put16(img, 46, image_count < 0 ? std::uint32_t(images.size()) : std::uint32_t(image_count));
    table(boot_at, boot);
    table(image_at, images);
    Put32(img, ctrl_at, ctrl_size == 0xFFFFFFFF ? std::uint32_t(ctrl.size()) : ctrl_size);
    for (std::size_t i = 0; i < ctrl.size(); ++i)
        Put32(img, ctrl_at + 4 + 4 * i, ctrl[i]);

    // The CBR block count in the first page of the CBR image.
    Put32(img, Offset(4, 0) + 20, cbr_blocks);

    // The region: header and list at its first block, the mapping table
    // (no entry replaced: 0xFFFF; the counters 0) in the block after it.
    const std::size_t r = Offset(12, 0);
    // The twelve words take 48 bytes, which is why the list starts at r + 48. They are written as
    // they stand and do not follow the length of `list`.
    for (int w = 0; w < 12; ++w)
        Put32(img, r + 4 * w, region[std::size_t(w)]);
    for (std::size_t k = 0; k < list.size(); ++k)
        Put32(img, r + 48 + 4 * k, list[k]);
    for (std::uint32_t p = 0; p < 2; ++p)
        std::fill_n(img.begin() + std::ptrdiff_t(Offset(13, p)), kMain, std::uint8_t(0xFF));
    // region[7] is the main-area offset, counted from the start of block 13, at which the 16 bytes
    // of counters end. The default 2148 puts them at bytes 84-99 of page 1. The limits keep all
    // eight inside that page's main area: 2064 starts them at byte 0, 4096 ends them at byte 2047.
    if (region[7] >= kMain + 16 && region[7] <= 2 * kMain)  // the counters in page 1
        for (std::uint32_t t = 0; t < 8; ++t)
            Put16(img, Offset(13, 1) + region[7] - 16 - kMain + 2 * t, 0);
    return img;
}

std::vector<Setting> ImFile::Settings()
{
    // Sector data lands where the device keeps its bad-block mark: the
    // image's pages are no marks.  Pages differ per socket: no streaming.
    return {{"Check BB Marker In DataFile", 0}, {"Disable Super-Boost", 1}};
}

// ---- FDM 4.5 and file-transfer format --------------------------------------

Bytes FdmImage::Build() const
{
    // With the defaults this is 40 + 12 + 256 / 256 = 53, the last block of the image. A start or
    // size that moves it past the end leaves the image without a map table.
    const std::uint32_t map_block = fs_start + kFsBlocks + fs_size / 256;
    Bytes img = PatternImage(54);
    if (map_block < 54)
        for (std::uint32_t j = 0; j < kFsBlocks; ++j)
            Put32(img, Offset(map_block, 0) + 4 * j, j);
    return img;
}

std::vector<Setting> FdmImage::Settings() const
{
    struct Part {
        std::uint32_t start, size, code, flag, max;
    };
    const Part parts[5] = {
        {0, 3, 1, 0, 0}, {3, 2, 1, 0, 0}, {5, 4, 1, 1, 8}, {9, 3, 1, 2, 0}, {fs_start, fs_size, 0, 0, kFsBlocks}};
    std::vector<Setting> v;
    for (std::uint32_t n = 1; n <= 16; ++n) {
        // Partitions 6 to 16 are unused but still get their settings, with start 0xFFFFFFFF and
        // size 0.
        const Part p = n <= 5 ? parts[n - 1] : Part{0xFFFFFFFF, 0, 1, 0, 0};
        const std::string b = "MTK Partition " + std::to_string(n) + " ";
        v.push_back({b + "Start", p.start});
        v.push_back({b + "Size", p.size});
        v.push_back({b + "CodeFlag", p.code});
        // In this format partition 4 (flag 2) gets MFlag 0, partition 5 gets its 12 blocks, and
        // partition 3's maximum of 8 is not passed on.
        if (file_trans) {
            // A code partition's flag: its block map; the file system's: its blocks.
            v.push_back({b + "MFlag", p.code ? (p.flag == 1 ? 1u : 0u) : p.max});
        } else {
            v.push_back({b + "MRFlag", p.flag});
            v.push_back({b + "Max blocks", p.max});
        }
    }
    if (!file_trans) {
        v.push_back({"Version", 2});
        v.push_back({"Feature set", 0});
    }
    v.push_back({"Disable Super-Boost", 1});  // pages differ per socket
    return v;
}

// ---- WCT and V306 -------------------------------------------------------------

Bytes WctImage::Build() const
{
    // `main_word` takes an offset that counts main bytes only and adds the spare areas of the
    // pages before it: 8192 is 4 pages in, so it becomes 8192 + 4 * 128 = 8704, the start of raw
    // page 4.
    Bytes img = PatternImage(17);
    // Map table: a word of main data at 8192, then entry t = block t.
    auto main_word = [&](std::uint32_t q, std::uint32_t v) { Put32(img, q + (q / kMain) * kSpare, v); };
    for (std::uint32_t t = 0; t < 200; ++t)
        main_word(8192 + 4 + 4 * t, t);
    const std::size_t r = Offset(13, 0);
    // The third word follows the table's length, so `table` can be resized without touching the
    // header.
    const std::uint32_t head[8] = {1, 2, std::uint32_t(table.size()), 2, 0, 2, 0, 100};
    for (int w = 0; w < 8; ++w)
        Put32(img, r + 4 * std::size_t(w), head[w]);
    for (std::size_t k = 0; k < table.size(); ++k)
        Put32(img, r + 48 + 4 * k, table[k]);
    return img;
}

std::vector<Setting> WctImage::Settings() const
{
    // The partitions adjoin: each start plus its size is the next start, and the last ends at 13 +
    // 4 = 17, the block count Build uses. `v306` changes only the attributes; the image is the
    // same for both.
    const std::uint32_t start[7] = {2, 3, 5, 6, 9, 11, 13};
    const std::uint32_t size[7] = {1, 2, 1, 3, 2, 2, 4};
    const std::uint32_t wct[7] = {0, 0, 0, 0, 0x21, 0x10, 0x04};
    const std::uint32_t v306_attr[7] = {0, 0, 0, 0x10, 0x61, 0x80, 0x04};
    std::vector<Setting> v = {{"Max Partitions", 7}};
    for (std::uint32_t i = 0; i < 7; ++i) {
        const std::string b = "MTK Partition " + std::to_string(i) + " ";
        v.push_back({b + "Start", start[i]});
        v.push_back({b + "Size", size[i]});
        v.push_back({b + "Attribute", v306 ? v306_attr[i] : wct[i]});
        v.push_back({b + "Max Blks", 0});
    }
    // The map table offset must match the 8192 in Build. The ex-header setting packs two block
    // numbers, 3 in the low half and 4 in the high half.
    v.insert(v.end(), {{"Feature set", 1},
                       {"FMD Version", 0x500},
                       {"ECC Version", 2},
                       {"Map Table Offset", 8192},
                       {"Ex-Header Block", 3 | 4 << 16},
                       {"Ex-Header Addr", 2000},
                       {"Disable Super-Boost", 1}});
    return v;
}

// Handles one page, and `flat` must hold at least kPageBytes. 2176 / 528 gives 4 sectors, or 2112
// bytes, so the last 64 bytes stay 0xFF and only the first 64 spare bytes are carried over. Sector
// 1 takes flat bytes 512-1023 to 528-1039 and spare bytes 2064-2079 to 1040-1055.
Bytes ToSectors(const Bytes& flat)
{
    Bytes out(flat.size(), 0xFF);
    for (std::uint32_t i = 0; i < kPageBytes / 528; ++i) {
        std::copy_n(flat.begin() + 512 * i, 512, out.begin() + 528 * i);
        std::copy_n(flat.begin() + kMain + 16 * i, 16, out.begin() + 528 * i + 512);
    }
    return out;
}

// After ToSectors this restores the main area and the first 64 spare bytes; the other 64 read 0xFF
// whatever they held before.
Bytes FromSectors(const Bytes& sectors)
{
    Bytes out(sectors.size(), 0xFF);
    for (std::uint32_t i = 0; i < kPageBytes / 528; ++i) {
        std::copy_n(sectors.begin() + 528 * i, 512, out.begin() + 512 * i);
        std::copy_n(sectors.begin() + 528 * i + 512, 16, out.begin() + kMain + 16 * i);
    }
    return out;
}

}  // namespace mtkimages
