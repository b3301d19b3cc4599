#include "bbm/schemes/direct/BBMgr_Mixed_MM2012.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {

constexpr std::uint32_t kUnmapped = 0xFFFFFFFF;
constexpr std::uint32_t kRscWindow = 25;
constexpr std::uint32_t kArmDspWindow = 80;

// Boot header words 4 to 19 of the three variants.
constexpr std::uint32_t kHeaderTail[3][16] = {
    {1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080, 0x12923252, 0x000A0006,
     0x1F20011F, 0x02F25F13, 0x0000C621, 0x00000759, 0x10912A0A, 0x00090005},
    {1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080, 0x12923252, 0x000A0006,
     0x1F300016, 0x03F27F13, 0x0001C621, 0x000007DF, 0x10912A0A, 0x00090005},
    {1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x01080840, 0x00000200, 0x00800000, 0x00000080, 0x12923252, 0x000A0006,
     0x1F200119, 0x02F24F22, 0x0000C621, 0x00000759, 0x0A492189, 0x00070004},
};

}  // namespace

BBMgr_Mixed_MM2012::~BBMgr_Mixed_MM2012()
{
    for (u8* h : m_pHeader)
        if (h)
            m_api_p->MemFree(h);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_dwBlockMap[s])
            m_api_p->MemFree(m_dwBlockMap[s]);
        if (m_pInfo[s])
            m_api_p->MemFree(m_pInfo[s]);
    }
}

void BBMgr_Mixed_MM2012::ReadPart(u32 n, Part& p, const char* over_text, bool check)
{
    char name[64];
    std::snprintf(name, sizeof name, "MM2012 Partition %d StartBlk", static_cast<int>(n));
    SFValueGetPrivate(name, &p.start, __LINE__, m_src_file);
    if (check && p.start > m_dev_blocks)
        Raise(553, __LINE__, over_text);
    std::snprintf(name, sizeof name, "MM2012 Partition %d StartPage", static_cast<int>(n));
    SFValueGetPrivate(name, &p.start_page, __LINE__, m_src_file);
    std::snprintf(name, sizeof name, "MM2012 Partition %d SizeByte", static_cast<int>(n));
    SFValueGetPrivate(name, &p.size, __LINE__, m_src_file);
    p.pages = (p.size + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes;
    p.end = p.start + (p.pages + m_pages_per_blk - 1) / m_pages_per_blk;
}

void BBMgr_Mixed_MM2012::Initialize()
{
    BadBlockMgr::Initialize();
    ReadAttributes();
    AllocateBuffers();
    ReadPartitions();
    // Job reports have always named this line for the refusal.
    constexpr std::uint16_t kLargePageLine = 137;
    if (m_spare_sz * m_dev_word_size != 64)
        Raise(553, kLargePageLine, "Only Large page devices supportted by this BBM now");
    ReadReservedBlocks();
    ReadBootSettings();
    for (u32 b = m_dev_blocks - m_dwReserved; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();
}

// The 256 attributes, each a partition's kind in its top byte; the tables
// and the information page hold three boot partitions, 50 RSC partitions
// with their companions and two ARM DSP instances.
void BBMgr_Mixed_MM2012::ReadAttributes()
{
    m_nBoot = m_nRsc = m_nArmA = m_nArmB = 0;
    u32 companions = 0;
    for (u32 i = 0; i < kAttributes; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "MM2012 Partition %d Attribute", static_cast<int>(i + 1));
        SFValueGetPrivate(name, &m_dwAttr[i], __LINE__, m_src_file);
        const u32 type = m_dwAttr[i] >> 24;
        m_nBoot += type >= 0x20 && type <= 0x2F;
        m_nRsc += type >= 0x40 && type <= 0x6F;
        companions += type >= 0x70 && type <= 0x9F;
        m_nArmA += type >= 0xA0 && type <= 0xAF;
        m_nArmB += type >= 0xB0 && type <= 0xBF;
    }
    if (m_nBoot > kMaxBoot || m_nRsc > kMaxRsc || companions > kMaxRsc || m_nArmA > kMaxArmDsp || m_nArmB > kMaxArmDsp)
        Raise(553, __LINE__, "Too many partitions of one kind declared\n");
}

void BBMgr_Mixed_MM2012::AllocateBuffers()
{
    for (u8*& h : m_pHeader)
        if (!h && !(h = static_cast<u8*>(m_api_p->MemAlloc(m_dev_page_sz_bytes))))
            Raise(553, __LINE__, "No Enough memory allocated\n");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_dwBlockMap[s])
            m_dwBlockMap[s] = static_cast<u32*>(m_api_p->MemAlloc(4 * m_dev_blocks));
        if (!m_pInfo[s])
            m_pInfo[s] = static_cast<u8*>(m_api_p->MemAlloc(m_dev_page_sz_bytes));
        if (!m_dwBlockMap[s] || !m_pInfo[s])
            Raise(553, __LINE__, "No Enough memory allocated\n");
        for (u32 b = 0; b < m_dev_blocks; ++b)
            m_dwBlockMap[s][b] = b;
    }
}

