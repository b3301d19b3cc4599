/*
 * Reads an image file's header, tables and block list, places each image on the good blocks of
 * every socket, and serves pages whose block references are rewritten to match. Initialize parses
 * the file and allocates the per-socket state; BadBlocksReadNotify then fills the maps in a fixed
 * order, because each step starts from positions or blocks the step before it left.
 * BlockNumTranslate and PageDataGet only read those results. Logical block 0 is set apart for a
 * remark page on the highest good block, and the mark queries look for that page to tell a device
 * programmed before from a fresh one. Most positions written into pages are indexes into the
 * file's list of physical blocks, not block numbers.
 */
#include "bbm/schemes/mediatek/BBMgr_MTK_WCT_V310.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "bbm/schemes/mediatek/mtk_bch.h"
#include "platform/dbgcon.h"

using codes::Load16LE;
using codes::Load32LE;

// Before C++17 a static constexpr array that is used by address needs this definition outside the
// class.
constexpr BBMgr_MTK_WCT_V310::u16 BBMgr_MTK_WCT_V310::BI_OFFSET[2];

// The two indicator values are an erased page's 0xFFFF and the remark page's own value, which
// ReadRemarkSettings may replace.
BBMgr_MTK_WCT_V310::BBMgr_MTK_WCT_V310(const SchemeArgs& args)
    : BBMgr_Qualcomm(args), m_header{}, m_codeImageCnt(0), m_fsImageCnt(0), m_space_image(-1),
      m_normalCBRBlockCount(0), m_good_bi{0xFFFF, 0x1234}, m_mark_error(false)
{}

BBMgr_MTK_WCT_V310::~BBMgr_MTK_WCT_V310() = default;

// A field name too long for the buffer is cut by snprintf, not written past its end.
void BBMgr_MTK_WCT_V310::ImageFail(u16 line, const char* field) const
{
    char text[160];
    std::snprintf(text, sizeof text, "IM File Error: invalid %s.", field);
    Raise(553, line, text);
}

// ---- image access -------------------------------------------------------------

bool BBMgr_MTK_WCT_V310::GetImageData(std::uint64_t offset, u8* buf, u32 size, bool skip_spare, bool swap16)
{
    // Offsets count spare bytes too, so the limit is the whole device with its spare areas. Only
    // the start is checked here; a read that runs past the data shows up as a short answer below.
    const std::uint64_t limit = std::uint64_t(m_dev_blocks) * m_pages_per_blk * m_page_sz_bytes;
    if (offset >= limit || !buf || size == 0) {
        dbgprintf("offset %d pbuf 0x%X size %d\n", int(offset), unsigned(std::uintptr_t(buf)), int(size));
        Raise(553, __LINE__, "Invalid parameter for GetImageData.\n");
    }
    u32 done = 0;
    while (done < size) {
        u32 chunk = size - done;
        // With 2048 main bytes in a 2112-byte page, 16 bytes from offset 2040 are read as 8 bytes,
        // then the offset moves from 2048 to 2112 and the other 8 come from the next page. The
        // skipped spare does not count towards size.
        if (skip_spare) {
            const u32 in_page = static_cast<u32>(offset % m_page_sz_bytes);
            if (in_page >= m_mainarea_sz_bytes) {
                offset += m_page_sz_bytes - in_page;
                continue;
            }
            chunk = std::min(chunk, m_mainarea_sz_bytes - in_page);
        }
        // The host call takes a 32-bit offset, so the range is tested in 64 bits before the cast
        // could wrap it.
        if (offset + chunk > 0xFFFFFFFFull)
            Raise(553, __LINE__, "Size unmatch.\n");
        u8* p = buf + done;
        if (m_api_p->ImageBufGet(static_cast<u32>(offset), &p, chunk) < chunk)
            Raise(553, __LINE__, "Size unmatch.\n");
        // The host may answer with a pointer of its own instead of filling the buffer it was
        // given.
        if (p != buf + done)
            std::memcpy(buf + done, p, chunk);
        done += chunk;
        offset += chunk;
    }
    // Pairs are swapped once over the whole result, so a pair divided between two chunks is still
    // handled as one.
    if (swap16 && m_dev_word_size == 2)
        codes::SwapPairs16(buf, size);
    return true;
}

// Reads count entries of 16 bytes, four little-endian words each. A count of zero gives an empty
// table, and a larger one is held to the device's block count before the buffer is sized from it.
void BBMgr_MTK_WCT_V310::ReadTable(u32 offset, u32 count, std::vector<TImage>& out, const char* field)
{
    out.clear();
    if (count == 0)
        return;
    if (count > m_dev_blocks)
        ImageFail(__LINE__, field);
    std::vector<u8> raw(std::size_t(count) * 16);
    GetImageData(offset, raw.data(), static_cast<u32>(raw.size()), true, true);
    for (u32 i = 0; i < count; ++i) {
        const u8* e = &raw[16 * i];
        TImage t{Load32LE(e), Load32LE(e + 4), Load32LE(e + 8), Load32LE(e + 12)};
        // The sum is taken in 64 bits so that a huge count cannot wrap. Later loops run from start
        // to start + count and index per-block arrays without a further check, so they depend on
        // this one.
        if (t.start >= m_dev_blocks || std::uint64_t(t.start) + t.count > m_dev_blocks || t.reserved > m_dev_blocks)
            ImageFail(__LINE__, field);
        out.push_back(t);
    }
}

// The end is exclusive, and blocks beyond the device are passed over silently. The change is not
// committed here; EnableBootAndCode does that once for all ranges.
void BBMgr_MTK_WCT_V310::EnableBlocks(u32 first, u32 end)
{
    for (u32 b = first; b < end && b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 1);
}

