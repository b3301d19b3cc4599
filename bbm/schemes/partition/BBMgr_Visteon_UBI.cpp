#include "bbm/schemes/partition/BBMgr_Visteon_UBI.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Visteon_UBI::BBMgr_Visteon_UBI(const SchemeArgs& args)
    : MpfSkeleton<256>(args), m_MTD1_StartBLK(0), m_MTD2_StartBLK(0), m_MTD3_StartBLK(0), m_MTD4_StartBLK(0)
{}

BBMgr_Visteon_UBI::~BBMgr_Visteon_UBI()
{
    dbgprintf("BBMgr_Visteon_UBI: dtor\n");
}

void BBMgr_Visteon_UBI::Initialize()
{
    MpfSkeleton<256>::Initialize();
    if (m_api_p->SFValueGet("MTD1 Start block", &m_MTD1_StartBLK))
        dbgprintf("m_MTD1_StartBLK=%x\n", static_cast<unsigned>(m_MTD1_StartBLK));
    if (m_api_p->SFValueGet("MTD2 Start block", &m_MTD2_StartBLK))
        dbgprintf("m_MTD2_StartBLK=%x\n", static_cast<unsigned>(m_MTD2_StartBLK));
    if (m_api_p->SFValueGet("MTD3 Start block", &m_MTD3_StartBLK))
        dbgprintf("m_MTD3_StartBLK=%x\n", static_cast<unsigned>(m_MTD3_StartBLK));
    if (m_api_p->SFValueGet("MTD4 Start block", &m_MTD4_StartBLK))
        dbgprintf("m_MTD4_StartBLK=%x\n", static_cast<unsigned>(m_MTD4_StartBLK));
}

void BBMgr_Visteon_UBI::PassSlotNote(u32 slot, bool used, u32 gap)
{
    if (used && slot != kParts - 1)
        dbgprintf("PassCCCCC\n");
    const bool prev_used = slot > 0 && m_dwPartStart[slot - 1] != mpf::kUnused;
    if ((!used && prev_used) || (used && slot == 0))
        dbgprintf("m_dwPad[%d]=%x\n", static_cast<int>(slot), static_cast<unsigned>(gap));
}

void BBMgr_Visteon_UBI::NoteUnmapped(u32, u32, u32 logical, u32 candidate)
{
    if (candidate >= m_MTD1_StartBLK)
        dbgprintf("m_dwBlockMap[3][%x]=%x\n", static_cast<unsigned>(logical), 0xFFFFFFFFu);
}

void BBMgr_Visteon_UBI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Raise(ERR_BLOCK_RANGE, __LINE__, nullptr);
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    for (u32 s = 0; s < 4; ++s) {
        if (m_dwBlockMap[s][block] == mpf::kUnmapped) {
            mode = DATA_MODE_PER_DUT;
            data[s] = nullptr;
        }
    }
}

BBM_REGISTER(276, "BBM_Visteon_UBI", BBMgr_Visteon_UBI)
