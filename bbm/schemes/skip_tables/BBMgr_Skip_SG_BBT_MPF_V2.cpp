#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT_MPF_V2.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "bbm/schemes/skip_tables/sg_bch.h"
#include "frame/LM_Phapi.h"

BBM_SOURCE_FILE(kFile);

BBM_REGISTER(272, "Skip SG BBT MPF V2", BBMgr_Skip_SG_BBT_MPF_V2)

const char* BBMgr_Skip_SG_BBT_MPF_V2::SrcFile() const { return kFile.text; }

BBMgr_Skip_SG_BBT_MPF_V2::~BBMgr_Skip_SG_BBT_MPF_V2()
{
    DtorNote("BBMgr_Skip_SG_BBT_MPF_V2: dtor\n");
    if (m_pbyBBTInfo)
        m_api_p->MemFree(m_pbyBBTInfo);
    m_pbyBBTInfo = nullptr;
}

void BBMgr_Skip_SG_BBT_MPF_V2::TakeTableInfo()
{
    if (!m_pbyBBTInfo) {
        m_pbyBBTInfo = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
        if (!m_pbyBBTInfo)
            Fail(545, __LINE__, "No enough memory for m_pbyBBTInfo\n");
        std::memset(m_pbyBBTInfo, 0, m_dev_blocks);
    }
}

void BBMgr_Skip_SG_BBT_MPF_V2::CheckOnePageBitmap()
{
    if (m_dev_blocks / 4 > m_mainarea_sz_bytes) {
        Log("Current only support BBT 1 page,Device block is %d, page main area size is %d\n", int(m_dev_blocks),
            int(m_mainarea_sz_bytes));
        FailF(553, __LINE__, "Current only support BBT 1 page,Device block is %d, page main area size is %d\n",
              int(m_dev_blocks), int(m_mainarea_sz_bytes));
    }
}

void BBMgr_Skip_SG_BBT_MPF_V2::DisableGaps()
{
    // The gaps are differences between neighbouring partitions: they mean
    // something only for partitions 1 .. n used in ascending order.
    for (u32 i = 1; i < 16; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        if (!IsPartitionUsed(i - 1))
            FailF(553, __LINE__, "Partition %u is used after an unused partition.", unsigned(i + 1));
        if (m_dwPartStart[i] < m_dwPartStart[i - 1] + m_dwPartLength[i - 1])
            FailF(553, __LINE__, "Partition %u starts inside the data of partition %u.", unsigned(i + 1),
                  unsigned(i));
    }
    const u32 D = m_dev_blocks;
    auto disable_down = [&](s64 from, u32 count) {
        for (u32 k = 0; k < count && from - s64(k) >= 0; ++k)
            if (from - s64(k) < s64(D))
                m_api_p->BlockEnableSet(1, u32(from - s64(k)), 0);
    };
    for (u32 i = 16; i-- > 0;) {
        u32 gap = 0;
        const bool used = IsPartitionUsed(i);
        const u32 prev_end = i > 0 ? m_dwPartStart[i - 1] + m_dwPartLength[i - 1] : 0;
        if (!used) {
            if (i > 0 && IsPartitionUsed(i - 1)) {
                gap = prev_end < D ? D - prev_end : 0;
                disable_down(s64(D) - 1, gap);
            }
        } else {
            const u32 data_end = m_dwPartStart[i] + m_dwPartLength[i];
            if (i == 15 && data_end != D)
                for (s64 b = s64(D) - 1; b >= s64(data_end); --b)
                    m_api_p->BlockEnableSet(1, u32(b), 0);
            gap = i > 0 ? m_dwPartStart[i] - prev_end : m_dwPartStart[i];
            disable_down(s64(m_dwPartStart[i]) - 1, gap);
        }
        m_dwPartGap[i] = gap;
        m_api_p->BlockEnableCommit();
    }
}

void BBMgr_Skip_SG_BBT_MPF_V2::InitSteps(bool table_blocks, bool work_space)
{
    BadBlockMgr::Initialize();
    TakeTableInfo();
    CheckOnePageBitmap();
    ReadQmpPartitions();
    AllocMaps("No engoht memory for m_dwBlockMap\n");
    DisableGaps();
    if (table_blocks) {
        EnableTableBlocks();
    } else {
        m_api_p->BlockEnableCommit();
    }
    if (work_space)
        TakeWorkSpace("");
    std::memset(m_bHdrFound0, 0, sizeof m_bHdrFound0);
    std::memset(m_bHdrFound1, 0, sizeof m_bHdrFound1);
}