void BBMgr_MTK_WCT_V310::DisableBlocks(u32 first, u32 end)
{
    for (u32 b = first; b < end && b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
}

// ---- set-up -------------------------------------------------------------------

void BBMgr_MTK_WCT_V310::Initialize()
{
    BadBlockMgr::Initialize();
    AllocateMarks();
    // Blocks start switched off and are switched on as the file's images claim them, which is also
    // how EnableBootAndCode can tell whether an image has claimed block 0.
    DisableBlocks(0, NumBlocksProgGet());
    const ImHeader h = ReadHeader();
    CheckHeader(h);
    ReadImageTables(h);
    ReadControlList(h.control_list);
    // This must come before EnableBootAndCode, because it replaces the first code image's block
    // count, and that count decides which blocks are switched on.
    if (m_codeImageCnt)
        InitCodeData();
    if (m_fsImageCnt)
        InitFSData();
    AllocateSockets();
    EnableBootAndCode();
    if (!m_work.Alloc(m_api_p, m_dev_page_sz_bytes, 0xFF))
        Raise(553, __LINE__, "Out of memory.");
    ReadRemarkSettings();
}

// Per block: the two marks read and the sockets whose own mark is set.
void BBMgr_MTK_WCT_V310::AllocateMarks()
{
    for (auto& m : m_mark)
        if (!m.Alloc(m_api_p, m_dev_blocks, 0))
            Raise(553, __LINE__, "Out of memory.");
    if (!m_factory.Alloc(m_api_p, m_dev_blocks, 0))
        Raise(553, __LINE__, "Out of memory.");
}

BBMgr_MTK_WCT_V310::ImHeader BBMgr_MTK_WCT_V310::ReadHeader()
{
    // The raw header stays in m_header; multi-byte fields are little-endian once the pairs of a
    // 16-bit image have been swapped.
    GetImageData(0, m_header, sizeof m_header, true, true);
    ImHeader h;
    h.page_size = Load16LE(m_header + 0);
    h.block_kb = Load16LE(m_header + 2);
    h.io_width = m_header[8];
    // The feature value is three bytes wide and starts right after the one-byte bus width.
    h.feature = m_header[9] | m_header[10] << 8 | u32(m_header[11]) << 16;
    h.fdm = Load16LE(m_header + 12);
    h.ecc = Load16LE(m_header + 14);
    h.imex = Load32LE(m_header + 16);
    h.boot_table = Load32LE(m_header + 32);
    h.image_table = Load32LE(m_header + 36);
    h.control_list = Load32LE(m_header + 40);
    h.boot_count = Load16LE(m_header + 44);
    h.image_count = Load16LE(m_header + 46);
    return h;
}

// Only the one version of the file, and only for the device it was made
// for.
void BBMgr_MTK_WCT_V310::CheckHeader(const ImHeader& h) const
{
    dbgprintf("BBMgr_MTK_WCT_V310::Initialize() pageSize %d fdmVer %d \n", int(h.page_size), int(h.fdm));
    if (h.feature != 0 || h.fdm != 0x500 || h.ecc != 3 || h.imex != 1) {
        dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n",
                  unsigned(h.feature), unsigned(h.fdm), unsigned(h.ecc), unsigned(h.imex));
        Raise(553, __LINE__, "IM File is not supported");
    }
    // The block size is given in KB of main data: 64 pages of 2048 bytes must read 128.
    if (h.block_kb != m_pages_per_blk * m_mainarea_sz_bytes / 1024 || h.page_size != m_mainarea_sz_bytes ||
        h.io_width != m_dev_width) {
        dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n", unsigned(h.block_kb),
                  unsigned(h.page_size), unsigned(h.io_width));
        Raise(553, __LINE__, "IM File is unmatch with device");
    }
}

// The boot images, and the image table split at the first file-system
// image.
void BBMgr_MTK_WCT_V310::ReadImageTables(const ImHeader& h)
{
    ReadTable(h.boot_table, h.boot_count, m_boot, "boot image table");
    ReadTable(h.image_table, h.image_count, mImage, "mImage table");
    // Without a flagged entry the whole table counts as code images. With 7 entries and the first
    // flag at index 5 there are 5 code and 2 file-system images.
    m_codeImageCnt = static_cast<u32>(mImage.size());
    for (u32 i = 0; i < mImage.size(); ++i)
        if (mImage[i].flags & kFlagFirstFs) {
            m_codeImageCnt = i;
            break;
        }
    m_fsImageCnt = static_cast<u32>(mImage.size()) - m_codeImageCnt;
    dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_codeImageCnt %d m_fsImageCnt %d \n", int(m_codeImageCnt),
              int(m_fsImageCnt));
}

// The control list at `ctrl`: a size word, then the physical blocks.
void BBMgr_MTK_WCT_V310::ReadControlList(u32 ctrl)
{
    u8 word[4];
    GetImageData(ctrl, word, 4, true, true);
    const u32 size = Load32LE(word);
    // The size is bounded before it is used to allocate the list.
    if (size > m_dev_blocks)
        ImageFail(__LINE__, "m_ctrlInfo.size");
    m_phyBlkIdx.assign(size, 0);
    if (size) {
        // The entries follow the size word.
        std::vector<u8> raw(4 + std::size_t(size) * 4);
        GetImageData(ctrl, raw.data(), static_cast<u32>(raw.size()), true, true);
        for (u32 i = 0; i < size; ++i) {
            m_phyBlkIdx[i] = Load32LE(&raw[4 + 4 * i]);
            // The placement steps use these entries directly as indexes into the per-socket block
            // arrays, so one out of range has to be refused here.
            if (m_phyBlkIdx[i] >= m_dev_blocks)
                ImageFail(__LINE__, "m_ctrlInfo.phyBlkIdx entry");
        }
    }
    dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.size %d \n", int(size));
}

// Each socket's maps, byte counts, unavailable blocks and page buffer, and
// its records of the boot and code images.
void BBMgr_MTK_WCT_V310::AllocateSockets()
{
    // A fill of 0xFF makes each map entry kUnmapped, while zero in bytes means the block has no
    // mapping-table pages to rewrite. The record vectors get one element per boot and per code
    // image, and the placement and page steps index them by image number.
    for (int s = 0; s < 4; ++s) {
        Socket& k = m_skt[s];
        if (!k.map.Alloc(m_api_p, m_dev_blocks, 0xFF) || !k.alloc.Alloc(m_api_p, m_dev_blocks, 0xFF) ||
            !k.bytes.Alloc(m_api_p, m_dev_blocks, 0) || !k.unavailable.Alloc(m_api_p, m_dev_blocks, 0) ||
            !k.out.Alloc(m_api_p, m_dev_page_sz_bytes, 0xFF))
            Raise(553, __LINE__, "Out of memory.");
        k.boot.assign(m_boot.size(), Record{});
        k.code.assign(m_codeImageCnt, Record{});
    }
}