// The partitions the attributes declare, up to the first unused one; the
// type code numbers a partition within its kind.
void BBMgr_Mixed_MM2012::ReadPartitions()
{
    m_bRaw = false;
    for (u32 i = 0; i < kAttributes && m_dwAttr[i] != 0xFFFFFFFF; ++i) {
        const u32 type = m_dwAttr[i] >> 24;
        const u32 n = i + 1;
        auto slot = [&](u32 base, u32 count) {
            if (type - base >= count)
                Raise(553, __LINE__, "Partition number outside the declared partitions of its kind\n");
            return type - base;
        };
        if (type >= 0x20 && type <= 0x2F) {
            ReadPart(n, m_boot[slot(0x20, m_nBoot)], "Partition start block over the device size\n", true);
        } else if (type == 0x30) {
            ReadRawStart(n);
        } else if (type >= 0x40 && type <= 0x6F) {
            Part& p = m_rsc[slot(0x40, m_nRsc)];
            ReadPart(n, p, "Partition RSC start block over the device size\n", true);
            p.attr = m_dwAttr[i] & 0xFFFFFF;
        } else if (type >= 0x70 && type <= 0x9F) {
            ReadPart(n, m_companion[slot(0x70, kMaxRsc)], nullptr, false);
        } else if (type >= 0xA0 && type <= 0xAF) {
            ReadPart(n, m_armA[slot(0xA0, m_nArmA)], "Partition start block over the device size\n", true);
        } else if (type >= 0xB0 && type <= 0xBF) {
            ReadPart(n, m_armB[slot(0xB0, m_nArmB)], "Partition start block over the device size\n", true);
        }
    }
}

void BBMgr_Mixed_MM2012::ReadRawStart(u32 n)
{
    char name[64];
    std::snprintf(name, sizeof name, "MM2012 Partition %d StartBlk", static_cast<int>(n));
    SFValueGetPrivate(name, &m_dwRawStart, __LINE__, m_src_file);
    if (m_dwRawStart > m_dev_blocks)
        Raise(553, __LINE__, "Partition RAW start block over the device size\n");
    m_bRaw = true;
}

// The blocks kept free at the top of the device, which the table must fit.
void BBMgr_Mixed_MM2012::ReadReservedBlocks()
{
    m_dwReserved = 16;
    if (!m_api_p->SFValueGet("MON: Number of Reserved blocks", &m_dwReserved))
        Raise(553, __LINE__, "Missed Special Feature 'MON: Number of Reserved blocks'");
    if (m_dwReserved > m_dev_blocks)
        Raise(553, __LINE__, "the value of 'MON: Number of Reserved blocks' is over range!");
    if (4 * std::uint64_t(m_dwReserved) + 4 >= m_mainarea_sz_bytes)
        Raise(553, __LINE__, "No Enough space for the BB table\n");
    dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_dwReserved));
}

// The boot header's variant and start address, and each ARM DSP instance's
// checksum.
void BBMgr_Mixed_MM2012::ReadBootSettings()
{
    m_dwHeaderVersion = 0;
    m_dwStartBootAddr = 0;
    m_api_p->SFValueGet("bootHeaderVersion", &m_dwHeaderVersion);
    m_api_p->SFValueGet("StartBootAddr", &m_dwStartBootAddr);
    for (u32 j = 0; j < m_nArmA; ++j) {
        char name[64];
        std::snprintf(name, sizeof name, "ARMDSP Checksum %d ", static_cast<int>(j));
        SFValueGetPrivate(name, &m_dwArmChecksum[j], __LINE__, m_src_file);
    }
}

BBMgr_Mixed_MM2012::u32 BBMgr_Mixed_MM2012::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dev_blocks - m_dwReserved);
}

