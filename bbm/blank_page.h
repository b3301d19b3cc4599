// Leaving blank pages unprogrammed: an MLC page that holds no data must stay
// erased, since programming all ones into it still disturbs its pair page.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

// While programming, a page of all ones in bytes (main and spare area, on
// either bus width) is not programmed: data[] is emptied for every socket.
// Verify and read see every page.  `data` is what PageDataGet produced for
// the page.
void SkipBlankPage(const BadBlockMgr& scheme, std::uint32_t block, std::uint32_t page,
                   std::uint8_t* data[4]);
