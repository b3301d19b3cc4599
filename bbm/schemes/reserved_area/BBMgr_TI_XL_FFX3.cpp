#include "bbm/schemes/reserved_area/BBMgr_TI_XL_FFX3.h"

#include <cstdio>
#include <vector>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(141, "TI X-Loader and FFX3.0", BBMgr_TI_XL_FFX3)

namespace {

// A relocated file-system block names its offset in the area, with odd
// parity in bit 31.
std::uint32_t AreaEntry(const BBMgrDatalight_v3& self, std::uint32_t b)
{
    const auto& ti = static_cast<const BBMgr_TI_XL_FFX3&>(self);
    std::uint32_t v = b - ti.m_dwFSStart;
    ti.InsertParityBit(v, 1, 31);
    return v;
}
}  // namespace

const char* const BBMgr_TI_XL_FFX3::kSettingNames[5] = {
    "TI Parition: 1st Image Start Block", "TI Partition: 2nd Image Start Block", "TI Partition: FS Image Start Block",
    "TI Partition: 1st Image Code Size (blocks)", "TI Partition: 2nd Image Code Size (blocks)"};

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3()
{
    for (auto* m : m_pdwBlockMap)
        if (m)
            m_api_p->MemFree(m);
    dbgprintf("BBMgr_TI_XL_FFX3: dtor\n");
}

bool BBMgr_TI_XL_FFX3::HasSpecialBBmark()
{
    return false;
}

void BBMgr_TI_XL_FFX3::Initialize()
{
    BadBlockMgr::Initialize();
    TakeImageSettings(ReadImageSettings());
    AllocateMaps();
    for (std::uint32_t b = m_dwImg1Start + m_dwImg1Size; b < m_dwImg2Start; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    for (std::uint32_t b = m_dwImg2Start + m_dwImg2Size; b < m_dwFSStart; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    SetUpAreas(m_blk_bad_max);
}

// In the order of kSettingNames.
BBMgr_TI_XL_FFX3::ImageSettings BBMgr_TI_XL_FFX3::ReadImageSettings() const
{
    ImageSettings s;
    std::uint32_t* values[5] = {&s.img1_start, &s.img2_start, &s.fs_start, &s.img1_size, &s.img2_size};
    for (int i = 0; i < 5; ++i)
        m_api_p->SFValueGet(m_pszSettingName[i], values[i]);
    return s;
}

// The regions are posted, then checked: the images must fit before the
// next region and the file system on the device, as the block map is
// indexed by them.
void BBMgr_TI_XL_FFX3::TakeImageSettings(const ImageSettings& s)
{
    m_dwImg1Start = s.img1_start;
    m_dwImg2Start = s.img2_start;
    m_dwFSStart = s.fs_start;
    m_dwImg1Size = s.img1_size;
    m_dwImg2Size = s.img2_size;
    char line[96];
    std::snprintf(line, sizeof line, "1st ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_dwImg1Start),
                  static_cast<int>(m_dwImg1Size));
    m_api_p->EvtLogPost(line);
    std::snprintf(line, sizeof line, "2nd ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_dwImg2Start),
                  static_cast<int>(m_dwImg2Size));
    m_api_p->EvtLogPost(line);
    std::snprintf(line, sizeof line, "FFX ptn, start at blk #%d\n", static_cast<int>(m_dwFSStart));
    m_api_p->EvtLogPost(line);
    if (!(m_dwImg1Start < m_dwImg2Start && m_dwImg2Start < m_dwFSStart))
        Raise(553, __LINE__, "Image 1 followed by 2 then File System");
    if (m_dwFSStart >= m_dev_blocks)
        Raise(553, __LINE__, "the value of 'TI Partition: FS Image Start Block' is over range!");
    if (m_dwImg1Size > m_dwImg2Start - m_dwImg1Start)
        Raise(553, __LINE__, "the value of 'TI Partition: 1st Image Code Size (blocks)' is over range!");
    if (m_dwImg2Size > m_dwFSStart - m_dwImg2Start)
        Raise(553, __LINE__, "the value of 'TI Partition: 2nd Image Code Size (blocks)' is over range!");
    m_dwImg1Pad = m_dwImg2Start - m_dwImg1Start - m_dwImg1Size;
    m_dwImg2Pad = m_dwFSStart - m_dwImg2Start - m_dwImg2Size;
}

void BBMgr_TI_XL_FFX3::AllocateMaps()
{
    for (auto*& m : m_pdwBlockMap) {
        if (!m)
            m = static_cast<std::uint32_t*>(m_api_p->MemAlloc(4 * m_dev_blocks));
        if (!m)
            Raise(553, __LINE__, "Malloc is not successful.");
    }
}

int BBMgr_TI_XL_FFX3::BadBlocksReadNotify()
{
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base)
        return base;
    bool ended = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint32_t b1 = 0, b2 = 0;
        for (std::uint32_t j = 0; j < m_bad_blk_num[s]; ++j) {
            const std::uint32_t b = m_bad_blk_list[s][j].bad_block;
            if (b <= m_dwImg2Start)
                ++b1;
            else if (b <= m_dwFSStart)
                ++b2;
        }
        const char* fmt = nullptr;
        std::uint32_t pad = 0;
        if (b1 > m_dwImg1Pad) {
            fmt = "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n";
            pad = m_dwImg1Pad;
        } else if (b2 > m_dwImg2Pad) {
            fmt = "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n";
            pad = m_dwImg2Pad;
        }
        if (!fmt)
            continue;
        char line[128];
        std::snprintf(line, sizeof line, fmt, static_cast<int>(pad), static_cast<int>(SocketNumChange(s + 1)));
        m_api_p->EvtLogPost(line);
        if (m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0)
            ended = true;
    }
    if (ended)
        return 1;
    MapBlocks();
    return BMPBufferGenerate() ? 1 : 0;
}

