// "Skip MPF BTSS".
#include "bbm/schemes/partition/BBMgr_Skip_MPF_BTSS.h"

#include <cstring>
#include <vector>

#include "bbm/registry.h"
#include "bbm/schemes/partition/btss_records.h"
#include "platform/dbgcon.h"

namespace {

#define BTSS_NAMES(n)                                                                                                  \
    {                                                                                                                  \
        "QMP Partition " #n " Start", "QMP Partition " #n " End", "QMP Partition " #n " Length",                       \
            "QMP Partition " #n " Attribute"                                                                           \
    }
const char* const kNames[16][4] = {BTSS_NAMES(1),  BTSS_NAMES(2),  BTSS_NAMES(3),  BTSS_NAMES(4),
                                   BTSS_NAMES(5),  BTSS_NAMES(6),  BTSS_NAMES(7),  BTSS_NAMES(8),
                                   BTSS_NAMES(9),  BTSS_NAMES(10), BTSS_NAMES(11), BTSS_NAMES(12),
                                   BTSS_NAMES(13), BTSS_NAMES(14), BTSS_NAMES(15), BTSS_NAMES(16)};
#undef BTSS_NAMES

constexpr std::uint32_t kMinWorkSpace = 0x4200;

}  // namespace

BBMgr_MPF_BTTS::BBMgr_MPF_BTTS(const SchemeArgs& args)
    : MpfSkeleton16(args), m_dwMainBytes(m_dev_word_size * m_page_size),
      m_dwPageBytes(m_dwMainBytes + m_dev_word_size * m_spare_sz), m_dwPartAttribute{}, m_dwWorkSpaceSize(0),
      m_pWorkSpace(nullptr)
{}

BBMgr_MPF_BTTS::~BBMgr_MPF_BTTS()
{
    dbgprintf("BBMgr_MPF_BTTS: dtor\n");
}

void BBMgr_MPF_BTTS::ReadPartitionSettings()
{
    // The records are laid out for four 512-byte chunks with their parity in
    // the spare area, and the list must fit the main area.
    if (m_dwMainBytes != btss::kMainBytes || m_dwPageBytes - m_dwMainBytes < btss::kSpareBytesUsed ||
        btss::ListRecordBytes(m_blk_bad_max + 1) > btss::kMainBytes)
        Raise(ERR_SETUP, __LINE__, "Page geometry does not fit the BTSS records (2048 bytes main, 59 bytes spare).");
    for (u32 i = 0; i < 16; ++i) {
        m_szPartStartSF[i] = kNames[i][0];
        m_szPartEndSF[i] = kNames[i][1];
        m_szPartLengthSF[i] = kNames[i][2];
        SFValueGetPrivate(kNames[i][0], &m_dwPartStart[i], __LINE__, m_src_file);
        SFValueGetPrivate(kNames[i][1], &m_dwPartEnd[i], __LINE__, m_src_file);
        SFValueGetPrivate(kNames[i][2], &m_dwPartLength[i], __LINE__, m_src_file);
        SFValueGetPrivate(kNames[i][3], &m_dwPartAttribute[i], __LINE__, m_src_file);
        m_dwPartSize[i] = m_dwPartEnd[i] - m_dwPartStart[i] + 1;
        if (m_dwPartEnd[i] != mpf::kUnused && m_dwPartEnd[i] >= m_dev_blocks)
            Raise(ERR_SETUP, __LINE__, "Partition End Address exceeds device size.");
    }
}

void BBMgr_MPF_BTTS::ProgramDisablePass()
{
    // Programming stays on for block 0 and the data of the used partitions,
    // whatever their order.
    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableSet(1, 0, 1);
    for (u32 i = 0; i < 16; ++i) {
        const u32 start = m_dwPartStart[i];
        if (start == mpf::kUnused)
            continue;
        if (std::int32_t(start) < 0 || start > m_dev_blocks)
            Raise(ERR_SETUP, __LINE__, "Partition Start Address is invalid value.");
        const std::int32_t top = std::int32_t(start + m_dwPartLength[i]);
        if (top < 0 || std::uint32_t(top) > m_dev_blocks)
            Raise(ERR_SETUP, __LINE__, "Partition Length is invalid value.");
        for (u32 b = start; b < start + m_dwPartLength[i]; ++b)
            m_api_p->BlockEnableSet(1, b, 1);
    }
    m_api_p->BlockEnableCommit();
}

void BBMgr_MPF_BTTS::AllocateMaps()
{
    void* ws = nullptr;
    m_dwWorkSpaceSize = m_api_p->WorkSpaceGet(&ws);
    m_pWorkSpace = static_cast<u8*>(ws);
    if (!m_pWorkSpace || m_dwWorkSpaceSize < kMinWorkSpace || m_dwWorkSpaceSize < 8 * m_dwPageBytes)
        Raise(ERR_SCHEME_MEMORY, __LINE__, "Work Space not large enough, check Database !!!");
    MpfSkeleton16::AllocateMaps();
}

int BBMgr_MPF_BTTS::BadBlocksReadNotify()
{
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r == 0)
        MapBlocks();
    std::memset(m_pWorkSpace, 0xFF, m_dwWorkSpaceSize);
    for (u32 s = 0; s < 4; ++s) {
        u32 c = m_bad_blk_num[s] < m_blk_bad_max ? m_bad_blk_num[s] : m_blk_bad_max;
        std::vector<u32> blocks(c);
        for (u32 j = 0; j < c; ++j)
            blocks[j] = m_bad_blk_list[s][j].bad_block;
        btss::BuildListPage(ListPage(s), m_dwPageBytes, blocks.data(), c);
        btss::BuildStatPage(StatPage(s), m_dwPageBytes, c);
    }
    return r;
}

void BBMgr_MPF_BTTS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block != 0 || page > 3) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < 4; ++s)
        data[s] = page < 3 ? ListPage(s) : StatPage(s);
}

BBM_REGISTER(237, "Skip MPF BTSS", BBMgr_MPF_BTTS)
