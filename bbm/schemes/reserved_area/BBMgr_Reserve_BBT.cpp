#include "bbm/schemes/reserved_area/BBMgr_Reserve_BBT.h"

#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"

BBM_REGISTER(286, "BBM_Reserve_BBT", BBMgr_Reserve_BBT)

const BBMgr_Monahans::Names BBMgr_Reserve_BBT::kNames = {"BBMgr_Monahans_AtmelECC", "BBMgr_Monahans_AtmelECC: dtor\n"};

bool BBMgr_Reserve_BBT::PreCheckSockets()
{
    bool ended = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!CountListed(s, kTableBlock, kTableBlock + 1))
            continue;
        char line[64];
        std::snprintf(line, sizeof line, "Block 4015 is bad on Skt%d \n", static_cast<int>(SocketNumChange(s + 1)));
        m_api_p->EvtLogPost(line);
        if (m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0)
            ended = true;
    }
    return ended;
}
