// Leaving blank pages unprogrammed: an MLC page that holds no data must stay
// erased, since programming all ones into it still disturbs its pair page.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

// While programming, a page of all ones in bytes (main and spare area, on
// either bus width) is not programmed: data[] is emptied for every socket.
// Verify and read see every page.  `data` is what PageDataGet produced for
// the page.
void SkipBlankPage(const BadBlockMgr& scheme, std::uint32_t block, std::uint32_t page, std::uint8_t* data[4]);

// A scheme whose pages are the image's own pages, blank ones left out while
// programming.  The image page comes from BadBlockMgr itself: the layout of
// Base places the blocks, not the page contents.
template <class Base>
class BlankPageSkip : public Base {
public:
    using Base::Base;

    void PageDataGet(std::uint32_t block, std::uint32_t page, BadBlockMgr::DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
        SkipBlankPage(*this, block, page, data);
    }
};
