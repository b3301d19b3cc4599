#include "bbm/schemes/partition/efs_kit.h"

#include <cstdio>
#include <cstdlib>

#include "FlashProgAPI.h"

EfsSkeleton::EfsSkeleton(const SchemeArgs& args)
    : BBMgr_Qualcomm(args), m_dwImageEFSStart(1023), m_dwDeviceEFSStart(1023), m_dwEFSPadBlocks(0),
      m_dwBootCodeSize(900), m_szDeviceEFSStartSF("EFS: Device Start block"),
      m_szImageEFSStartSF("EFS: Image Start block"), m_szBootCodeSizeSF("EFS: Boot/Code Partition Size"), m_dwBlockMap{}
{}

EfsSkeleton::~EfsSkeleton()
{
    for (auto& map : m_dwBlockMap) {
        if (map) {
            m_api_p->MemFree(map);
            map = nullptr;
        }
    }
}

void EfsSkeleton::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    TakeEfsSettings(ReadEfsSettings());
    CheckEfsAreas();
    m_dwEFSPadBlocks = m_dwDeviceEFSStart - m_dwBootCodeSize;
    AllocateMaps();
    for (u32 L = m_dwBootCodeSize; L < m_dwImageEFSStart; ++L)
        m_api_p->BlockEnableSet(1, L, 0);
}

// A setting not given keeps the value before it.
EfsSkeleton::EfsSettings EfsSkeleton::ReadEfsSettings() const
{
    EfsSettings s{m_dwDeviceEFSStart, m_dwImageEFSStart, m_dwBootCodeSize};
    m_api_p->SFValueGet(m_szDeviceEFSStartSF, &s.device_efs_start);
    m_api_p->SFValueGet(m_szImageEFSStartSF, &s.image_efs_start);
    m_api_p->SFValueGet(m_szBootCodeSizeSF, &s.boot_code_size);
    return s;
}

void EfsSkeleton::TakeEfsSettings(const EfsSettings& s)
{
    m_dwDeviceEFSStart = s.device_efs_start;
    m_dwImageEFSStart = s.image_efs_start;
    m_dwBootCodeSize = s.boot_code_size;
}

void EfsSkeleton::CheckEfsAreas()
{
    const u32 B = m_dwBootCodeSize, I = m_dwImageEFSStart, E = m_dwDeviceEFSStart;
    if (I > E)
        Raise(553, __LINE__, "Device FS start is less than the Image FS start.");
    // The areas must lie on the device: the EFS start on it, the boot/code
    // data below the EFS start, and the EFS data, with room for the most bad
    // blocks a socket may have, below the device end.
    if (E >= m_dev_blocks)
        Raise(553, __LINE__, "Device FS start exceeds device size.");
    if (B > E)
        Raise(553, __LINE__, "Boot/Code Partition Size exceeds the Device FS start.");
    // The EFS data that the image holds, from device block E on, with room
    // for the most bad blocks a socket may have.
    const std::uint64_t block_bytes = std::uint64_t(m_page_sz_bytes) * m_pages_per_blk;
    const char* size_text = m_api_p->ParamStrGet(18);
    const std::uint64_t image_bytes = size_text ? std::strtoull(size_text, nullptr, 10) : 0;
    std::uint64_t n = NumBlocksProgGet();
    if (block_bytes && (image_bytes + block_bytes - 1) / block_bytes < n)
        n = (image_bytes + block_bytes - 1) / block_bytes;
    const u32 efs_first = B > I ? B : I;
    const std::uint64_t efs_blocks = n > efs_first ? n - efs_first : 0;
    if (efs_blocks && E + efs_blocks + m_blk_bad_max > m_dev_blocks)
        Raise(553, __LINE__, "Device FS area exceeds device size.");
}

// Each socket's block map, once, every entry unmapped.
void EfsSkeleton::AllocateMaps()
{
    for (auto& map : m_dwBlockMap) {
        if (!map) {
            map = static_cast<u32*>(m_api_p->MemAlloc(4 * m_dev_blocks));
            if (!map)
                Raise(545, __LINE__, "Not enough memory for the block maps.");
            for (u32 b = 0; b < m_dev_blocks; ++b)
                map[b] = kUnmapped;
        }
    }
}

void EfsSkeleton::PageDataGet(u32 logical, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BBMgr_Qualcomm::PageDataGet(logical, page, mode, data, window);
    u32 phys[4];
    BlockNumTranslate(logical, phys);
    for (u32 s = 0; s < 4; ++s) {
        if (phys[s] == kUnmapped) {
            mode = DATA_MODE_PER_DUT;
            data[s] = nullptr;
        }
    }
}

void EfsSkeleton::BlockNumTranslate(u32 logical, u32 phys[4])
{
    for (u32 s = 0; s < 4; ++s)
        phys[s] = (m_dwBlockMap[s] && logical < m_dev_blocks) ? m_dwBlockMap[s][logical] : kUnmapped;
}

int EfsSkeleton::BadBlocksReadNotify()
{
    int result = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (result != 0)
        return result;
    char text[160];
    for (u32 s = 0; s < 4; ++s) {
        if (SocketFits(s, text, sizeof text))
            continue;
        m_api_p->EvtLogPost(text);
        if (m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
            result = 1;
    }
    if (result == 0)
        MapBlocks();
    return result;
}

EfsSkeleton::u32 EfsSkeleton::CountBadBelow(u32 s, u32 limit) const
{
    u32 n = 0;
    for (u32 j = 0; j < m_bad_blk_num[s]; ++j) {
        if (m_bad_blk_list[s][j].bad_block < limit)
            ++n;
    }
    return n;
}

bool EfsSkeleton::IsListed(u32 s, u32 block) const
{
    for (u32 j = 0; j < m_bad_blk_num[s]; ++j) {
        if (m_bad_blk_list[s][j].bad_block == block)
            return true;
    }
    return false;
}

EfsSkeleton::u32 EfsSkeleton::MapBootArea(u32 s, u32& j)
{
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    const u32 num = m_bad_blk_num[s];
    u32 P = 0;
    for (u32 L = 0; L < m_dwBootCodeSize && L < m_dev_blocks; ++L) {
        while (j < num && list[j].bad_block == P) {
            ++P;
            ++j;
        }
        m_dwBlockMap[s][L] = P;
        ++P;
    }
    return P;
}

void EfsSkeleton::MapEfsArea(u32 s, u32 j)
{
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    const u32 num = m_bad_blk_num[s];
    const u32 first = m_dwBootCodeSize > m_dwImageEFSStart ? m_dwBootCodeSize : m_dwImageEFSStart;
    const u32 n = NumBlocksProgGet() < m_dev_blocks ? NumBlocksProgGet() : m_dev_blocks;
    u32 P = m_dwDeviceEFSStart;
    for (u32 L = first; L < n; ++L) {
        // A listed block at or after position j equal to the candidate
        // starts a run of bad blocks: pass over the whole run.
        for (u32 k = j; k < num; ++k) {
            if (list[k].bad_block == P) {
                while (k < num && list[k].bad_block == P) {
                    ++P;
                    ++k;
                }
                j = k;
                break;
            }
        }
        m_dwBlockMap[s][L] = P < m_dev_blocks ? P : kUnmapped;
        ++P;
    }
}

void EfsSkeleton::MapBlocks()
{
    for (u32 s = 0; s < 4; ++s) {
        if (!m_dwBlockMap[s])
            continue;
        for (u32 b = 0; b < m_dev_blocks; ++b)
            m_dwBlockMap[s][b] = kUnmapped;
        u32 j = 0;
        MapBootArea(s, j);
        MapEfsArea(s, j);
    }
}