// The boot and code images' blocks on; block 0, which none of them may
// name, on for logical block 0.
void BBMgr_MTK_WCT_V310::EnableBootAndCode()
{
    for (const TImage& t : m_boot)
        EnableBlocks(t.start, t.start + t.count);
    for (u32 i = 0; i < m_codeImageCnt; ++i)
        EnableBlocks(mImage[i].start, mImage[i].start + mImage[i].count);
    // Everything the images claim is on by now, so an enabled block 0 means one of them overlaps
    // the logical block kept for the remark page.
    if (m_api_p->BlockEnableGet(1, 0))
        Raise(553, __LINE__, "DummyBlk shouldn't be programmed!");
    m_api_p->BlockEnableSet(1, 0, 1);
    m_api_p->BlockEnableCommit();
}

// "MTK: Rmark pattern", the remark page's text (read at the first set-up
// only), and "MTK: Rmark pattern BI", its bad-block indicator.
void BBMgr_MTK_WCT_V310::ReadRemarkSettings()
{
    // The text is kept across set-ups, so a non-empty one is not asked for again; the indicator
    // below is read each time.
    if (m_remark.empty()) {
        void* data = nullptr;
        if (m_api_p->SFDataGet("MTK: Rmark pattern", &data) && data) {
            // The host's buffer ends at the text's terminator; keep at most
            // what fits in front of the indicator.
            const char* text = static_cast<const char*>(data);
            // The text is copied before the host's buffer is released. Cutting it at BI_OFFSET[0]
            // bytes keeps it from running into the indicator stored there.
            m_remark.assign(text, strnlen(text, BI_OFFSET[0]));
            m_api_p->MemFree(data);
            dbgprintf("MTK: Rmark pattern: %s\n", m_remark.c_str());
        } else {
            m_remark = REMARK_PATTERN;
        }
    }
    u32 bi = 0;
    if (m_api_p->SFValueGet("MTK: Rmark pattern BI", &bi)) {
        m_good_bi[1] = static_cast<u16>(bi);
        dbgprintf("MTK: Rmark pattern BI: 0x%X\n", unsigned(bi));
    }
}

// Checks the order of the specially flagged code images and finds the space image, then resizes
// the first image. Its table count is the room it may occupy, while the blocks to program are
// twice a number stored in the image itself.
void BBMgr_MTK_WCT_V310::InitCodeData()
{
    m_space_image = -1;
    const u32 last = m_codeImageCnt - 1;
    for (u32 i = 0; i < m_codeImageCnt; ++i) {
        if ((mImage[i].flags & kFlagLastCode) && i != last)
            Raise(553, __LINE__, "B-Image is not the last code image");
        if (mImage[i].flags & kFlagSpace) {
            // A space image may stand anywhere among the code images, but only if the last one
            // carries kFlagLastCode; otherwise it is refused, even in last place.
            if (mImage[last].flags & kFlagLastCode)
                m_space_image = static_cast<int>(i);
            else
                Raise(553, __LINE__, "U-Image is not the last code image");
        }
    }
    u8 word[4];
    GetImageData(std::uint64_t(mImage[0].start) * m_pages_per_blk * m_dev_page_sz_bytes + 20, word, 4, true, true);
    m_normalCBRBlockCount = Load32LE(word);
    dbgprintf("BBMgr_MTK_WCT_V310::InitCodeData() m_normalCBRBlockCount %d\n", int(m_normalCBRBlockCount));
    // The doubled count is about to become the image's length, so it must fit the device just as
    // ReadTable required of the original count.
    if (std::uint64_t(mImage[0].start) + 2ull * m_normalCBRBlockCount > m_dev_blocks)
        ImageFail(__LINE__, "m_normalCBRBlockCount");
    // The old count has to be saved first. A table count of 20 with a stored number of 4 gives
    // reserved 20 and count 8.
    mImage[0].reserved = mImage[0].count;
    mImage[0].count = 2 * m_normalCBRBlockCount;
}

// Walks the regions that lie end to end in each file-system image, checks their headers and keeps
// their block lists. Within a region come w[0] leading blocks, then the mapping-table blocks, then
// w[3] data blocks.
void BBMgr_MTK_WCT_V310::InitFSData()
{
    dbgprintf("BBMgr_MTK_WCT_V310::InitFSData() Start\n");
    if (m_fsImageCnt == 0)
        Raise(553, __LINE__, "There is no need to make FS.\n");
    m_fs.assign(m_fsImageCnt, {});
    for (u32 f = 0; f < m_fsImageCnt; ++f) {
        const TImage& img = mImage[m_codeImageCnt + f];
        const u32 end = img.start + img.count;
        u32 h = img.start;
        while (h < end) {
            FsRegion r{};
            r.first = h;
            u8 raw[48];
            GetImageData(std::uint64_t(h) * m_pages_per_blk * m_page_sz_bytes, raw, 48, false, true);
            for (int w = 0; w < 12; ++w)
                r.w[w] = Load32LE(raw + 4 * w);
            // A tag is the low byte of a list entry, hence the limit of 256. Zero is refused
            // because the placement step divides by this count.
            if (r.w[1] == 0 || r.w[1] > 256)
                ImageFail(__LINE__, "region tag count");
            if (r.w[2] == 0 || r.w[2] > m_dev_blocks)
                ImageFail(__LINE__, "region list size");
            if (r.w[3] > r.w[2])
                ImageFail(__LINE__, "region data block count");
            if (r.w[5] > r.w[2])
                ImageFail(__LINE__, "region first list index");
            // The per-tag counters start 16 bytes before the table's end, so a smaller table would
            // make that offset wrap below zero.
            if (r.w[7] < 16 || r.w[7] > m_dev_blocks * BlockData())
                ImageFail(__LINE__, "region mapping-table size");
            // With h 100, one leading block, one table block and 200 data blocks, next is 302. A
            // region of no length would keep the loop on the same header for good, so it is
            // refused together with one that overruns the image.
            const std::uint64_t next = std::uint64_t(h) + r.w[0] + TableBlocks(r) + r.w[3];
            if (next > end || next == h)
                Raise(553, __LINE__, "IM File Error.\n");
            // The leading blocks are not switched on here; with the region above, 101 to 301 are.
            EnableBlocks(h + r.w[0], static_cast<u32>(next));
            std::vector<u8> list(std::size_t(r.w[2]) * 4);
            GetImageData(std::uint64_t(h) * m_pages_per_blk * m_page_sz_bytes + 48, list.data(),
                         static_cast<u32>(list.size()), false, true);
            r.list.resize(r.w[2]);
            for (u32 k = 0; k < r.w[2]; ++k) {
                r.list[k] = Load32LE(&list[4 * k]);
                // An entry holds the block above its low byte and the tag in it: 0x12C03 is block
                // 300, tag 3. Both parts are used as indexes later.
                if ((r.list[k] >> 8) >= m_dev_blocks || (r.list[k] & 0xFF) >= r.w[1])
                    ImageFail(__LINE__, "region list entry");
            }
            m_fs[f].push_back(std::move(r));
            h = static_cast<u32>(next);
        }
    }
    // Each socket gets its own copy of every region's table pages, spare areas included, since the
    // replacements differ by socket. The copies are stored by image, then region, and
    // MakeFSRemapTable and RegionCopy count in that same order to find them.
    for (int s = 0; s < 4; ++s) {
        m_skt[s].copies.clear();
        for (const auto& img : m_fs)
            for (const FsRegion& r : img) {
                auto copy = std::make_unique<mtk::HostArray<u8>>();
                if (!copy->Alloc(m_api_p, std::size_t(TablePages(r)) * m_page_sz_bytes, 0))
                    Raise(553, __LINE__, "Out of memory.");
                m_skt[s].copies.push_back(std::move(copy));
            }
    }
}

