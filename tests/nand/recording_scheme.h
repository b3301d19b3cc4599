// A test scheme: "Skip Bad Blocks" that records the notifications the
// algorithm gives it and answers a mark style the test chooses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbm/schemes/direct/BBMgr_Skip.h"

namespace nandtest {

constexpr std::uint32_t kRecordingSchemeId = 900;

struct RecordingLog {
    std::vector<std::string> calls;
    std::uint32_t style = BBMARK_DEFAULT;
    // Blocks the scheme asks to mark bad, per DUT index; marked at the first
    // program when markResult is 0.
    int markResult = 2;
    std::vector<std::uint32_t> toMark[4];
    int markPages = 0;
    // Bit errors allowed in one block and socket (-1: no limit).
    int blockAllowance = -1;
    // Pages handed out per DUT; the DUT index nullDut gets no data in
    // logical block nullBlock.
    bool perDut = false;
    int nullDut = -1;
    std::uint32_t nullBlock = 0;
    // Logical block outsideBlock is translated, on each DUT index with a
    // nonzero outsidePhys entry, to that (outside the device) block.
    std::int64_t outsideBlock = -1;
    std::uint32_t outsidePhys[4] = {0, 0, 0, 0};
    // Logical block noDataBlock gets no data for any DUT (all entries
    // null, mode all DUTs).
    std::int64_t noDataBlock = -1;
    // All-DUT pages come in the first entry alone.
    bool firstEntryOnly = false;
    // The last entry of an all-DUT page is a copy of it whose first spare
    // byte (the bad-block mark) is 0x00.
    bool markInLastEntry = false;
    // Each page handed out is written into its window from the host's image
    // first (what a scheme that fetches its own data does, and what lets
    // per-DUT pages stream).
    bool fetchPages = false;
    // The blank check asks for each block's page data.
    bool disturbBlankCheck = false;
    // One block programmed before the image: this logical block, at this
    // physical block in every socket (-1: none).
    std::int64_t preProgBlock = -1;
    std::uint32_t preProgPhys = 0;
    // Erase through the scheme's translation.
    bool schemeErase = false;
    // Mark styles: the table page (block, page) read back, and the block
    // whose page 0 is checked word by word against 0xFF (byte lanes only).
    std::int64_t tableBlock = -1;
    std::int64_t checkBlock = -1;
    // What the styles saw: the table page's first words per DUT, and the
    // compare results of the checked page's first words.
    std::vector<std::uint16_t> tableWords[4];
    std::vector<std::uint16_t> checkResults;
    // The bad-block bytes the scheme answers after a scan (empty: none).
    std::vector<std::uint8_t> bbInfo;
    // A mark-code table for the factory marks (empty: none).
    std::vector<std::uint16_t> specialMark;
};
RecordingLog& Recording();

}  // namespace nandtest