void BBMgr_Skip_SG_BBT_MPF_V2::Initialize() { InitSteps(true, true); }

void BBMgr_Skip_SG_BBT_MPF_V2::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    std::memset(m_dwTableFound, 0, sizeof m_dwTableFound);
    ResetImages(64);
}

void BBMgr_Skip_SG_BBT_MPF_V2::BuildMapsAndTables()
{
    MapPartitions();
    PlaceTableBlocks();
    for (int s = 0; s < 4; ++s)
        BuildTable(s, m_dev_blocks / 4);
}

void BBMgr_Skip_SG_BBT_MPF_V2::AddBchCodes()
{
    for (int s = 0; s < 4; ++s)
        for (int image = 0; image < 4; ++image)
            sgbch::InterleaveChunks(TablePage(s, image), 2);
}

int BBMgr_Skip_SG_BBT_MPF_V2::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    BuildMapsAndTables();
    AddBchCodes();
    return 0;
}

void BBMgr_Skip_SG_BBT_MPF_V2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                           ImagePageInfo& window)
{
    if (block + 2 >= m_dev_blocks && block < m_dev_blocks && page < TablePages() && m_pWorkSpace) {
        mode = DATA_MODE_PER_DUT;
        const int copy = block == m_dev_blocks - 1 ? 0 : 1;
        for (int s = 0; s < 4; ++s)
            data[s] = TablePage(s, copy * 2 + int(page % 2));
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

int BBMgr_Skip_SG_BBT_MPF_V2::BB_InitialHandleBBMark()
{
    m_iLastTablePage = -1;
    if (m_pbyBBTInfo)
        std::memset(m_pbyBBTInfo, 0, m_dev_blocks);
    std::memset(m_bHdrFound0, 0, sizeof m_bHdrFound0);
    std::memset(m_bHdrFound1, 0, sizeof m_bHdrFound1);
    return 1;
}

int BBMgr_Skip_SG_BBT_MPF_V2::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || index >= 4)
        return 0;
    block = int(m_dev_blocks) - 1 - index / 2;
    page = index % 2;
    return 1;
}

int BBMgr_Skip_SG_BBT_MPF_V2::BB_TableAnalyzeResult(int index, u16* cells[4])
{
    if (index < 0 || index >= 4)
        return 0;
    const u16 active = ActiveDUTMaskGet();
    // One cell per bus word; an 8-bit bus delivers its byte in the low half.
    const u16 cell_mask = m_dev_word_size == 1 ? 0x00FF : 0xFFFF;
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1u << s)) || m_dwTableFound[s] != 0 || !cells[s])
            continue;
        const u16* c = cells[s];
        if (index == 0 || index == 2) {
            const bool hdr = (c[0] & cell_mask) == 0x42 && (c[1] & cell_mask) == 0x42 &&
                             (c[2] & cell_mask) == 0x54 && (c[3] & cell_mask) == 0x00;
            if (hdr)
                (index == 0 ? m_bHdrFound0 : m_bHdrFound1)[s] = 1;
        } else if ((index == 1 && m_bHdrFound0[s]) || (index == 3 && m_bHdrFound1[s])) {
            for (u32 j = 0; j < m_mainarea_sz_bytes && 4 * j < m_dev_blocks; ++j) {
                const u32 v = c[j] & cell_mask;
                if (v == cell_mask)
                    continue;
                for (u32 k = 0; k < 4; ++k) {
                    const u32 block = 4 * j + k;
                    if (((v >> (2 * k)) & 3) == 0 && block + 2 < m_dev_blocks && m_pbyBBTInfo)
                        m_pbyBBTInfo[block] |= u8(1u << s);
                }
            }
            m_dwTableFound[s] = index == 1 ? m_dev_blocks - 1 : m_dev_blocks - 2;
            m_iLastTablePage = index;
        }
    }
    return active ? 1 : 0;
}

bool BBMgr_Skip_SG_BBT_MPF_V2::BB_GetBadBlockInfo(u8* bb_bytes)
{
    if (!bb_bytes || m_iLastTablePage == -1 || !m_pbyBBTInfo)
        return false;
    const u16 active = ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        if ((active & (1u << s)) && m_dwTableFound[s] == 0) {
            Log("Fresh and Reprogram devices are mixed %x", unsigned(m_iLastTablePage));
            m_api_p->MisCompare(static_cast<AlgorithmTypes::DEV_OP_E>(6), u8(1u << s), 0x4242, 1);
        }
    }
    std::memcpy(bb_bytes, m_pbyBBTInfo, m_dev_blocks);
    return true;
}