// ---- placement ----------------------------------------------------------------

void BBMgr_MTK_WCT_V310::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    // Maps and unavailable blocks belong to the devices just removed. The unavailable marks above
    // all must be cleared, because they are only ever set while blocks are read and placed.
    for (Socket& k : m_skt) {
        k.map.Fill(0xFF);
        k.alloc.Fill(0xFF);
        k.out.Fill(0xFF);
        k.unavailable.Fill(0);
    }
}

// Reports the socket to the host and hands back its answer. The placement steps return that
// answer, so zero ends the job and anything else lets it go on.
BBMgr_MTK_WCT_V310::u8 BBMgr_MTK_WCT_V310::Report(int s)
{
    return m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

BBMgr_MTK_WCT_V310::u8 BBMgr_MTK_WCT_V310::NotEnough(int s)
{
    char text[64];
    // Index 0 is the socket shown as 4, and index 3 the one shown as 1.
    std::snprintf(text, sizeof text, "Not enough blocks on SKT %d \n", 4 - s);
    m_api_p->EvtLogPost(text);
    return Report(s);
}

// True means the image is acceptable: it has no reserve limit, or the unavailable blocks at its
// own block numbers do not outnumber the reserve.
bool BBMgr_MTK_WCT_V310::BadBlockOverNum(int s, const TImage& img) const
{
    if (img.reserved == 0)
        return true;
    u32 n = 0;
    for (u32 b = img.start; b < img.start + img.count; ++b)
        n += m_skt[s].unavailable[b] ? 1 : 0;
    return n <= img.reserved;
}

int BBMgr_MTK_WCT_V310::BadBlocksReadNotify()
{
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r)
        return r;
    for (int s = 0; s < 4; ++s) {
        Socket& k = m_skt[s];
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
            if (m_bad_blk_list[s][i].bad_block < m_dev_blocks)
                k.unavailable[m_bad_blk_list[s][i].bad_block] = 1;
        // The order matters. The first step takes the remark block out of use before any image is
        // placed, the boot step leaves the position where code images begin, and the file-system
        // step comes last. Each returns 1 when done or the host's answer to a report; zero stops
        // the remaining steps.
        if (!MakeLastGoodBlockTable(s) || !MakeBootRemapTable(s) || !MakeCodeRemapTable(s) || !MakeFSRemapTable(s))
            return 1;
    }
    return 0;
}

int BBMgr_MTK_WCT_V310::MakeLastGoodBlockTable(int s)
{
    Socket& k = m_skt[s];
    // Taking the highest good block puts the remark page where the later mark scan, which runs
    // down from the top, meets it first. If block 1023 of 1024 is bad, logical block 0 goes to
    // 1022. Marking it unavailable keeps the images off it.
    for (u32 b = m_dev_blocks; b-- > 0;)
        if (!k.unavailable[b]) {
            k.unavailable[b] = 1;
            k.map[0] = b;
            return 1;
        }
    return Report(s);
}

// The first boot image takes good blocks straight from block 0 upwards, the others good entries of
// the file's block list. So j is a block number for the first image and a list position
// afterwards, and alloc holds whichever applies.
int BBMgr_MTK_WCT_V310::MakeBootRemapTable(int s)
{
    Socket& k = m_skt[s];
    const u32 ppb = m_pages_per_blk;
    const u32 n = static_cast<u32>(m_phyBlkIdx.size());
    u32 j = 0;
    for (u32 i = 0; i < m_boot.size(); ++i) {
        const TImage& img = m_boot[i];
        if (!BadBlockOverNum(s, img))
            return NotEnough(s);
        for (u32 L = img.start; L < img.start + img.count; ++L) {
            if (i == 0) {
                while (j < m_dev_blocks && k.unavailable[j])
                    ++j;
                if (j >= m_dev_blocks)
                    return NotEnough(s);
                k.map[L] = j;
            } else {
                while (j < n && k.unavailable[m_phyBlkIdx[j]])
                    ++j;
                if (j >= n)
                    return NotEnough(s);
                k.map[L] = m_phyBlkIdx[j];
            }
            k.alloc[L] = j++;
        }
        if (i == 0 && n != 0 && img.count != 0) {
            // Turns j from a block number into the list position just behind the first image's
            // last block. If that block is not in the list, j stays as it was.
            const u32 last = k.map[img.start + img.count - 1];
            for (u32 l = 0; l < n; ++l)
                if (m_phyBlkIdx[l] == last) {
                    j = l + 1;
                    break;
                }
        }
        Record& rec = k.boot[i];
        // Records count pages, and here end is exclusive. With 64 pages per block, an image on
        // list positions 4, 6 and 7 with 6 blocks reserved gets start 256, last 511 and end 640,
        // and the next image begins at position 10 even though 8 and 9 are unused.
        rec.start = (i == 0 ? img.start : (img.count ? k.alloc[img.start] : j)) * ppb;
        rec.last = j * ppb - 1;
        rec.end = img.reserved ? rec.start + img.reserved * ppb : j * ppb;
        // An image that ran past its reserved blocks would share blocks
        // with the next one.
        if (i != 0 && img.count && rec.last >= rec.end)
            return NotEnough(s);
        j = rec.end / ppb;
    }
    // These limits take in the boot images after the first. The end is also where
    // MakeCodeRemapTable starts, so it must be set even when there is only one boot image.
    k.brlyt_start = k.boot.size() > 1 ? k.boot[1].start : 0;
    k.brlyt_end = k.boot.empty() ? 0 : k.boot.back().end;
    return 1;
}

