#include "bbm/schemes/mediatek/BBMgr_MTK_WCT.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

using codes::Load32LE;
using codes::Store16LE;
using codes::Store32LE;

namespace {
constexpr std::uint32_t kRegionBlocks = 256;  // FMD 4 region
constexpr std::uint32_t kRegionData = 244;    // FMD 4 data blocks per region
}  // namespace

BBMgr_MTK_WCT::BBMgr_MTK_WCT(const SchemeArgs& args)
    : BBMgr_Qualcomm(args), m_max_partitions(0), m_ecc_version(0), m_fmd_version(0), m_Feature(0),
      m_num_code_partitions(0), m_num_fs_partitions(0), m_map_table_offset(0), m_FS_Start_L(m_dev_blocks),
      m_FS_Start_P(0), m_fs_phys_blocks(0), m_region_num(0), m_logical_blk_num(0), m_header_blocks(0),
      m_fs_present(false), m_ex_header0(0), m_ex_header1(0), m_ex_addr(0), m_spare{}, m_remap_count{}, m_dropped(0)
{
    for (u32 i = 0; i < kMaxParts; ++i) {
        m_dwPartitionStartBlock[i] = kUnmapped;
        m_dwPartitionSize[i] = 0;
        m_dwPartitionAttribute[i] = 0;
        m_dwPartitionMaxblocks[i] = 0;
    }
}

BBMgr_MTK_WCT::~BBMgr_MTK_WCT() = default;

void BBMgr_MTK_WCT::ImageFail(u16 line, const char* field) const
{
    char text[160];
    std::snprintf(text, sizeof text, "Image Error: invalid %s.", field);
    Raise(553, line, text);
}

// ---- image access -------------------------------------------------------------

void BBMgr_MTK_WCT::ReadImage(std::uint64_t offset, u8* buf, u32 len, const char* field)
{
    if (offset > 0xFFFFFFFFull || offset + len > 0x100000000ull)
        ImageFail(__LINE__, field);
    u8* p = buf;
    if (m_api_p->ImageBufGet(static_cast<u32>(offset), &p, len) < len)
        ImageFail(__LINE__, field);
    if (p != buf)
        std::memcpy(buf, p, len);
}

BBMgr_MTK_WCT::u32 BBMgr_MTK_WCT::ImageWord(std::uint64_t offset, const char* field)
{
    u8 b[4];
    ReadImage(offset, b, 4, field);
    if (m_dev_word_size == 2)
        codes::SwapPairs16(b, 4);
    return Load32LE(b);
}

std::uint64_t BBMgr_MTK_WCT::MainToImage(std::uint64_t q) const
{
    return q + (q / m_mainarea_sz_bytes) * m_spare_sz_bytes;
}

BBMgr_MTK_WCT::u32 BBMgr_MTK_WCT::GetBlkDataInFile(u32 index)
{
    const std::uint64_t q = std::uint64_t(m_map_table_offset) + 4 + 4ull * index;
    return ImageWord(MainToImage(q), "Map Table entry");
}

BBMgr_MTK_WCT::Region BBMgr_MTK_WCT::ReadRegion(u32 first, std::vector<u32>* table)
{
    if (first >= m_dev_blocks)
        ImageFail(__LINE__, "region start (file-system disk size)");
    const std::uint64_t at = std::uint64_t(first) * BlockImageBytes();
    u8 head[48];
    ReadImage(at, head, sizeof head, "region header");
    if (m_dev_word_size == 2)
        codes::SwapPairs16(head, sizeof head);
    Region r{};
    r.first = first;
    r.lead = Load32LE(head + 0);
    r.groups = Load32LE(head + 4);
    r.entries = Load32LE(head + 8);
    r.data_blocks = Load32LE(head + 12);
    r.reserve_start = Load32LE(head + 20);
    r.table_bytes = Load32LE(head + 28);
    if (r.groups == 0 || r.groups > 256)
        ImageFail(__LINE__, "region GroupNum");
    if (r.entries == 0 || r.entries > m_dev_blocks)
        ImageFail(__LINE__, "region PhysicalBlkNum");
    if (r.data_blocks > r.entries)
        ImageFail(__LINE__, "region DataBlknum");
    if (r.reserve_start > r.entries)
        ImageFail(__LINE__, "region RvdBlkStartAddr");
    if (std::uint64_t(first) + r.lead + 1 + r.data_blocks > m_dev_blocks)
        ImageFail(__LINE__, "region lead block count");
    if (r.table_bytes < 16 || r.table_bytes > m_pages_per_blk * m_mainarea_sz_bytes)
        ImageFail(__LINE__, "region mapping_table_size");
    if (table) {
        table->assign(r.entries, 0);
        std::vector<u8> raw(std::size_t(r.entries) * 4);
        ReadImage(at + 48, raw.data(), static_cast<u32>(raw.size()), "region block table");
        if (m_dev_word_size == 2)
            codes::SwapPairs16(raw.data(), raw.size());
        for (u32 k = 0; k < r.entries; ++k) {
            const u32 e = Load32LE(&raw[4 * k]);
            if ((e >> 8) >= m_dev_blocks || (e & 0xFF) >= r.groups)
                ImageFail(__LINE__, "region block table entry");
            (*table)[k] = e;
        }
    }
    return r;
}

// ---- set-up -------------------------------------------------------------------

void BBMgr_MTK_WCT::CheckCodePartitions(u16 line) const
{
    for (u32 i = 0; i < m_num_code_partitions && i < kMaxParts; ++i) {
        const u32 start = m_dwPartitionStartBlock[i];
        if (start != 0xFFFFFFFFu && std::uint64_t(start) + m_dwPartitionSize[i] > m_dev_blocks)
            Raise(553, line, "Partition Address exceeds device size.");
    }
}

BBMgr_MTK_WCT::u32 BBMgr_MTK_WCT::MappedStart(u32 p, u16 line) const
{
    const u32 start = m_dwPartitionStartBlock[p];
    if (start >= m_dev_blocks)
        Raise(553, line, "Partition Address exceeds device size.");
    return start;
}

void BBMgr_MTK_WCT::LayoutOneFsPartition(u32 i)
{
    if (!m_fs_present && (m_dwPartitionAttribute[i] & kAttrFileSystem)) {
        m_num_code_partitions = i;
        m_fs_present = true;
    }
}

