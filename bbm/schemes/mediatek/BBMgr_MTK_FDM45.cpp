#include "bbm/schemes/mediatek/BBMgr_MTK_FDM45.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"

namespace {
constexpr std::uint32_t kRegionBlocks = 256;
}  // namespace

BBMgr_MTK_FDM45::~BBMgr_MTK_FDM45() = default;

void BBMgr_MTK_FDM45::ReadPartitionSettings(Fdm45Partition (&parts)[kMaxParts])
{
    static const char* const kFields[5] = {"Start", "Size", "CodeFlag", "MRFlag", "Max blocks"};
    char name[64];
    for (u32 i = 0; i < kMaxParts; ++i) {
        Fdm45Partition& p = parts[i];
        u32* dst[5] = {&p.start, &p.size, &p.code_flag, &p.mr_flag, &p.max_blocks};
        for (int f = 0; f < 5; ++f) {
            std::snprintf(name, sizeof name, "MTK Partition %u %s", unsigned(i + 1), kFields[f]);
            SFValueGetPrivate(name, dst[f], __LINE__, m_src_file);
        }
    }
}

void BBMgr_MTK_FDM45::ReadFeatureSettings()
{
    SFValueGetPrivate("Version", &m_ecc_version, __LINE__, m_src_file);
    SFValueGetPrivate("Feature set", &m_fdm_feature, __LINE__, m_src_file);
}

void BBMgr_MTK_FDM45::Initialize()
{
    BadBlockMgr::Initialize();
    Fdm45Partition parts[kMaxParts];
    ReadPartitionSettings(parts);
    for (u32 i = 0; i < kMaxParts; ++i)
        TakeFdm45Partition(i, parts[i]);
    m_max_partitions = kMaxParts;
    FindFileSystem();
    m_num_code_partitions = m_Codepart_num;
    CheckCodePartitions(__LINE__);
    m_FS_Start_L = m_FS_Start_P = m_FS_Start;
    m_fs_phys_blocks = m_region_num * kRegionBlocks;

    ReadFeatureSettings();
    // The page rules of the WCT layouts: bit 0 set is its layout 3, clear
    // its layout 2 (FOTA header, space and list pages).
    m_Feature = OneBlockLayout() ? 3 : 2;
    m_fmd_version = 0;
    SetSpareLayout(m_page_size == 2048, 2, true);

    AllocateSocketBuffers(m_fs_present ? m_BadBlksInRegion : nullptr, std::max<u32>(m_region_num, 1), 0);
    EnableBlocks();
}

// The page builders take the list tags from the attribute bits.
void BBMgr_MTK_FDM45::TakeFdm45Partition(u32 i, const Fdm45Partition& p)
{
    m_code_flag[i] = p.code_flag;
    m_mr_flag[i] = p.mr_flag;
    PartitionSettings taken = p;
    taken.attribute = p.mr_flag == 1 ? u32(kAttrBlockMap) : p.mr_flag == 2 ? u32(kAttrReserved) : 0u;
    TakePartition(i, taken, __LINE__);
}

// The first partition that is not code is the file system; without one,
// every partition before the first unused one is code.
void BBMgr_MTK_FDM45::FindFileSystem()
{
    m_FS_Start = m_dev_blocks;
    m_fs_present = false;
    m_Codepart_num = kMaxParts;
    for (u32 i = 0; i < kMaxParts; ++i) {
        if (m_code_flag[i] != 0)
            continue;
        m_Codepart_num = i;
        if (m_dwPartitionStartBlock[i] != 0xFFFFFFFFu) {
            m_FS_Start = m_dwPartitionStartBlock[i];
            m_region_num = static_cast<u16>(m_dwPartitionSize[i] >> 8);
            m_logical_blk_num = m_dwPartitionMaxblocks[i];
            m_fs_present = true;
            // Every region needs its pattern block on the device (the
            // last region may run past the end).
            if (m_region_num && std::uint64_t(m_FS_Start) + kRegionBlocks * (m_region_num - 1u) >= m_dev_blocks) {
                char text[64];
                std::snprintf(text, sizeof text, "MTK Partition %u Size exceeds device size.", unsigned(i + 1));
                Raise(553, __LINE__, text);
            }
        }
        break;
    }
    if (m_Codepart_num == kMaxParts)
        for (u32 i = 0; i < kMaxParts; ++i)
            if (!IsPartitionUsed(i)) {
                m_Codepart_num = i;
                break;
            }
}