int BBMgr_MTK_WCT_V310::MakeCodeRemapTable(int s)
{
    // mImage[0] is the CBR image: a file without code images has none.
    if (m_codeImageCnt == 0 || mImage[0].reserved == 0 || mImage[0].count == 0)
        Raise(553, __LINE__, "Invalid mImage[0] blocks");
    Socket& k = m_skt[s];
    const u32 ppb = m_pages_per_blk;
    const u32 n = static_cast<u32>(m_phyBlkIdx.size());
    // Positions from here on are indexes into the file's block list, continuing behind the boot
    // images and their reserve.
    const u32 i0 = k.brlyt_end / ppb;
    k.a = i0 - 1;
    k.b = i0;
    k.c = i0 + mImage[0].reserved - 1;
    u32 j = i0;
    // Spare positions for the first image start behind its own fixed ones.
    u32 a = i0 + 2 * m_normalCBRBlockCount;
    for (u32 c = 0; c < m_codeImageCnt; ++c) {
        const TImage& img = mImage[c];
        if (!BadBlockOverNum(s, img))
            return NotEnough(s);
        for (u32 L = img.start; L < img.start + img.count; ++L) {
            // The first image keeps each block at its fixed position and fetches a substitute only
            // for a bad one, so a bad block does not shift those behind it. With i0 10 and 8
            // blocks, positions 10 to 17 are fixed; if 12 is bad its block comes from 18, while
            // alloc still says 12.
            if (c == 0) {
                if (j < n && !k.unavailable[m_phyBlkIdx[j]]) {
                    k.map[L] = m_phyBlkIdx[j];
                } else {
                    while (a < n && k.unavailable[m_phyBlkIdx[a]])
                        ++a;
                    if (a >= n)
                        return NotEnough(s);
                    k.map[L] = m_phyBlkIdx[a++];
                }
            } else {
                // The other images skip bad entries, so every later block moves up by one.
                while (j < n && k.unavailable[m_phyBlkIdx[j]])
                    ++j;
                if (j >= n)
                    return NotEnough(s);
                k.map[L] = m_phyBlkIdx[j];
            }
            k.alloc[L] = j++;
            // Swapping with the first block at each step rotates the image by one: positions 30,
            // 31, 32 end up as 32, 30, 31. The first logical block lands on the last position and
            // the others move forward.
            if ((img.flags & kFlagRotate) && L != img.start) {
                std::swap(k.map[img.start], k.map[L]);
                std::swap(k.alloc[img.start], k.alloc[L]);
            }
        }
        Record& rec = k.code[c];
        if (c == 0) {
            rec.start = k.b * ppb;
            // The first image extends to the last substitute taken, not just to its fixed
            // positions.
            j = a;
        } else {
            rec.start = k.code[c - 1].end + 1;
        }
        rec.last = j * ppb - 1;
        // Here end is inclusive, unlike in the boot records, so the next image starts at end + 1.
        // With start 640, 64 pages per block and 20 blocks reserved, end is 1919 and the next
        // image begins at position 30.
        rec.end = img.reserved ? rec.start + img.reserved * ppb - 1 : j * ppb - 1;
        if (rec.last > rec.end)
            return NotEnough(s);
        j = (rec.end + 1) / ppb;
    }
    return 1;
}

// On a 16-bit bus 0x12345678 is stored as 56 78 12 34, on an 8-bit one as 78 56 34 12. Pages are
// edited in the image's own byte order, so page words should be written through this and Put16.
void BBMgr_MTK_WCT_V310::Put32(u8* page, u32 offset, u32 v) const
{
    if (m_dev_word_size == 2) {
        // Two bus words, the low half first, each as the target stores it.
        codes::Store16BE(page + offset, static_cast<u16>(v));
        codes::Store16BE(page + offset + 2, static_cast<u16>(v >> 16));
    } else {
        codes::Store32LE(page + offset, v);
    }
}

void BBMgr_MTK_WCT_V310::Put16(u8* page, u32 offset, u16 v) const
{
    // An odd offset is rounded down so that the value stays within one bus word.
    offset &= ~1u;
    if (m_dev_word_size == 2)
        codes::Store16BE(page + offset, v);
    else
        codes::Store16LE(page + offset, v);
}