void BBMgr_MTK_WCT::CheckCodeImageFlags()
{
    for (u32 i = 0; i + 1 < m_num_code_partitions; ++i)
        if (m_dwPartitionAttribute[i] & kAttrUImage)
            Raise(553, __LINE__, "U-Image is not the last code image");
}

void BBMgr_MTK_WCT::CheckPartitionStart(u32 start, u16 line) const
{
    if (start != 0xFFFFFFFFu && start > m_dev_blocks)
        Raise(553, line, "Partition Address exceeds device size.");
}

void BBMgr_MTK_WCT::TakePartition(u32 i, const PartitionSettings& p, u16 line)
{
    m_dwPartitionStartBlock[i] = p.start;
    m_dwPartitionSize[i] = p.size;
    m_dwPartitionAttribute[i] = p.attribute;
    m_dwPartitionMaxblocks[i] = p.max_blocks;
    CheckPartitionStart(p.start, line);
}

void BBMgr_MTK_WCT::SetSpareLayout(bool large, u32 table_sectors, bool table_value)
{
    m_spare.main_bytes = m_mainarea_sz_bytes;
    m_spare.spare_bytes = m_spare_sz_bytes;
    m_spare.spare_words = m_spare_sz;
    m_spare.large = large;
    m_spare.table_sectors = table_sectors;
    m_spare.table_value = table_value;
}

void BBMgr_MTK_WCT::AllocateSocketBuffers(mtk::HostArray<u32>* extra, std::size_t extra_n, u8 extra_fill)
{
    for (int s = 0; s < 4; ++s)
        if (!m_dwBlockMap[s].Alloc(m_api_p, m_dev_blocks, 0xFF) ||
            !m_page_buf[s].Alloc(m_api_p, m_dev_page_sz_bytes, 0xFF) ||
            (extra && !extra[s].Alloc(m_api_p, extra_n, extra_fill)))
            Raise(553, __LINE__, "Out of memory.");
}

void BBMgr_MTK_WCT::Initialize()
{
    BadBlockMgr::Initialize();
    TakeVersions(ReadVersionSettings());
    const bool fmd5 = m_fmd_version == kFmd5;
    SetSpareLayout(m_mainarea_sz_bytes == 2048, 4, !fmd5);

    m_FS_Start_L = m_dev_blocks;
    m_fs_present = false;
    if (Layout() == 1)
        TakeExHeaderPlace(ReadExHeaderSettings());
    else
        ReadFileSystemArea();

    ReadPartitionCount();
    for (u32 i = 0; i < m_max_partitions; ++i) {
        TakePartition(i, ReadPartition(i), __LINE__);
        if (Layout() == 1)
            LayoutOneFsPartition(i);
    }
    CheckPartitions();

    AllocateSocketBuffers(fmd5 ? m_dwMapTableIndex : nullptr, m_dev_blocks, 0xFF);
    if (!fmd5)
        ReadPatternPage();
    DisableHeaderBlocks();
    if (m_fs_present) {
        if (fmd5)
            SetUpFmd5FileSystem();
        else
            SetUpFmd4FileSystem();
    }
    EnableCodePartitions();
    // The header blocks' disables, when left to the commits after them.
    if (!CommitHeaderDisable())
        m_api_p->BlockEnableCommit();
    if (Layout() == 1) {
        if (!AllocExHeaders())
            Raise(553, __LINE__, "Out of memory.");
        CheckCodeImageFlags();
    }
}

BBMgr_MTK_WCT::VersionSettings BBMgr_MTK_WCT::ReadVersionSettings()
{
    VersionSettings v;
    m_api_p->SFValueGet("FMD Version", &v.fmd);
    m_api_p->SFValueGet("ECC Version", &v.ecc);
    SFValueGetPrivate("Feature set", &v.feature, __LINE__, m_src_file);
    m_api_p->SFValueGet("Map Table Offset", &v.map_table_offset);
    return v;
}

void BBMgr_MTK_WCT::TakeVersions(const VersionSettings& v)
{
    m_fmd_version = v.fmd;
    m_ecc_version = v.ecc;
    m_Feature = v.feature;
    m_map_table_offset = v.map_table_offset;
}

BBMgr_MTK_WCT::ExHeaderSettings BBMgr_MTK_WCT::ReadExHeaderSettings()
{
    ExHeaderSettings x;
    m_api_p->SFValueGet("Ex-Header Block", &x.blocks);
    m_api_p->SFValueGet("Ex-Header Addr", &x.addr);
    return x;
}

// Layout 1: the two blocks and the offset in them of the ex-header.
void BBMgr_MTK_WCT::TakeExHeaderPlace(const ExHeaderSettings& x)
{
    m_ex_header0 = static_cast<u16>(x.blocks);
    m_ex_header1 = static_cast<u16>(x.blocks >> 16);
    m_ex_addr = x.addr;
    if (m_ex_header0 >= m_dev_blocks || m_ex_header1 >= m_dev_blocks)
        Raise(553, __LINE__, "Ex-Header Block exceeds device size.");
    if (std::uint64_t(m_ex_addr) + 128 > std::uint64_t(m_pages_per_blk) * m_mainarea_sz_bytes)
        Raise(553, __LINE__, "Ex-Header Addr exceeds the block.");
}

// Layouts 0, 2 and 3: "FielSystem Start Block" places the file system; only
// then are the map table's block count and the physical area read.
void BBMgr_MTK_WCT::ReadFileSystemArea()
{
    u32 fs_start = 0xFFFFFFFFu;
    m_api_p->SFValueGet("FielSystem Start Block", &fs_start);
    if (fs_start == 0xFFFFFFFFu)
        return;
    if (fs_start >= m_dev_blocks)
        Raise(553, __LINE__, "FielSystem Start Block exceeds device size.");
    m_FS_Start_L = fs_start;
    m_fs_present = true;
    m_logical_blk_num = ImageWord(m_map_table_offset, "Map Table block count");
    m_api_p->SFValueGet("FielSystem Start Physical Block", &m_FS_Start_P);
    m_api_p->SFValueGet("FileSystem Physical number of Blocks", &m_fs_phys_blocks);
    if (std::uint64_t(m_FS_Start_P) + m_fs_phys_blocks > m_dev_blocks)
        Raise(553, __LINE__, "FileSystem Physical number of Blocks exceeds device size.");
    m_region_num = static_cast<u16>(m_fs_phys_blocks >> 8);
}

