#include "bbm/schemes/reserved_area/BBMgr_Monahans_FX41_MIX.h"

#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(236, "Monahans_FX41_MIX", BBMgr_Monahans_FX41_MIX)

namespace {
constexpr int kMonahansId = 108;
}  // namespace

BBMgr_Monahans_FX41_MIX::~BBMgr_Monahans_FX41_MIX()
{
    dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n");
}

void BBMgr_Monahans_FX41_MIX::Initialize()
{
    dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n", static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 2048)
        Raise(553, __LINE__, "Only 2048 page devices supportted by this BBM now");
    std::uint32_t M = 6;
    m_api_p->SFValueGet("MONFX41_MIX: Monahans blocks", &M);
    std::uint32_t R = M - 1;
    m_api_p->SFValueGet("MON: Number of Reserved blocks", &R);
    // The FlashFX area lies between the two: it must not be empty.
    if (std::uint64_t(M) + R >= m_dev_blocks || std::uint64_t(M) + R >= m_img_blocks)
        Raise(553, __LINE__, "the value of 'MONFX41_MIX: Monahans blocks' is over range!");
    m_dwFxStart = M;
    m_dwFxTail = R;
    char line[200];
    std::snprintf(line, sizeof line,
                  "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved "
                  "#%d blocks for BB(at the end of the chip)\n",
                  static_cast<int>(M), static_cast<int>(R));
    m_api_p->EvtLogPost(line);
    BuildParts(kMonahansId, "Monahans not contructed");
}

std::uint8_t BBMgr_Monahans_FX41_MIX::QueryExpOnChipECCState(int block)
{
    return static_cast<std::uint32_t>(block) < m_dwFxStart ? 0 : 15;
}