// Maps every region's data and table blocks for one socket. Bad data blocks get substitutes from
// the region's list and the change is noted in the socket's table copy; e, T and D are the logical
// starts of the region, its table and its data.
int BBMgr_MTK_WCT_V310::MakeFSRemapTable(int s)
{
    dbgprintf("BBMgr_MTK_WCT_V310::MakeFSRemapTable() dut %d Start...\n", s);
    Socket& k = m_skt[s];
    const u32 M = m_mainarea_sz_bytes;
    std::size_t region_no = 0;
    for (u32 f = 0; f < m_fs.size(); ++f) {
        u32 e = mImage[m_codeImageCnt + f].start;
        for (const FsRegion& r : m_fs[f]) {
            mtk::HostArray<u8>& copy = *k.copies[region_no++];
            // One search position per tag, all starting at the region's first list index.
            std::vector<u32> tags(r.w[1], r.w[5]);
            const u32 T = e + r.w[0];
            const u32 D = T + TableBlocks(r);
            // Reloading the table from the image discards what was entered for the previous
            // devices. The bytes stay unswapped because Put16 writes them in the image's order.
            GetImageData(std::uint64_t(T) * m_pages_per_blk * m_page_sz_bytes, copy.get(),
                         static_cast<u32>(copy.size()), false, false);
            bool replaced = false;
            for (u32 i = 0; i < r.w[3]; ++i) {
                const u32 v = r.list[i];
                const u32 block = v >> 8, tag = v & 0xFF;
                if (!k.unavailable[block]) {
                    k.map[D + i] = block;
                    continue;
                }
                u32 idx = tags[tag];
                // A substitute must carry the same tag as the bad block and be usable itself;
                // entries passed over are not tried again for that tag.
                while (idx < r.w[2] && ((r.list[idx] & 0xFF) != tag || k.unavailable[r.list[idx] >> 8]))
                    ++idx;
                if (idx >= r.w[2])
                    return NotEnough(s);
                k.map[D + i] = r.list[idx] >> 8;
                // The table stores the list index divided by the tag count: index 205 with 4 tags
                // is stored as 51, and the tag's counter near the table's end becomes 52.
                const u32 m = idx / r.w[1];
                const std::uint64_t at = 2ull * i, ctr = r.w[7] - 16 + 2ull * tag;
                // The offset counts main data only, so it is spread over pages with their spare
                // areas. Entry 1500 is at byte 3000; with 2048-byte main areas in 2112-byte pages
                // that is byte 952 of page 1, or 3064 in the copy.
                if (at + 2 <= r.w[7])
                    Put16(copy.get() + (at / M) * m_page_sz_bytes, static_cast<u32>(at % M), static_cast<u16>(m));
                Put16(copy.get() + (ctr / M) * m_page_sz_bytes, static_cast<u32>(ctr % M), static_cast<u16>(m + 1));
                tags[tag] = idx + 1;
                replaced = true;
            }
            // Table pages are replaced only if something changed; the byte counts set here are
            // what makes PageDataGet use the copy. A 200000-byte table with BlockData() at 131072
            // leaves 131072 and 68928 bytes in its two blocks.
            if (replaced) {
                u32 left = r.w[7];
                for (u32 l = 0; left > 0; ++l) {
                    const u32 n = std::min(left, BlockData());
                    k.bytes[T + l] = n;
                    left -= n;
                }
            }
            // Table blocks are taken from the list's end downwards, among tag 0 entries, while
            // substitutes grow from the front. The search stops at tags[0], so it cannot take a
            // block already given out; this needs the data blocks to be finished first. The index
            // is signed because it can fall below zero.
            long long idx = static_cast<long long>(r.w[2]) - 1;
            for (u32 l = 0; l < TableBlocks(r); ++l) {
                while (idx >= (long long)tags[0] && ((r.list[idx] & 0xFF) != 0 || k.unavailable[r.list[idx] >> 8]))
                    --idx;
                if (idx < (long long)tags[0])
                    return NotEnough(s);
                k.map[T + l] = r.list[idx] >> 8;
                --idx;
            }
            e = D + r.w[3];
        }
    }
    return 1;
}

void BBMgr_MTK_WCT_V310::BlockNumTranslate(u32 logical, u32 phys[4])
{
    if (logical >= m_dev_blocks)
        Raise(40, __LINE__, nullptr);
    for (int s = 0; s < 4; ++s) {
        const u32 b = m_skt[s].map ? m_skt[s].map[logical] : kUnmapped;
        // A block no image uses still has to get a valid number, so the device's last block is
        // given instead of kUnmapped.
        if (b == kUnmapped) {
            dbgprintf("unused %d blk has called\n", int(logical));
            phys[s] = m_dev_blocks - 1;
        } else {
            phys[s] = b;
        }
    }
}

// ---- pages --------------------------------------------------------------------

void BBMgr_MTK_WCT_V310::WriteBrlyt(u8* page, int s) const
{
    const Socket& k = m_skt[s];
    Put32(page, 12, k.brlyt_start);
    Put32(page, 16, k.brlyt_end);
    for (u32 n = 1; n < m_boot.size(); ++n) {
        Put32(page, 20 + 20 * (n - 1) + 8, k.boot[n].start);
        Put32(page, 20 + 20 * (n - 1) + 12, k.boot[n].end);
    }
}

// The first three values are block positions, the following ones page positions. Image n has a
// fixed 16-byte slot, so image 1 is written at 52 and 56, and a skipped space image leaves its
// slot as the image has it.
void BBMgr_MTK_WCT_V310::WriteList(u8* page, int s) const
{
    const Socket& k = m_skt[s];
    Put32(page, 20, k.a);
    Put32(page, 24, k.b);
    Put32(page, 28, k.c);
    u32 end = m_codeImageCnt;
    if (end && (mImage[end - 1].flags & kFlagLastCode))
        --end;
    for (u32 n = 1; n < end; ++n) {
        if (mImage[n].flags & kFlagSpace)
            continue;
        if (16 * n + 44 > m_mainarea_sz_bytes)
            break;
        Put32(page, 16 * n + 36, k.code[n].start);
        Put32(page, 16 * n + 40, k.code[n].end);
    }
}

// Fills in block positions for up to 20 code images, the space and last images in four words of
// their own, and finally a sum over the page's words.
void BBMgr_MTK_WCT_V310::WriteSpace(u8* page, int s) const
{
    const Socket& k = m_skt[s];
    const u32 ppb = m_pages_per_blk;
    auto word = [&](u32 w, u32 v) { Put32(page, 4 * w, v); };
    for (u32 j = 0; j < 20; ++j) {
        const u32 n = j + 1;
        if (n >= m_codeImageCnt || (mImage[n].flags & (kFlagSpace | kFlagLastCode)))
            continue;
        const Record& r = k.code[n];
        const u32 first = r.start / ppb, last = r.last / ppb;
        // The records of three words are split around words 32 to 35: j 9 ends at word 31 and j 10
        // starts at word 36.
        const u32 w = j < 10 ? 2 + 3 * j : 6 + 3 * j;
        word(w, first);
        word(w + 1, last);
        // The third word is the last block the image may use: first 30 with 6 blocks reserved
        // gives 35, even if the image ends earlier.
        word(w + 2, mImage[n].reserved ? first + mImage[n].reserved - 1 : last);
    }
    // All four are set to 0xFFFFFFFF first, so an absent space or last image is marked as such and
    // not left with the image's values.
    for (u32 w = 32; w < 36; ++w)
        word(w, 0xFFFFFFFFu);
    if (m_space_image >= 0) {
        const Record& r = k.code[static_cast<u32>(m_space_image)];
        word(32, r.start / ppb);
        word(33, r.last / ppb);
    }
    if (m_codeImageCnt && (mImage[m_codeImageCnt - 1].flags & kFlagLastCode)) {
        const Record& r = k.code[m_codeImageCnt - 1];
        word(34, r.start / ppb);
        word(35, r.last / ppb);
    }
    // The sum over the words as the page holds them.
    u32 sum = 0;
    // The sum must be taken after every other word is in place. It wraps at 32 bits and undoes the
    // byte order of Put32, so both bus widths add up the same values.
    for (u32 w = 0; w < 67; ++w) {
        const u8* p = page + 4 * w;
        sum += m_dev_word_size == 2 ? (u32(codes::Load16BE(p + 2)) << 16 | codes::Load16BE(p)) : Load32LE(p);
    }
    word(67, sum);
}

