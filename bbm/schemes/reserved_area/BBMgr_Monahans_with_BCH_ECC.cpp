#include "bbm/schemes/reserved_area/BBMgr_Monahans_with_BCH_ECC.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/schemes/reserved_area/Monahans_BCH.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"

BBM_REGISTER(248, "Monahans with BCH ECC", BBMgr_Monahans_with_BCH_ECC)

const BBMgr_Monahans::Names BBMgr_Monahans_with_BCH_ECC::kNames = {"BBMgr_Monahans", "BBMgr_Monahans: dtor\n"};

void BBMgr_Monahans_with_BCH_ECC::WriteTableCode(std::uint8_t* page)
{
    if (!m_bUpdateEcc)
        return;
    if (m_dev_word_size != 2 || m_dev_page_sz_bytes < BCH::kDataBytes) {
        WriteBootRomCode(page, page);
        return;
    }
    // The boot ROM reads the page in its 8-bit layout: code a copy with the
    // bytes of every pair exchanged back.
    auto* copy = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_dev_page_sz_bytes));
    if (!copy)
        Raise(553, __LINE__, "No Enough memory allocated\n");
    std::memcpy(copy, page, m_dev_page_sz_bytes);
    codes::SwapPairs16(copy, m_dev_page_sz_bytes);
    WriteBootRomCode(page, copy);
    m_api_p->MemFree(copy);
}