void BBMgr_MTK_WCT::ReadPartitionCount()
{
    SFValueGetPrivate("Max Partitions", &m_max_partitions, __LINE__, m_src_file);
    if (m_max_partitions == 0)
        Raise(553, __LINE__, "Image Error: Number of Partitions set to 0.");
    if (m_max_partitions > kMaxParts)
        Raise(553, __LINE__, "Image Error: Number of Partitions exceeds 16.");
    m_num_code_partitions = InitialCodeCount();
}

BBMgr_MTK_WCT::PartitionSettings BBMgr_MTK_WCT::ReadPartition(u32 i)
{
    PartitionSettings p;
    char name[64];
    std::snprintf(name, sizeof name, "MTK Partition %u Start", unsigned(i));
    SFValueGetPrivate(name, &p.start, __LINE__, m_src_file);
    std::snprintf(name, sizeof name, "MTK Partition %u Size", unsigned(i));
    SFValueGetPrivate(name, &p.size, __LINE__, m_src_file);
    std::snprintf(name, sizeof name, "MTK Partition %u Attribute", unsigned(i));
    m_api_p->SFValueGet(name, &p.attribute);
    std::snprintf(name, sizeof name, "MTK Partition %u Max Blks", unsigned(i));
    m_api_p->SFValueGet(name, &p.max_blocks);
    return p;
}

// Partition 0 must be given: the blocks below it are the header's.
void BBMgr_MTK_WCT::CheckPartitions()
{
    if (m_dwPartitionStartBlock[0] == 0xFFFFFFFFu)
        Raise(553, __LINE__, "Partition Address exceeds device size.");
    CheckCodePartitions(__LINE__);
    m_header_blocks = m_dwPartitionStartBlock[0];
    m_num_fs_partitions = m_max_partitions - m_num_code_partitions;
}

// FMD 4: the page in front of the map table, written in front of each
// region's data.
void BBMgr_MTK_WCT::ReadPatternPage()
{
    if (!m_pattern_data.Alloc(m_api_p, m_page_sz_bytes, 0xFF))
        Raise(553, __LINE__, "Out of memory.");
    if (m_map_table_offset >= m_page_sz_bytes)
        ReadImage(m_map_table_offset - m_page_sz_bytes, m_pattern_data.get(), m_page_sz_bytes,
                  "Map Table Offset (pattern page)");
    else if (m_fs_present)
        ImageFail(__LINE__, "Map Table Offset (pattern page)");
}