// Writes one page of image j's block map and returns false, with the page untouched, when pg holds
// no part of it. A header page shifts the map by one page.
bool BBMgr_MTK_WCT_V310::WriteCodeMap(u8* page, int s, u32 j, u32 pg) const
{
    const TImage& img = mImage[j];
    u32 p = pg;
    if (img.flags & kFlagHeaderPage) {
        if (pg == 0)
            return false;
        p = pg - 1;
    }
    // A 2048-byte main area holds 512 entries, so the second map page starts with entry 512. Words
    // behind the last entry are left alone.
    const u32 E = m_mainarea_sz_bytes / 4;
    const std::uint64_t first = std::uint64_t(E) * p;
    if (first >= img.count)
        return false;
    for (u32 w = 0; w < E && first + w < img.count; ++w) {
        // Entry numbers run one behind the blocks: entry 0 gives the position of the image's
        // second block, as the first one holds the map itself.
        const std::uint64_t L = img.start + first + w + 1;
        Put32(page, 4 * w, L < m_dev_blocks ? m_skt[s].alloc[static_cast<u32>(L)] : kUnmapped);
    }
    return true;
}

// Finds the region whose mapping table covers logical block log, sets table to that table's first
// block and returns the socket's copy. The result is null, with table unchanged, when no region
// matches.
mtk::HostArray<BBMgr_MTK_WCT_V310::u8>* BBMgr_MTK_WCT_V310::RegionCopy(int s, u32 log, u32& table)
{
    Socket& k = m_skt[s];
    std::size_t region_no = 0;
    for (u32 f = 0; f < m_fs.size(); ++f) {
        const TImage& img = mImage[m_codeImageCnt + f];
        u32 e = img.start;
        // The region number must also advance for regions that do not match, since the copies are
        // numbered across all images.
        for (u32 r = 0; r < m_fs[f].size(); ++r, ++region_no) {
            const FsRegion& reg = m_fs[f][r];
            const u32 T = e + reg.w[0];
            if (img.start < log && log < img.start + img.count && log >= T && log < T + TableBlocks(reg)) {
                if (k.fs_image != int(f) || k.fs_region != int(r))
                    dbgprintf("PageDataGet disk %d region %d\n", int(f), int(r));
                k.fs_image = int(f);
                k.fs_region = int(r);
                table = T;
                return region_no < k.copies.size() ? k.copies[region_no].get() : nullptr;
            }
            e = T + TableBlocks(reg) + reg.w[3];
        }
    }
    return nullptr;
}

// Converts each page into the socket's output buffer, but computes new check bytes only for a
// rewritten one, whose data no longer fits the image's.
void BBMgr_MTK_WCT_V310::Finish(int s, const u8* work, bool rewrite)
{
    u8* out = m_skt[s].out.get();
    mtk::ConvertFormat(out, work, m_mainarea_sz_bytes, m_page_sz_bytes);
    if (!rewrite)
        return;
    // The check bytes are computed over unswapped data, so a 16-bit page is swapped before and
    // swapped back afterwards.
    if (m_dev_word_size == 2)
        codes::SwapPairs16(out, m_page_sz_bytes);
    for (u32 i = 0; i < m_page_sz_bytes / mtk::kSectorBytes; ++i)
        mtk::make_ecc_512_4bit_v31(out + mtk::kSectorBytes * i);
    if (m_dev_word_size == 2)
        codes::SwapPairs16(out, m_page_sz_bytes);
}

void BBMgr_MTK_WCT_V310::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    // The image pointer is kept because data[0] is redirected to socket 0's buffer in the first
    // round, and the other sockets still have to start from the unchanged page.
    u8* const image = data[0];
    u8* const work = m_work.get();
    const u32 M = m_mainarea_sz_bytes;
    bool any = false;
    for (int s = 0; s < 4; ++s) {
        bool rewrite = false;
        std::memcpy(work, image, m_page_sz_bytes);
        if (!m_boot.empty() && block == m_boot[0].start && m_boot[0].count && page == 1) {
            WriteBrlyt(work, s);
            rewrite = true;
        } else if (m_codeImageCnt && block == mImage[0].start && mImage[0].count) {
            if (page == 0) {
                Put32(work, 64, m_skt[s].b);
                rewrite = true;
            } else if (page == 2) {
                WriteList(work, s);
                rewrite = true;
            } else if (page == 3) {
                WriteSpace(work, s);
                rewrite = true;
            }
        }
        for (u32 j = 1; j < m_codeImageCnt; ++j)
            if ((mImage[j].flags & (kFlagMapTable | kFlagRotate)) && mImage[j].start == block) {
                // Starts again from the image page, so a map page carries nothing from the edits
                // above, and the rewrite flag is replaced by the map's own result.
                std::memcpy(work, image, m_page_sz_bytes);
                rewrite = WriteCodeMap(work, s, j, page);
            }
        const u32 bytes = m_skt[s].bytes ? m_skt[s].bytes[block] : 0;
        const u8* src = work;
        // Rounding up covers a partly filled last page: 5000 bytes with a 2048-byte main area
        // means pages 0 to 2. Zero bytes selects no page.
        if (page < (bytes + M - 1) / M) {
            u32 T = 0;
            mtk::HostArray<u8>* copy = RegionCopy(s, block, T);
            if (!copy)
                Raise(553, __LINE__, "Algo logic error!.\n");
            const std::uint64_t at = (std::uint64_t(block - T) * m_pages_per_blk + page) * m_page_sz_bytes;
            if (at + m_page_sz_bytes > copy->size())
                Raise(553, __LINE__, "Algo logic error!.\n");
            src = copy->get() + at;
            rewrite = true;
        }
        Finish(s, src, rewrite);
        data[s] = m_skt[s].out.get();
        any |= rewrite;
    }
    // One rewritten socket is enough to make the host take a separate buffer for each.
    if (any)
        mode = DATA_MODE_PER_DUT;
    // Block 0 is the remark block and overrides all that was prepared above. Every socket gets the
    // same page: erased bytes, with text and indicator on page 0 only.
    if (block == 0) {
        mode = DATA_MODE_ALL_DUTS;
        u8* out = data[0];
        std::memset(out, 0xFF, m_page_sz_bytes);
        if (page == 0) {
            const std::size_t n = std::min<std::size_t>(m_remark.size(), BI_OFFSET[0]);
            std::memcpy(out, m_remark.data(), n);
            if (m_dev_word_size == 2) {
                // An odd text length is rounded up so that the last character is swapped with the
                // erased byte behind it.
                codes::SwapPairs16(out, (n + 1) & ~std::size_t(1));
                codes::Store16BE(out + BI_OFFSET[0], m_good_bi[1]);
            } else {
                codes::Store16LE(out + BI_OFFSET[0], m_good_bi[1]);
            }
        }
    }
}

