#include "bbm/schemes/skip_custom/BBMgr_Skip_with_Check_image_ECC.h"

#include <cstdio>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(254, "Skip with Check image ECC", BBMgr_Skip_with_Check_image_ECC)

void BBMgr_SkipPinnedBlock0::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start)
{
    if (logical == 0) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = 0;
        return;
    }
    BBMgr_Skip::BlockNumTranslate(logical, phys, start);
}

BBMgr_Skip_with_Check_image_ECC::~BBMgr_Skip_with_Check_image_ECC()
{
    dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n");
}

int BBMgr_Skip_with_Check_image_ECC::BadBlocksReadNotify()
{
    int result = 0;
    const std::uint64_t area_start = m_needed_good_blk_start;
    const std::uint64_t area_end = area_start + m_needed_good_blk_size;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        char msg[96] = "";
        if (m_bad_blk_num[s] > m_blk_bad_max) {
            std::snprintf(msg, sizeof msg, "To many bad blocks on Skt%d, need:%d blocks", skt,
                          static_cast<int>(m_bad_blk_num[s] + 1));
            m_bad_blk_num[s] = m_blk_bad_max;
        } else {
            for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i) {
                const std::uint32_t b = m_bad_blk_list[s][i].bad_block;
                if (b != 0 && b >= area_start && b < area_end) {
                    std::snprintf(msg, sizeof msg, "Bad block in Required good block area on Skt%d", skt);
                    break;
                }
            }
        }
        if (msg[0] == '\0')
            continue;
        m_api_p->EvtLogPost(msg);
        if (m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0)
            result = 1;
    }
    return result;
}