void BBMgr_Mixed_MM2012::BlockNumTranslate(u32 logical, u32 phys[4])
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = logical < m_dev_blocks ? m_dwBlockMap[s][logical] : kUnmapped;
}

bool BBMgr_Mixed_MM2012::Listed(int s, u32 block) const
{
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

bool BBMgr_Mixed_MM2012::MapBlocks(int s)
{
    const u32 d = m_dev_blocks;
    u32* map = m_dwBlockMap[s];
    for (u32 b = 0; b < d; ++b)
        map[b] = b;
    for (u32 b = 0; b < 4 && b < d; ++b)
        if (Listed(s, b))
            map[b] = kUnmapped;
    m_api_p->BlockEnableSet(1, 0, 1);
    m_endArmDsp[s] = m_nArmA ? m_armA[m_nArmA - 1].start + kArmDspWindow : 0;

    if (m_bRaw) {
        u32 start = m_dwRawStart;
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
            const u32 b = m_bad_blk_list[s][i].bad_block;
            if (b >= start && b <= start + 2)
                start = b + 1;
        }
        m_rawStart[s] = start;
        m_endRaw[s] = start + 2;
        if (m_nRsc && m_endRaw[s] >= m_rsc[0].start) {
            dbgprintf("m_endRaw[socket]=%d,m_dwRSCStartBlk[0]=%d", static_cast<int>(m_endRaw[s]),
                      static_cast<int>(m_rsc[0].start));
            Raise(553, __LINE__, "Too many bad blocks in RAW Persitence Partition\n");
        }
        if (m_endRaw[s] >= d || m_dwRawStart + 2 >= d)
            Raise(553, __LINE__, "Too many bad blocks in RAW Persitence Partition\n");
        for (u32 k = 0; k < 3; ++k)
            map[m_dwRawStart + k] = start + k;
        m_api_p->BlockEnableSet(1, start, 1);
    }
    // Skip windows: logical blocks from the window start on the good
    // blocks from there; the data's end must stay inside the window.
    auto skip_window = [&](u32 first, u32 size, u32 end_block) -> bool {
        for (u32 l = first; l < first + size && l < d; ++l)
            map[l] = static_cast<u32>(SkipTarget(s, l, first));
        const u32 phys_end = end_block < d ? map[end_block] : end_block;
        return phys_end < first + size;
    };
    for (u32 j = 0; j < m_nRsc; ++j) {
        if (m_rsc[j].start >= d) {
            dbgprintf("Not Flash RSC data!!!!\n");
            continue;
        }
        if (!skip_window(m_rsc[j].start, kRscWindow, m_rsc[j].end)) {
            dbgprintf("m_dwRSCEndBlk[%d] = %d, m_dwBlockMap[socket] = %d\n", static_cast<int>(j),
                      static_cast<int>(m_rsc[j].end), static_cast<int>(map[std::min(m_rsc[j].end, d - 1)]));
            Raise(553, __LINE__, "Too many bad blocks in RSC Partition\n");
        }
    }
    for (u32 j = 0; j < m_nArmA; ++j) {
        if (m_armA[j].start >= d)
            continue;
        if (!skip_window(m_armA[j].start, kArmDspWindow, j < m_nArmB ? m_armB[j].end : m_armA[j].end)) {
            char text[80];
            std::snprintf(text, sizeof text, "Too many bad blocks in ARM DSP instance %d Partition\n",
                          static_cast<int>(j));
            Raise(553, __LINE__, text);
        }
    }
    m_api_p->BlockEnableCommit();
    return true;
}

void BBMgr_Mixed_MM2012::BuildHeaders()
{
    if (m_dwHeaderVersion > 2)
        Raise(553, __LINE__, "Not valid bootloader header version \n");
    for (u32 i = 0; i < m_nBoot; ++i) {
        u8* h = m_pHeader[i];
        std::memset(h, 0xFF, m_dev_page_sz_bytes);
        u32 words[kHeaderWords] = {0xA1ACED00, m_dwStartBootAddr, m_boot[i].pages, m_boot[i].start};
        std::copy(kHeaderTail[m_dwHeaderVersion], kHeaderTail[m_dwHeaderVersion] + 16, words + 4);
        for (u32 w = 0; w < kHeaderWords; ++w)
            codes::Store32LE(h + 4 * w, words[w]);
    }
}

