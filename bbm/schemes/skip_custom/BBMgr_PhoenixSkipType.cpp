#include "bbm/schemes/skip_custom/BBMgr_PhoenixSkipType.h"

#include <algorithm>
#include <cstdio>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(203, "Mixed style Multiple Partition", BBMgr_PhoenixSkipType)

namespace {
const char kLengthSetting[] = "Phoenix FileSystem Partition Length";
}  // namespace

BBMgr_PhoenixSkipType::BBMgr_PhoenixSkipType(const SchemeArgs& args) : BBMgr_Skip(args)
{
    dbgprintf("BBMgr_PhoenixSkipType: construct\n");
}

BBMgr_PhoenixSkipType::~BBMgr_PhoenixSkipType()
{
    dbgprintf("BBMgr_PhoenixSkipType: dtor\n");
    for (auto& map : m_dwBlockMap) {
        if (map)
            m_api_p->MemFree(map);
        map = nullptr;
    }
}

void BBMgr_PhoenixSkipType::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
    BadBlockMgr::Initialize();
    const std::uint32_t D = m_dev_blocks;
    std::uint32_t F = 0;
    SFValueGetPrivate(kLengthSetting, &F, __LINE__, m_src_file);
    // The file system must fit from block 8 to the device end.
    if (D < 8 || F > D - 8)
        Raise(553, __LINE__, "Parameter out of range: Phoenix FileSystem Partition Length");
    m_dwPartStart[0] = 0;
    m_dwPartEnd[0] = 7;
    m_dwPartLength[0] = 4;
    m_dwPartMaxBad[0] = 4;
    m_dwPartFirstLogical[0] = 0;
    m_dwPartStart[1] = 8;
    m_dwPartEnd[1] = D - 1;
    m_dwPartLength[1] = F;
    m_dwPartMaxBad[1] = D - 8 - F < 20 ? D - 8 - F : m_blk_bad_max;
    m_dwPartFirstLogical[1] = 4;

    for (std::uint32_t b = 0; b < D; ++b)
        m_api_p->BlockEnableSet(1, b, b <= F + 3 ? 1 : 0);
    m_api_p->BlockEnableCommit();

    for (auto& map : m_dwBlockMap) {
        if (!map) {
            map = static_cast<std::uint32_t*>(m_api_p->MemAlloc(4 * D));
            if (!map)
                Raise(553, __LINE__, "Out of memory");
        }
        std::fill_n(map, D, 0xFFFFFFFFu);
    }
    if (m_dev_width == 16)
        m_api_p->EvtLogPost("Warning: Mixed style for 16bit device has not been implemented yet. "
                            "Only support remapping function under 16bit mode.\n");
}

int BBMgr_PhoenixSkipType::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0)
        return result;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint32_t* map = m_dwBlockMap[s];
        std::fill_n(map, m_dev_blocks, 0xFFFFFFFFu);
        const BB_LIST_ENTRY* list = m_bad_blk_list[s];
        const std::uint32_t count = m_bad_blk_num[s];
        auto listed = [&](std::uint32_t b) {
            for (std::uint32_t i = 0; i < count; ++i)
                if (list[i].bad_block == b)
                    return true;
            return false;
        };
        for (int part = 0; part < 2; ++part) {
            const std::uint32_t start = m_dwPartStart[part];
            const std::uint32_t end = m_dwPartEnd[part];
            std::uint32_t bad = 0;
            for (std::uint32_t i = 0; i < count; ++i)
                if (list[i].bad_block >= start && list[i].bad_block <= end)
                    ++bad;
            m_dwPartBadBlks[s][part] = bad;
            if (bad > m_dwPartMaxBad[part]) {
                char msg[80];
                std::snprintf(msg, sizeof msg, "Not enough blocks in partition %d on skt %d \n", part,
                              static_cast<int>(SocketNumChange(s + 1)));
                m_api_p->EvtLogPost(msg);
                m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1);
            }
            if (end >= m_dev_blocks)
                Raise(32, __LINE__, "assert failed: endPart < m_dev_blocks");
            std::uint32_t j = start;
            for (std::uint32_t k = m_dwPartFirstLogical[part]; k <= end; ++k, ++j) {
                while (listed(j))
                    ++j;
                map[k] = j;
            }
        }
    }
    return result;
}

void BBMgr_PhoenixSkipType::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_dwBlockMap[s][logical];
}

std::uint32_t BBMgr_PhoenixSkipType::NumBlocksProgGet()
{
    return std::min(m_dev_blocks, m_img_blocks);
}