// ---- reprogram detection ------------------------------------------------------

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int index, int, int& page, u16* values, u16* masks)
{
    if (m_dev_width != 8 && m_dev_width != 16)
        Raise(553, __LINE__, "Unsupported data width");
    // Each page is read twice, at an even index against the erased indicator and at an odd one
    // against the remark page's.
    page = index / 2;
    const u32 p = BI_OFFSET[index % 2] / m_dev_word_size;
    const u16 v = m_good_bi[index % 2];
    // Bus words compared against 0xFF bytes (the mask hides an 8-bit bus's
    // undriven high byte); the rest are not compared.
    const u16 bus_mask = m_dev_width == 8 ? 0xFF00 : 0;
    // A set mask bit leaves that bit out of the comparison, so everything is ignored until a word
    // is chosen below.
    for (u32 w = 0; w < m_page_size + m_spare_sz; ++w) {
        values[w] = 0xFFFF;
        masks[w] = 0xFFFF;
    }
    // The first read also tells a never-programmed page with the device's
    // own bad-block mark: main area erased, first spare word marked.
    if (index % 2 == 0)
        for (u32 w = 0; w <= m_page_size; ++w)
            masks[w] = bus_mask;
    // On an 8-bit bus the indicator spans two words, low byte first: 0x1234 is expected as 0x34,
    // then 0x12. This follows the loop above so that its settings win for these words.
    if (m_dev_width == 8) {
        values[p] = v & 0xFF;
        values[p + 1] = v >> 8;
        masks[p] = masks[p + 1] = 0xFF00;
    } else {
        values[p] = v;
        masks[p] = 0;
    }
    return 1;
}

// Each result bit stands for one socket and is set where the word differed. The outcome is stored
// per block for BB_GetBadBlockInfo, which needs both indexes of a page to have been read.
BBMARK_RESULT BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int index, int block, u16* results)
{
    if (block < 0 || u32(block) >= m_dev_blocks)
        Raise(553, __LINE__, "Parament Error");
    const u32 p = BI_OFFSET[index % 2] / m_dev_word_size;
    u16 r;
    if (m_dev_width == 8)
        r = results[p] & results[p + 1];
    else if (m_dev_width == 16)
        r = results[p];
    else
        Raise(553, __LINE__, "Unsupported data width");
    m_mark[index % 2][u32(block)] = static_cast<u8>(r);
    if (index % 2 == 0) {
        u16 written = 0;
        for (u32 w = 0; w < m_page_size; ++w)
            written |= results[w];
        // A socket is set here if its first spare word differs while no main-area word does, which
        // is what a page never written but marked bad looks like.
        m_factory[u32(block)] = static_cast<u8>(results[m_page_size] & ~written);
    }
    return r;
}

// Decides for each active socket whether its device was programmed before, from the highest block
// not bad from the start. The result is true, and bb_bytes is filled, only if all active sockets
// hold a remark page.
bool BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(u8* bb_bytes)
{
    enum { kUndecided, kFresh, kReprogrammed };
    int state[4] = {kUndecided, kUndecided, kUndecided, kUndecided};
    bool error = false;
    char text[128];
    for (int s = 0; s < 4; ++s) {
        if (m_api_p->SocketStateGet(4 - s) != 1) {
            dbgprintf("Socket %d is not active !\n", 4 - s);
            continue;
        }
        const u8 bit = static_cast<u8>(1u << s);
        bool found = false;
        for (u32 b = m_dev_blocks; b-- > 0;) {
            if (m_factory[b] & bit)
                continue;  // never programmed: says nothing of the device
            // An erased indicator on this block means no remark page was written, so the device is
            // fresh and the previous marks cannot be relied on for any socket.
            if (!(m_mark[0][b] & bit)) {
                state[s] = kFresh;
                error = true;
                found = true;
                break;
            }
            // Neither erased nor a remark: the block was marked bad, so the search goes on below
            // it.
            if (m_mark[1][b] & bit)
                continue;
            // The remark block is good although its indicator is not erased, so its bit is cleared
            // before the marks are handed out as bad blocks.
            m_mark[0][b] &= static_cast<u8>(~bit);
            state[s] = kReprogrammed;
            found = true;
            break;
        }
        if (!found) {
            std::snprintf(text, sizeof text,
                          "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n", 4 - s);
            m_api_p->EvtLogPost(text);
            error = true;
        }
    }
    // Bad: an indicator other than 0xFFFF (but the remark block's), or the
    // device's own mark on a page never programmed.
    if (!error && bb_bytes)
        for (u32 b = 0; b < m_dev_blocks; ++b)
            bb_bytes[b] = m_mark[0][b] | m_factory[b];
    u8 fresh = 0, again = 0;
    for (int s = 0; s < 4; ++s) {
        if (m_api_p->SocketStateGet(4 - s) != 1)
            continue;
        if (state[s] == kUndecided)
            dbgprintf("we are exception here,Exception of disable re-program socket %d\n", s);
        if (state[s] == kFresh)
            fresh |= static_cast<u8>(1u << s);
        if (state[s] == kReprogrammed)
            again |= static_cast<u8>(1u << s);
    }
    // Fresh and programmed devices cannot be handled in one run, so the programmed ones are
    // reported to the host as failing. With only one kind present nothing is reported.
    if (fresh && again) {
        std::snprintf(text, sizeof text, "BYTE %d will to disable re-program ones\n", int(again));
        m_api_p->EvtLogPost(text);
        if (!m_api_p->MisCompare(AlgorithmTypes::PROGRAM, again, 0, 1))
            dbgprintf("Exception\n ");
    }
    m_mark_error = error;
    return !error;
}

BBM_REGISTER(232, "MTK WCT/SE2/CS5 Style V310", BBMgr_MTK_WCT_V310)