void BBMgr_Mixed_MM2012::BuildInfo(int s)
{
    u8* p = m_pInfo[s];
    const u32* map = m_dwBlockMap[s];
    auto phys = [&](u32 b) { return b < m_dev_blocks ? map[b] : b; };
    codes::Store32LE(p + 400, m_rawStart[s]);
    codes::Store32LE(p + 404, m_endRaw[s]);
    codes::Store32LE(p + 408, m_endArmDsp[s]);
    codes::Store32LE(p + 412, m_dev_blocks - 1);
    if (m_nRsc) {
        p[416] = static_cast<u8>(m_nRsc);
        p[417] = p[418] = p[419] = 0;
        for (u32 j = 0; j < m_nRsc; ++j) {
            u8* r = p + 420 + 32 * j;
            const u32 v[8] = {m_rsc[j].attr,       m_companion[j].start, m_companion[j].start_page,
                              m_companion[j].size, phys(m_rsc[j].start), m_rsc[j].start_page,
                              m_rsc[j].pages,      m_rsc[j].size};
            for (u32 k = 0; k < 8; ++k)
                codes::Store32LE(r + 4 * k, v[k]);
        }
    }
    if (m_nArmA) {
        for (u32 j = 0; j < m_nArmA; ++j) {
            u8* r = p + 200 * j;
            codes::Store32LE(r + 0, phys(m_armA[j].start));
            codes::Store32LE(r + 4, m_armA[j].pages);
            codes::Store32LE(r + 8, m_armA[j].size);
            codes::Store32LE(r + 12, m_dwArmChecksum[j]);
            if (j < m_nArmB) {
                const u32 v[6] = {phys(m_armB[j].start), 0, m_armB[j].pages, m_armB[j].size, 1, 1};
                for (u32 k = 0; k < 6; ++k)
                    codes::Store32LE(r + 100 + 4 * k, v[k]);
            }
        }
        const u8 sig[4] = {0x34, 0x12, 0x55, 0xAA};
        std::memcpy(p + 2044, sig, 4);
    }
}

int BBMgr_Mixed_MM2012::BadBlocksReadNotify()
{
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base)
        return base;
    bool failed = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 count = m_bad_blk_num[s];
        char line[96];
        const char* text = nullptr;
        if (count > m_dwReserved) {
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(count), static_cast<int>(SocketNumChange(s + 1)),
                          static_cast<int>(m_dwReserved));
            text = line;
        } else if (count >= 3 && m_bad_blk_list[s][0].bad_block == 1 && m_bad_blk_list[s][1].bad_block == 2 &&
                   m_bad_blk_list[s][2].bad_block == 3) {
            text = "All three bootloader block are bad. Bad device \n";
        }
        if (text) {
            m_api_p->EvtLogPost(text);
            if (m_api_p->MisCompare(static_cast<AlgorithmTypes::DEV_OP_E>(6), static_cast<u8>(1u << s), 0, 1) == 0)
                failed = true;
        }
        std::memset(m_pInfo[s], 0xFF, m_dev_page_sz_bytes);
    }
    if (!failed)
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            if (!MapBlocks(s))
                return 1;
    BuildHeaders();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        BuildInfo(s);
    return failed ? 1 : 0;
}

void BBMgr_Mixed_MM2012::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Raise(40, __LINE__, nullptr);
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    // The skip windows carry the image as it is.
    if (m_nRsc && block >= m_rsc[0].start && block <= m_rsc[0].start + kRscWindow)
        return;
    for (u32 j = 0; j < m_nArmA; ++j)
        if (block >= m_armA[j].start && block <= m_armA[j].start + kArmDspWindow)
            return;
    if (block == 0) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = page + 1 == m_pages_per_blk ? m_pInfo[s] : nullptr;
    } else if (block <= 3) {
        mode = DATA_MODE_PER_DUT;
        // The boot loader moves one page down behind its header.
        u8* below = nullptr;
        if (page > 0) {
            u8* prev[4] = {};
            DATA_MODE_E m = DATA_MODE_ALL_DUTS;
            BadBlockMgr::PageDataGet(block, page - 1, m, prev, window);
            below = prev[0];
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (Listed(s, block))
                data[s] = nullptr;
            else if (page == 0)
                data[s] = block - 1 < m_nBoot ? m_pHeader[block - 1] : nullptr;
            else
                data[s] = below;
        }
    } else if (m_bRaw && block == m_dwRawStart) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = page == 0 ? m_pInfo[s] : nullptr;
    }
}

BBM_REGISTER(287, "BBM Mixed MM2012", BBMgr_Mixed_MM2012)