// The code partitions' first blocks on; with a file system, its pattern
// blocks and then the block holding the map table on, the gap below it and
// the device above it off.
void BBMgr_MTK_FDM45::EnableBlocks()
{
    u32 code_end = 0;
    for (u32 i = 0; i < m_Codepart_num; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        m_api_p->BlockEnableSet(1, m_dwPartitionStartBlock[i], 1);
        code_end = m_dwPartitionStartBlock[i] + m_dwPartitionSize[i];
    }
    if (m_fs_present) {
        const std::uint64_t end = std::uint64_t(m_FS_Start) + m_logical_blk_num + m_region_num;
        if (end >= m_dev_blocks)
            ImageFail(__LINE__, "file-system Max blocks (map table beyond the device)");
        for (u32 k = 0; k < m_region_num; ++k)
            m_api_p->BlockEnableSet(1, m_FS_Start + m_logical_blk_num + k, 1);
        for (u32 b = code_end; b < m_FS_Start; ++b)
            m_api_p->BlockEnableSet(1, b, 0);
        for (u32 b = static_cast<u32>(end); b < m_dev_blocks; ++b)
            m_api_p->BlockEnableSet(1, b, 0);
    }
    m_api_p->BlockEnableCommit();
}

BBMgr_MTK_FDM45::u32 BBMgr_MTK_FDM45::FsMapEntry(u32 j)
{
    const std::uint64_t at =
        (std::uint64_t(m_FS_Start) + m_logical_blk_num + m_region_num) * BlockImageBytes() + 4ull * j;
    u8 b[4];
    ReadImage(at, b, 4, "file-system map table entry");
    return codes::Load32LE(b);
}

int BBMgr_MTK_FDM45::MapBlocks()
{
    int result = 0;
    for (int s = 0; s < 4; ++s) {
        m_dwBlockMap[s].Fill(0xFF);
        if (m_dropped & (1u << s))
            continue;
        u32* map = m_dwBlockMap[s].get();
        if (OneBlockLayout()) {
            for (u32 L = 0; L < m_FS_Start; ++L)
                map[L] = SkipMap(s, 0, L);
        } else {
            u32 C = 2;
            while (C < kMaxParts && m_code_flag[C] == 1)
                ++C;
            u32 P = 2;
            while (P < C && m_dwPartitionMaxblocks[P] == 0)
                ++P;
            const u32 E = P < C ? m_dwPartitionStartBlock[P] : m_FS_Start;
            for (u32 L = 0; L < E && L < m_dev_blocks; ++L)
                map[L] = SkipMap(s, 0, L);
            if (P < C)
                MapByBase(s, P, C);
        }
        if (m_fs_present && FMD4MapFs(s))
            result = 1;
    }
    return result;
}

BBMgr_MTK_FDM45::PageKind BBMgr_MTK_FDM45::Classify(u32 block, u32 page, u32& arg, u32& arg2)
{
    arg = arg2 = 0;
    if (block == 0 && page == 0)
        return kBootHeader;
    if (block < m_FS_Start) {
        if (block == m_dwPartitionStartBlock[1]) {
            if (OneBlockLayout() && page == m_pages_per_blk - 1)
                return kList;
            if (!OneBlockLayout() && page <= 2)
                return page == 0 ? kListHeader : page == 1 ? kSpace : kList;
        }
        const u32 E = m_page_size / 4;
        for (u32 i = 0; i < m_Codepart_num; ++i) {
            if (m_dwPartitionStartBlock[i] != block || m_mr_flag[i] != 1 || m_code_flag[i] != 1)
                continue;
            const std::uint64_t first = std::uint64_t(page) * E;
            if (first > m_dwPartitionSize[i])
                continue;
            arg = i;
            arg2 = static_cast<u32>(first);
            return kBlockMap;
        }
        return kPlain;
    }
    const u32 pattern0 = m_FS_Start + m_logical_blk_num;
    if (m_fs_present && page == 0 && block >= pattern0 && block < pattern0 + m_region_num) {
        arg = block - pattern0;
        return kPattern;
    }
    return kPlain;
}

void BBMgr_MTK_FDM45::BuildPage(PageKind kind, u8* buf, int s, u32 block, u32 page, u32 arg, u32 arg2)
{
    if (kind == kBootHeader) {
        for (int rec = 0; rec < 8; ++rec)
            for (u32 j = 1; j <= 6; ++j) {
                const u16 v = j < m_dwPartitionSize[0] ? static_cast<u16>(m_dwBlockMap[s][j]) : 0;
                codes::Store16LE(buf + 64 * rec + 50 + 2 * (j - 1), v);
            }
        SetSpare(buf, false, 0);
    } else if (kind == kPattern) {
        // The image's own page at the pattern block.
        const u32 v = m_BadBlksInRegion[s][arg] + 12;
        codes::Store32LE(buf + 64, v);
        codes::Store32LE(buf + 320, v);
        SetSpare(buf, true, v);
    } else {
        BBMgr_MTK_WCT::BuildPage(kind, buf, s, block, page, arg, arg2);
    }
}

BBMgr_MTK_FDM45::SpaceRules BBMgr_MTK_FDM45::SpacePageRules() const
{
    SpaceRules r{};
    r.first = 2;
    r.end = 16;
    r.listed_below = m_Codepart_num;
    r.listed = m_Codepart_num - 2;
    r.skip = r.u_entry = r.b_entry = -1;
    return r;
}

BBM_REGISTER(157, "MTK NAND FDM 4.5", BBMgr_MTK_FDM45)