void BBMgr_MTK_WCT::DisableHeaderBlocks()
{
    for (u32 b = 0; b < m_header_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    if (CommitHeaderDisable())
        m_api_p->BlockEnableCommit();
}

// FMD 5: the regions' lead blocks off, their table blocks on, and a
// socket's replacement records.
void BBMgr_MTK_WCT::SetUpFmd5FileSystem()
{
    if (Layout() == 1)
        m_FS_Start_L = m_dwPartitionStartBlock[m_num_code_partitions];
    MakeFSData();
    for (int s = 0; s < 4; ++s)
        if (!m_RemapRecords[s].Alloc(m_api_p, m_blk_bad_max, 0xFF))
            Raise(553, __LINE__, "Out of memory.");
}

// FMD 4: the pattern blocks behind the logical blocks on, the device above
// them off, and a socket's bad-block count per region.
void BBMgr_MTK_WCT::SetUpFmd4FileSystem()
{
    const std::uint64_t end = std::uint64_t(m_FS_Start_L) + m_logical_blk_num + m_region_num;
    if (end > m_dev_blocks)
        ImageFail(__LINE__, "Map Table block count");
    for (u32 k = 0; k < m_region_num; ++k)
        m_api_p->BlockEnableSet(1, m_FS_Start_L + m_logical_blk_num + k, 1);
    m_api_p->BlockEnableCommit();
    for (u32 b = static_cast<u32>(end); b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();
    for (int s = 0; s < 4; ++s)
        if (!m_BadBlksInRegion[s].Alloc(m_api_p, std::max<u32>(m_region_num, 1), 0))
            Raise(553, __LINE__, "Out of memory.");
}

// A code partition's first block on, the gap up to the next one (or the
// file system) off.
void BBMgr_MTK_WCT::EnableCodePartitions()
{
    for (u32 i = 0; i < m_num_code_partitions; ++i) {
        const u32 start = m_dwPartitionStartBlock[i];
        if (start >= m_dev_blocks)
            continue;
        m_api_p->BlockEnableSet(1, start, 1);
        const u32 next = i + 1 < m_num_code_partitions ? m_dwPartitionStartBlock[i + 1] : m_FS_Start_L;
        const u32 stop = std::min(next, m_dev_blocks);
        for (u32 b = start + m_dwPartitionSize[i]; b < stop; ++b)
            m_api_p->BlockEnableSet(1, b, 0);
        m_api_p->BlockEnableCommit();
    }
}

bool BBMgr_MTK_WCT::AllocExHeaders()
{
    for (int s = 0; s < 4; ++s)
        if (!m_ex_header[s].Alloc(m_api_p, 128, 0))
            return false;
    return true;
}

std::uint64_t BBMgr_MTK_WCT::FsDiskCount() const
{
    return Layout() == 1 ? m_num_fs_partitions : 1;
}

void BBMgr_MTK_WCT::FsDisk(u32 d, u32& start, u32& size) const
{
    if (Layout() == 1) {
        start = m_dwPartitionStartBlock[m_num_code_partitions + d];
        size = m_dwPartitionSize[m_num_code_partitions + d];
    } else {
        start = m_FS_Start_L;
        size = m_logical_blk_num;
    }
}

void BBMgr_MTK_WCT::MakeFSData()
{
    m_region_num = 0;
    for (u32 d = 0; d < FsDiskCount(); ++d) {
        u32 start = 0, size = 0;
        FsDisk(d, start, size);
        for (u32 off = 0; off < size;) {
            const Region r = ReadRegion(start + off);
            for (u32 b = 0; b < r.lead; ++b)
                m_api_p->BlockEnableSet(1, r.first + b, 0);
            m_api_p->BlockEnableCommit();
            m_api_p->BlockEnableSet(1, r.first + r.lead, 1);
            m_api_p->BlockEnableCommit();
            if (m_region_num == 0xFFFF)
                ImageFail(__LINE__, "region count");
            ++m_region_num;
            off += r.lead + r.data_blocks + 1;
        }
    }
    if (!m_logical_remap_blk.Alloc(m_api_p, std::max<u32>(m_region_num, 1), 0xFF))
        Raise(553, __LINE__, "Out of memory.");
    u32 g = 0;
    for (u32 d = 0; d < FsDiskCount(); ++d) {
        u32 start = 0, size = 0;
        FsDisk(d, start, size);
        for (u32 off = 0; off < size && g < m_region_num; ++g) {
            const Region r = ReadRegion(start + off);
            m_logical_remap_blk[g].log_blk_num = r.first + r.lead;
            m_logical_remap_blk[g].mapping_table_size = r.table_bytes;
            off += r.lead + r.data_blocks + 1;
        }
    }
}

// ---- bad blocks and maps ------------------------------------------------------

bool BBMgr_MTK_WCT::IsBad(int s, u32 block) const
{
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

BBMgr_MTK_WCT::u32 BBMgr_MTK_WCT::BadIn(int s, u32 lo, u32 hi) const
{
    u32 n = 0;
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
        const u32 b = m_bad_blk_list[s][i].bad_block;
        if (b >= lo && b <= hi)
            ++n;
    }
    return n;
}

BBMgr_MTK_WCT::u32 BBMgr_MTK_WCT::SkipMap(int s, u32 b, u32 n) const
{
    const std::uint64_t t = SkipTarget(s, b + n, b);
    return t >= m_dev_blocks ? m_dev_blocks : static_cast<u32>(t);
}

BBMgr_MTK_WCT::u8 BBMgr_MTK_WCT::ReportSocket(int s)
{
    m_dropped |= static_cast<u8>(1u << s);
    return m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

int BBMgr_MTK_WCT::BadBlocksReadNotify()
{
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    m_dropped = 0;
    char text[128];
    for (int s = 0; s < 4; ++s) {
        if (m_bad_blk_num[s] > m_blk_bad_max) {
            std::snprintf(text, sizeof text, "Found too many bad blocks: %u, on DUT%u, max allowed is %u \n",
                          unsigned(m_bad_blk_num[s]), unsigned(SocketNumChange(s + 1)), unsigned(m_blk_bad_max));
            m_api_p->EvtLogPost(text);
            if (!ReportSocket(s))
                result = 1;
        } else if (m_fs_present && (Layout() == 2 || Layout() == 3)) {
            const u32 n = m_fs_phys_blocks ? BadIn(s, m_FS_Start_P, m_FS_Start_P + m_fs_phys_blocks - 1) : 0;
            const long long allowed = (long long)m_region_num * kRegionData - m_logical_blk_num;
            if ((long long)n > allowed) {
                std::snprintf(text, sizeof text,
                              "Found too many bad blocks in FS area: %u, on DUT%u, max allowed is %lld \n", unsigned(n),
                              unsigned(SocketNumChange(s + 1)), allowed);
                m_api_p->EvtLogPost(text);
                if (!ReportSocket(s))
                    result = 1;
            }
        }
    }
    if (result)
        return result;
    return MapBlocks();
}

int BBMgr_MTK_WCT::MapBlocks()
{
    const int result = m_fmd_version == kFmd5 ? FMD5MapBlocks() : FMD4MapBlocks();
    if (result == 0)
        AfterMaps();
    return result;
}

void BBMgr_MTK_WCT::AfterMaps()
{
    if (Layout() == 1)
        MakeExHeaderPage();
}

void BBMgr_MTK_WCT::MapByBase(int s, u32 first_part, u32 end)
{
    u32* map = m_dwBlockMap[s].get();
    for (u32 p = first_part; p < end; ++p) {
        const u32 prev_start = MappedStart(p - 1, __LINE__);
        const u32 prev_max = m_dwPartitionMaxblocks[p - 1];
        // The block after the previous partition's last one.  An empty
        // partition at block 0 has none before it: its successor starts at
        // block 0.
        const std::uint64_t prev_end = std::uint64_t(prev_start) + m_dwPartitionSize[p - 1];
        if (prev_end > m_dev_blocks)
            Raise(553, __LINE__, "Partition Address exceeds device size.");
        u32 base;
        if (prev_max != 0)
            base = map[prev_start] + prev_max;
        else
            base = prev_end == 0 ? 0 : map[prev_end - 1] + 1;
        for (u32 k = 0; k < m_dwPartitionSize[p] && m_dwPartitionStartBlock[p] + k < m_dev_blocks; ++k)
            map[m_dwPartitionStartBlock[p] + k] = SkipMap(s, base, k);
    }
}

int BBMgr_MTK_WCT::FMD4MapBlocks()
{
    const u32 H = m_header_blocks;
    const u32 count = m_num_code_partitions;
    int result = 0;
    for (int s = 0; s < 4; ++s) {
        m_dwBlockMap[s].Fill(0xFF);
        if (m_dropped & (1u << s))
            continue;
        u32* map = m_dwBlockMap[s].get();
        u32 last_logical = kUnmapped;
        if (Layout() == 3) {
            for (u32 L = H; L < m_FS_Start_L; ++L)
                map[L] = SkipMap(s, 0, L - H);
            if (m_FS_Start_L > H)
                last_logical = m_FS_Start_L - 1;
        } else if (Layout() == 2 || Layout() == 1) {
            const u32 from = Layout() == 2 ? 2 : 4;
            u32 P = from;
            while (P < count && m_dwPartitionMaxblocks[P] == 0)
                ++P;
            if (P > count)
                P = count;
            const u32 E = P < count ? m_dwPartitionStartBlock[P] : m_FS_Start_L;
            const u32 shift_from = Layout() == 1 && count > 3 ? m_dwPartitionStartBlock[3] : kUnmapped;
            for (u32 L = H; L < E && L < m_dev_blocks; ++L)
                map[L] = SkipMap(s, 0, L - H + (L >= shift_from ? 5 : 0));
            if (E > H)
                last_logical = E - 1;
            if (P < count && P >= 1) {
                MapByBase(s, P, count);
                last_logical = m_dwPartitionStartBlock[count - 1] + m_dwPartitionSize[count - 1] - 1;
            }
        }
        if (!m_fs_present)
            continue;
        const u32 last_phys = last_logical < m_dev_blocks ? map[last_logical] : 0;
        char text[128];
        if (last_logical < m_dev_blocks && last_phys != kUnmapped && last_phys > m_FS_Start_P) {
            std::snprintf(text, sizeof text, "FS Image start after %u, on DUT%u, currently %u \n",
                          unsigned(m_FS_Start_P), unsigned(SocketNumChange(s + 1)), unsigned(last_phys));
            m_api_p->EvtLogPost(text);
            if (!ReportSocket(s))
                result = 1;
        } else if (Layout() == 1) {
            m_api_p->EvtLogPost("Format 3 does not use FMD4x \n");
            if (!ReportSocket(s))
                result = 1;
            return result;
        } else if (FMD4MapFs(s)) {
            result = 1;
        }
    }
    return result;
}

int BBMgr_MTK_WCT::FMD4MapFs(int s)
{
    u32* map = m_dwBlockMap[s].get();
    u32* bad = m_BadBlksInRegion[s].get();
    const u32 R = m_region_num;
    std::vector<std::uint64_t> offset(R);
    std::uint64_t sum = 0;
    for (u32 k = 0; k < R; ++k) {
        const u32 rs = m_FS_Start_P + kRegionBlocks * k;
        bad[k] = BadIn(s, rs, rs + kRegionBlocks - 1);
        sum += kRegionData > bad[k] ? kRegionData - bad[k] : 0;
        offset[k] = sum;
    }
    const u32 pattern0 = m_FS_Start_L + m_logical_blk_num;
    // A block that its region cannot hold on the device fails the socket.
    auto exceeds = [&] {
        char text[96];
        std::snprintf(text, sizeof text, "FS Image exceeds device size on DUT%u \n", unsigned(SocketNumChange(s + 1)));
        m_api_p->EvtLogPost(text);
        return ReportSocket(s) ? 0 : 1;
    };
    bool lost = false;
    auto place_pattern = [&](u32 k) {
        const u32 rs = m_FS_Start_P + kRegionBlocks * k;
        const u32 b = SkipMap(s, rs, 0);
        map[pattern0 + k] = b < m_dev_blocks ? b : kUnmapped;
        lost |= b >= m_dev_blocks;
    };
    u32 i = 0, n = 0;
    bool used = false;
    for (u32 j = 0; j < m_logical_blk_num; ++j) {
        const u32 v = FsMapEntry(j);
        u32 k = 0;
        while (k < R && v >= offset[k])
            ++k;
        if (k >= R)
            ImageFail(__LINE__, "Map Table entry (beyond the file-system regions)");
        if (k > i) {
            for (u32 r = i + 1; r < k; ++r)
                place_pattern(r);
            n = 0;
        }
        i = k;
        if (n == 0)
            place_pattern(k);
        ++n;
        used = true;
        const u32 rs = m_FS_Start_P + kRegionBlocks * k;
        map[m_FS_Start_L + j] = SkipMap(s, rs, n);
        if (map[m_FS_Start_L + j] >= m_dev_blocks) {
            map[m_FS_Start_L + j] = kUnmapped;
            return exceeds();
        }
    }
    for (u32 r = used ? i + 1 : 0; r < R; ++r)
        place_pattern(r);
    return lost ? exceeds() : 0;
}

BBMgr_MTK_WCT::u32 BBMgr_MTK_WCT::FsMapEntry(u32 j)
{
    return ImageWord(std::uint64_t(m_map_table_offset) + 4 + 4ull * j, "Map Table entry");
}

void BBMgr_MTK_WCT::AfterFmd5Partition(int, u32) {}

int BBMgr_MTK_WCT::FMD5MapBlocks()
{
    const u32 H = m_header_blocks;
    const u32 count = m_num_code_partitions;
    int result = 0;
    for (int s = 0; s < 4; ++s) {
        m_dwBlockMap[s].Fill(0xFF);
        m_dwMapTableIndex[s].Fill(0xFF);
        m_RemapRecords[s].Fill(0xFF);
        m_remap_count[s] = 0;
        if (m_dropped & (1u << s))
            continue;
        u32* map = m_dwBlockMap[s].get();
        u32* idx = m_dwMapTableIndex[s].get();
        if (count > 0) {
            const u32 size0 = m_dwPartitionSize[0];
            for (u32 L = H; L < H + size0 && L < m_dev_blocks; ++L)
                map[L] = SkipMap(s, 0, L - H);
            u32 t = 0;
            if (size0 > 0) {
                const u32 last = map[H + size0 - 1];
                while (t < m_dev_blocks && GetBlkDataInFile(t) != last)
                    ++t;
                if (t >= m_dev_blocks)
                    ImageFail(__LINE__, "Map Table (no entry for the first partition's last block)");
                ++t;
            }
            for (u32 p = 1; p < count; ++p) {
                if (p >= 2 && m_dwPartitionMaxblocks[p - 1] != 0)
                    t = idx[MappedStart(p - 1, __LINE__)] + m_dwPartitionMaxblocks[p - 1];
                if (p == 3 && m_dwPartitionStartBlock[3] == m_dwPartitionStartBlock[2] + m_dwPartitionSize[2])
                    t += 5;
                for (u32 k = 0; k < m_dwPartitionSize[p] && m_dwPartitionStartBlock[p] + k < m_dev_blocks; ++k) {
                    const u32 L = m_dwPartitionStartBlock[p] + k;
                    u32 e = GetBlkDataInFile(t);
                    while (e < m_dev_blocks && IsBad(s, e))
                        e = GetBlkDataInFile(++t);
                    if (e >= m_dev_blocks)
                        ImageFail(__LINE__, "Map Table entry");
                    map[L] = e;
                    idx[L] = t++;
                }
                AfterFmd5Partition(s, p);
            }
        }
        if (m_fs_present && FMD5MapFs(s))
            result = 1;
    }
    return result;
}

int BBMgr_MTK_WCT::FMD5MapFs(int s)
{
    u32* map = m_dwBlockMap[s].get();
    m_RemapRecords[s].Fill(0xFF);
    m_remap_count[s] = 0;
    int result = 0;
    char text[128];
    auto report = [&](const char* line) {
        m_api_p->EvtLogPost(line);
        if (!ReportSocket(s))
            result = 1;
    };
    u32 g = 0;
    bool first = true;
    std::vector<u32> table;
    for (u32 d = 0; d < FsDiskCount(); ++d) {
        u32 start = 0, size = 0;
        FsDisk(d, start, size);
        for (u32 off = 0; off < size && g < m_region_num; ++g) {
            const Region r = ReadRegion(start + off, &table);
            std::vector<u32> t(r.groups, r.reserve_start);
            bool out = false;
            for (u32 j = 0; j < r.data_blocks && !out; ++j) {
                const u32 L = r.first + r.lead + 1 + j;
                const u32 e = table[j];
                const u32 gr = e & 0xFF;
                map[L] = e >> 8;
                while (IsBad(s, map[L])) {
                    while (t[gr] < r.entries && (table[t[gr]] & 0xFF) != gr)
                        ++t[gr];
                    if (t[gr] >= r.entries || m_remap_count[s] >= m_blk_bad_max) {
                        std::snprintf(text, sizeof text,
                                      "Found too many bad blocks on DUT%u, Can not allocate FS remap block \n",
                                      unsigned(SocketNumChange(s + 1)));
                        report(text);
                        out = true;
                        break;
                    }
                    map[L] = table[t[gr]] >> 8;
                    RemapRecord& rec = m_RemapRecords[s][m_remap_count[s]++];
                    rec.region = static_cast<u8>(g);
                    rec.index = static_cast<u16>(j);
                    rec.group = static_cast<u8>(gr);
                    rec.slot = static_cast<u16>(t[gr] / r.groups);
                    rec.next_slot = static_cast<u16>(rec.slot + 1);
                    ++t[gr];
                }
                if (first && j == 0) {
                    first = false;
                    if (map[L] < m_FS_Start_P) {
                        std::snprintf(text, sizeof text, "FS Image start after %u, on DUT%u, currently %u \n",
                                      unsigned(m_FS_Start_P), unsigned(SocketNumChange(s + 1)), unsigned(map[L]));
                        report(text);
                    }
                }
            }
            // The table block: from the table's end down, each round checks
            // the group-0 reserve pointer, passes the bad entries and takes
            // the next one, until a group-0 entry is taken.  Passing bad
            // entries stops at the pointer: the entries below it are taken.
            const long long low = t[0];
            long long i = static_cast<long long>(r.entries) - 1;
            bool found = false;
            while (!found && low < i) {
                while (i >= low && IsBad(s, table[static_cast<std::size_t>(i)] >> 8))
                    --i;
                if (i < low)
                    break;
                const u32 e = table[static_cast<std::size_t>(i--)];
                if ((e & 0xFF) == 0) {
                    map[r.first + r.lead] = e >> 8;
                    found = true;
                }
            }
            if (!found) {
                std::snprintf(text, sizeof text,
                              "Found too many bad blocks on DUT%u, Can not allocate FS remap block \n",
                              unsigned(SocketNumChange(s + 1)));
                report(text);
            }
            off += r.lead + r.data_blocks + 1;
        }
    }
    return result;
}

void BBMgr_MTK_WCT::BlockNumTranslate(u32 logical, u32 phys[4])
{
    if (logical >= m_dev_blocks)
        Raise(40, __LINE__, nullptr);
    // A block the maps give no place on a socket has no physical block
    // there (PageDataGet gives that socket no data for it).
    for (int s = 0; s < 4; ++s) {
        const u32 b = m_dwBlockMap[s][logical];
        phys[s] = b < m_dev_blocks ? b : kUnmapped;
    }
}

// ---- pages --------------------------------------------------------------------

BBMgr_MTK_WCT::u32 BBMgr_MTK_WCT::BlkValue(int s, u32 logical) const
{
    if (logical >= m_dev_blocks)
        return kUnmapped;
    return m_fmd_version == kFmd5 ? m_dwMapTableIndex[s][logical] : m_dwBlockMap[s][logical];
}

bool BBMgr_MTK_WCT::UImage() const
{
    return Layout() == 1 && m_num_code_partitions > 0 &&
           (m_dwPartitionAttribute[m_num_code_partitions - 1] & kAttrUImage);
}

void BBMgr_MTK_WCT::SetSpare(u8* buf, bool table, u32 value)
{
    if (m_ecc_version == 2)
        mtk::SetSpareAreaValues_Ver2(m_spare, buf, buf + m_mainarea_sz_bytes, table);
    else
        mtk::SetSpareAreaValues(m_spare, buf, buf + m_mainarea_sz_bytes, table, value);
}

void BBMgr_MTK_WCT::MakeBootHeaderPage(u8* buf, int s)
{
    u32 ex_xor = 0;
    if (Layout() == 1) {
        const u8* ex = ExHeaderFor(s, m_ex_header0);
        for (int w = 0; w < 32; ++w)
            ex_xor ^= Load32LE(ex + 4 * w);
    }
    const u32 H = m_header_blocks;
    const u32 start1 = m_max_partitions > 1 ? m_dwPartitionStartBlock[1] : m_dev_blocks;
    for (int rec = 0; rec < 8; ++rec) {
        u8* r = buf + 64 * rec;
        if (Layout() == 1)
            Store32LE(r + 24, Load32LE(r + 24) ^ ex_xor);
        for (u32 j = 1; j <= 6; ++j) {
            const u32 L = H + j;
            const u16 v = L < start1 && L < m_dev_blocks ? static_cast<u16>(m_dwBlockMap[s][L]) : 0;
            Store16LE(r + 50 + 2 * (j - 1), v);
        }
    }
}

void BBMgr_MTK_WCT::MakeBlockMapPage(u8* buf, int s, u32 i, u32 from, u32 n)
{
    for (u32 k = 0; k < n; ++k)
        Store32LE(buf + 4 * k, BlkValue(s, m_dwPartitionStartBlock[i] + 1 + from + k));
}

void BBMgr_MTK_WCT::MakeListHeaderPage(u8* buf, int)
{
    static const char kText[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    std::memcpy(buf, kText, 31);
}

BBMgr_MTK_WCT::SpaceRules BBMgr_MTK_WCT::SpacePageRules() const
{
    const u32 count = m_num_code_partitions;
    const bool u = UImage();
    SpaceRules r{};
    r.first = Layout() == 1 ? 3 : 2;
    r.end = r.first + 14;
    r.listed_below = u ? count - 1 : count;
    r.listed = Layout() == 1 ? (u ? count - 4 : count - 3) : count - 2;
    r.skip = -1;
    r.u_entry = u ? int(count - 1) : -1;
    r.b_entry = -1;
    return r;
}

void BBMgr_MTK_WCT::MakeSpacePage(u8* buf, int s)
{
    const SpaceRules r = SpacePageRules();
    Store32LE(buf + 4, r.listed);
    auto entry = [&](u8* at, u32 i) {
        if (i >= r.listed_below || i >= kMaxParts || int(i) == r.skip) {
            std::memset(at, 0, 12);
            return;
        }
        const u32 first = m_dwPartitionStartBlock[i];
        const u32 last = first + m_dwPartitionSize[i] - 1;
        Store32LE(at, BlkValue(s, first));
        Store32LE(at + 4, BlkValue(s, last));
        Store32LE(at + 8,
                  m_dwPartitionMaxblocks[i] ? m_dwPartitionMaxblocks[i] + BlkValue(s, first) - 1 : BlkValue(s, last));
    };
    for (u32 k = 0; k < 10; ++k)
        entry(buf + 8 + 12 * k, r.first + k);
    std::memset(buf + 128, 0xFF, 16);
    for (int half = 0; half < 2; ++half) {
        const int p = half == 0 ? r.u_entry : r.b_entry;
        if (p < 0)
            continue;
        const u32 i = u32(p);
        Store32LE(buf + 128 + 8 * half, BlkValue(s, m_dwPartitionStartBlock[i]));
        Store32LE(buf + 132 + 8 * half, BlkValue(s, m_dwPartitionStartBlock[i] + m_dwPartitionSize[i] - 1));
    }
    for (u32 k = 0; r.first + 10 + k < r.end; ++k)
        entry(buf + 144 + 12 * k, r.first + 10 + k);
    std::memset(buf + 192, 0, 76);
    u32 sum = 0;
    for (int w = 0; w < 67; ++w)
        sum += Load32LE(buf + 4 * w);
    Store32LE(buf + 268, sum);
}

BBMgr_MTK_WCT::ListRules BBMgr_MTK_WCT::ListPageRules() const
{
    const u32 count = m_num_code_partitions;
    const bool u = UImage();
    ListRules r{};
    r.first = Layout() == 3 ? 1 : 2;
    r.end = r.first + 9;
    r.limit = u ? count - 1 : count;
    r.count = Layout() == 3 ? count - 1 : (u ? count - 3 : count - 2);
    r.skip = -1;
    return r;
}

void BBMgr_MTK_WCT::MakeListPage(u8* buf, int s)
{
    const ListRules r = ListPageRules();
    for (u32 k = 0; r.first + k <= r.end; ++k) {
        const u32 i = r.first + k;
        if (int(i) == r.skip)
            continue;
        u8* rec = buf + 16 * k;
        const bool zero = i >= r.limit || (k == 0 && Layout() == 1);
        Store32LE(rec + 8, zero ? 0 : BlkValue(s, m_dwPartitionStartBlock[i]));
        const u32 attr = i < kMaxParts ? m_dwPartitionAttribute[i] : 0;
        if (attr & kAttrBlockMap)
            std::memcpy(rec + 12, "ENFB", 4);
        else if (attr & kAttrReserved)
            std::memcpy(rec + 12, "RESB", 4);
    }
    for (u32 i = r.first; i <= r.end && i < r.limit; ++i)
        if (int(i) != r.skip && (m_dwPartitionAttribute[i] & kAttrListFirst))
            Store32LE(buf + 8, BlkValue(s, m_dwPartitionStartBlock[i]));
    Store32LE(buf + 16 * (r.end - r.first + 1), r.count);
}

void BBMgr_MTK_WCT::MakeMappingTablePage(u8* buf, int s, u32 page, u32 region)
{
    const u32 M = m_mainarea_sz_bytes;
    const u32 mts = m_logical_remap_blk[region].mapping_table_size;
    const std::uint64_t lo = std::uint64_t(page) * M, hi = lo + M;
    for (u32 c = 0; c < m_remap_count[s]; ++c) {
        const RemapRecord& rec = m_RemapRecords[s][c];
        if (rec.region != region)
            continue;
        const std::uint64_t at = 2ull * rec.index;
        if (at >= lo && at + 2 <= hi)
            Store16LE(buf + (at - lo), rec.slot);
        const std::uint64_t nx = mts - 16 + 2ull * rec.group;
        if (mts - 16 >= lo && mts - 16 < hi && nx + 2 <= hi)
            Store16LE(buf + (nx - lo), rec.next_slot);
    }
}

void BBMgr_MTK_WCT::GetExtBlkData(u8* out, u32 block)
{
    const std::uint64_t base = std::uint64_t(block) * BlockImageBytes();
    for (u32 i = 0; i < 128; ++i)
        ReadImage(base + MainToImage(m_ex_addr + i), out + i, 1, "Ex-Header Addr");
}

void BBMgr_MTK_WCT::ExHeaderBytes(int s, u8* out)
{
    const u32 F = m_ex_header0 != 0 ? m_dwPartitionStartBlock[1] : 0;
    const u32 last = m_dwPartitionStartBlock[1] + m_dwPartitionSize[1] - 1;
    for (u32 k = 0; k < 10; ++k)
        if (F + k <= last)
            Store32LE(out + 11 + 8 * k, BlkValue(s, F + k));
    Store32LE(out + 87, BlkValue(s, last));
}

void BBMgr_MTK_WCT::MakeExHeaderPage()
{
    if (m_max_partitions < 2)
        return;
    for (int s = 0; s < 4; ++s) {
        GetExtBlkData(m_ex_header[s].get(), m_ex_header0);
        ExHeaderBytes(s, m_ex_header[s].get());
    }
}

const BBMgr_MTK_WCT::u8* BBMgr_MTK_WCT::ExHeaderFor(int s, u32)
{
    return m_ex_header[s].get();
}

void BBMgr_MTK_WCT::PutExHeader(u8* page_buf, u32 page, const u8* ex)
{
    const u32 M = m_mainarea_sz_bytes;
    for (u32 i = 0; i < 128; ++i) {
        const u32 at = m_ex_addr + i;
        if (at / M == page)
            page_buf[at % M] = ex[i];
    }
}

BBMgr_MTK_WCT::PageKind BBMgr_MTK_WCT::Classify(u32 block, u32 page, u32& arg, u32& arg2)
{
    const u32 M = m_mainarea_sz_bytes;
    const u32 E = M / 4;
    const u32 count = m_num_code_partitions;
    arg = arg2 = 0;
    if (block == m_header_blocks && page == 0)
        return kBootHeader;
    if (block < m_FS_Start_L) {
        auto block_map = [&](u32 from) -> PageKind {
            for (u32 i = from; i < count; ++i) {
                if (!(m_dwPartitionAttribute[i] & kAttrBlockMap) || m_dwPartitionStartBlock[i] != block)
                    continue;
                u32 p = page;
                if (Layout() == 1 && (m_dwPartitionAttribute[i] & kAttrMapOnPage1)) {
                    if (page == 0)
                        continue;
                    p = page - 1;
                }
                const std::uint64_t first = std::uint64_t(p) * E;
                if (first > m_dwPartitionSize[i])
                    continue;
                arg = i;
                arg2 = static_cast<u32>(first);
                return kBlockMap;
            }
            return kPlain;
        };
        auto fota = [&](u32 list_block, u32 from) -> PageKind {
            if (m_max_partitions > list_block && block == m_dwPartitionStartBlock[list_block]) {
                if (page == 0)
                    return kListHeader;
                if (page == 1)
                    return kSpace;
                if (page == 2)
                    return kList;
            }
            return block_map(from);
        };
        switch (Layout()) {
        case 3:
            if (m_max_partitions > 1 && block == m_dwPartitionStartBlock[1] && page == m_pages_per_blk - 1)
                return kList;
            return block_map(2);
        case 2:
            return fota(1, 3);
        case 1:
            if (block == m_ex_header0 || block == m_ex_header1) {
                const u32 p0 = m_ex_addr / M, p1 = (m_ex_addr + 127) / M;
                return page == p0 || page == p1 ? kExHeader : kPlain;
            }
            return fota(2, 4);
        default:
            return kPlain;
        }
    }
    if (!m_fs_present)
        return kPlain;
    if (m_fmd_version == kFmd5) {
        for (u32 r = 0; r < m_region_num; ++r)
            if (m_logical_remap_blk[r].log_blk_num == block &&
                std::uint64_t(page) * M < m_logical_remap_blk[r].mapping_table_size) {
                arg = r;
                return kMappingTable;
            }
        return kPlain;
    }
    const u32 pattern0 = m_FS_Start_L + m_logical_blk_num;
    if (page == 0 && block >= pattern0 && block < pattern0 + m_region_num) {
        arg = block - pattern0;
        return kPattern;
    }
    return kPlain;
}

void BBMgr_MTK_WCT::BuildPage(PageKind kind, u8* buf, int s, u32 block, u32 page, u32 arg, u32 arg2)
{
    const u32 E = m_mainarea_sz_bytes / 4;
    switch (kind) {
    case kBootHeader:
        MakeBootHeaderPage(buf, s);
        SetSpare(buf, false, 0);
        break;
    case kListHeader:
        MakeListHeaderPage(buf, s);
        break;
    case kSpace:
        MakeSpacePage(buf, s);
        SetSpare(buf, false, 0);
        break;
    case kList:
        MakeListPage(buf, s);
        SetSpare(buf, false, 0);
        break;
    case kBlockMap: {
        const u32 n = std::min(E, m_dwPartitionSize[arg] - arg2);
        MakeBlockMapPage(buf, s, arg, arg2, n);
        SetSpare(buf, false, 0);
        break;
    }
    case kExHeader:
        PutExHeader(buf, page, ExHeaderFor(s, block));
        SetSpare(buf, false, 0);
        break;
    case kPattern: {
        std::memcpy(buf, m_pattern_data.get(), m_page_sz_bytes);
        const u32 v = m_BadBlksInRegion[s][arg] + 12;
        Store32LE(buf + 64, v);
        Store32LE(buf + 320, v);
        SetSpare(buf, true, v);
        break;
    }
    case kMappingTable:
        MakeMappingTablePage(buf, s, page, arg);
        SetSpare(buf, true, 0);
        break;
    case kPlain:
        break;
    }
}

void BBMgr_MTK_WCT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    u32 arg = 0, arg2 = 0;
    const PageKind kind = Classify(block, page, arg, arg2);
    u8 unmapped = 0;
    for (int s = 0; s < 4 && block < m_dev_blocks; ++s)
        if (m_dwBlockMap[s][block] >= m_dev_blocks)
            unmapped |= static_cast<u8>(1u << s);
    if (kind == kPlain && !unmapped)
        return;
    mode = DATA_MODE_PER_DUT;
    u8* image = data[0];
    for (int s = 0; s < 4; ++s) {
        if (unmapped & (1u << s)) {
            data[s] = nullptr;
            continue;
        }
        if (kind == kPlain)
            continue;
        u8* buf = m_page_buf[s].get();
        std::memset(buf, 0xFF, m_dev_page_sz_bytes);
        std::memcpy(buf, image, std::min(m_page_sz_bytes, m_dev_page_sz_bytes));
        if (SwapPages())
            codes::SwapPairs16(buf, m_page_sz_bytes);
        BuildPage(kind, buf, s, block, page, arg, arg2);
        if (SwapPages())
            codes::SwapPairs16(buf, m_page_sz_bytes);
        data[s] = buf;
    }
}

BBM_REGISTER(178, "MTK WCT/SE2/CS5 Style", BBMgr_MTK_WCT)