void BBMgr_TI_XL_FFX3::MapBlocks()
{
    const std::uint32_t regions[3][2] = {
        {0, m_dwImg1Start}, {m_dwImg1Start, m_dwImg1Size}, {m_dwImg2Start, m_dwImg2Size}};
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint32_t* map = m_pdwBlockMap[s];
        for (std::uint32_t l = 0; l < m_dwFSStart; ++l)
            map[l] = 0;
        auto listed = [&](std::uint32_t b) {
            for (std::uint32_t j = 0; j < m_bad_blk_num[s]; ++j)
                if (m_bad_blk_list[s][j].bad_block == b)
                    return true;
            return false;
        };
        for (const auto& r : regions) {
            std::uint32_t phys = r[0];
            for (std::uint32_t l = r[0]; l < r[0] + r[1]; ++l) {
                while (listed(phys))
                    ++phys;
                map[l] = phys++;
            }
        }
    }
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    if (logical >= m_dwFSStart) {
        BBMgrDatalight_v3::BlockNumTranslate(logical, phys);
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_pdwBlockMap[s][logical];
}

bool BBMgr_TI_XL_FFX3::BMPBufferGenerate()
{
    std::vector<std::uint32_t> map(1024);
    const std::uint32_t area = m_dev_blocks - m_dwFSStart;
    const std::uint32_t reserve = 3 * area / 128;
    bool ended = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_dwBMPPhyBlock[s] = TopDownWalk(s, map.data(), static_cast<std::uint32_t>(map.size()), m_dwFSStart, AreaEntry);
        ended |= CheckCounts(s, m_bad_blk_num[s], m_blk_bad_max);
        if (map.size() < MapEntries())
            map.resize(MapEntries(), kFree);
        WriteBmpPages(s, map.data(), WithParity(area - reserve, 31),
                      static_cast<std::uint16_t>(WithParity((m_page_size * m_pages_per_blk) & 0x7FFF, 15)),
                      static_cast<std::uint16_t>(WithParity(reserve & 0x7FFF, 15)));
    }
    return ended;
}
