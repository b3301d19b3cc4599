#include "bbm/schemes/reserved_area/BBMgr_Datalight_v3_MVECC.h"

#include <vector>

#include "bbm/registry.h"
#include "bbm/schemes/reserved_area/BBMgr_Monahans.h"
#include "platform/dbgcon.h"

BBM_REGISTER(142, "FlashFX Pro 3.0 with MarvelECC", BBMgrDatalight_v3MVECC)

namespace {

std::uint32_t RelocatedEntry(const BBMgrDatalight_v3&, std::uint32_t b)
{
    return BBMgrDatalight_v3::kRelocated + b;
}
}  // namespace

BBMgrDatalight_v3MVECC::~BBMgrDatalight_v3MVECC()
{
    dbgprintf("BBMgrDatalight_v3MVECC: dtor\n");
}

bool BBMgrDatalight_v3MVECC::BMPBufferGenerate()
{
    std::vector<std::uint32_t> map(MapEntries());
    bool ended = false;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_dwBMPPhyBlock[s] = TopDownWalk(s, map.data(), MapEntries(), 0, RelocatedEntry);
        ended |= CheckCounts(s, m_bad_blk_num[s], m_usRBABlkAmount);
        WriteBmpPages(s, map.data(), WithParity(m_dev_blocks - m_usRBABlkAmount, 31), BlockSizeCode(),
                      static_cast<std::uint16_t>(WithParity(m_usRBABlkAmount & 0x7FFF, 15)));
        // Codes over the sectors as stored, in the 8-bit layout's places;
        // only those that fit into the spare area.
        for (std::uint8_t* p : m_pBMPPageBuf[s])
            for (std::uint32_t k = 0; k < m_mainarea_sz_bytes / 512 && 46 + 6 * k <= m_spare_sz_bytes; ++k) {
                std::uint8_t code[6];
                ECC_Monahans_6BYTE(p + 512 * k, code, m_dev_word_size);
                for (std::uint32_t i = 0; i < 6; ++i)
                    At(p, m_mainarea_sz_bytes + 40 + 6 * k + i) = code[i];
            }
    }
    return ended;
}
