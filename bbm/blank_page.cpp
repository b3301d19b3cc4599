#include "bbm/blank_page.h"

#include <algorithm>

#include "FlashProgAPI.h"
#include "platform/dbgcon.h"

void SkipBlankPage(const BadBlockMgr& scheme, std::uint32_t block, std::uint32_t page, std::uint8_t* data[4])
{
    if (scheme.m_api_p->OpInfoGet()->op != AlgorithmTypes::PROGRAM || !data[0])
        return;
    const std::uint8_t* p = data[0];
    if (!std::all_of(p, p + scheme.m_page_sz_bytes, [](std::uint8_t b) { return b == 0xFF; }))
        return;
    data[0] = data[1] = data[2] = data[3] = nullptr;
    dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
}
