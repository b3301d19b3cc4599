/*
 * Reads three job settings and turns them into a table whose entries say how each spare position
 * is judged.
 */
#include "bbm/mark_table.h"

#include "FlashProgAPI.h"
#include "bbm/BadBlockMgr.h"

MarkTableSettings ReadMarkTableSettings(FlashProgAPI* api)
{
    MarkTableSettings m;
    api->SFValueGet("Special BB Mark Valid", &m.valid);
    api->SFValueGet("Bad Block Marker Offset", &m.offset);
    api->SFValueGet("Bad Block Mark Masks", &m.masks);
    return m;
}

void FillMarkTable(std::uint16_t* table, std::uint32_t n, std::uint32_t dev_word_size, std::uint32_t page_size,
                   const MarkTableSettings& settings)
{
    std::uint16_t code;
    bool small_page;
    if (dev_word_size == 1) {
        code = BBMARK_LOW_GOOD;
        small_page = page_size == 512;
    } else {
        // On a 16-bit bus the masks narrow the check to one byte of the word.
        code = BBMARK_WORD_GOOD;
        // Any other masks value, or settings that are not valid, keeps the check on the whole
        // word.
        if (settings.valid && settings.masks == 1)
            code = BBMARK_LOW_GOOD;
        else if (settings.valid && settings.masks == 2)
            code = BBMARK_HIGH_GOOD;
        small_page = page_size == 256;
    }
    for (std::uint32_t k = 0; k + 1 < n; ++k)
        table[k] = BBMARK_IGNORE;
    table[n - 1] = BBMARK_END;
    table[0] = code;
    // Entry 5 is set only where it lies before the end entry; with n = 6 it is itself the end and
    // stays so.
    if (small_page && 5 + 1 < n)
        table[5] = code;
    // Written last, so it replaces an ignore entry; an offset of n - 1 would overwrite the end.
    if (settings.valid)
        table[settings.offset] = code;
}
