// The bad-block mark table built from the job's settings: entry 0 (and
// entry 5 on small pages, where the factory mark may sit in spare word 5)
// judges the mark, plus the entry the settings name.
#pragma once

#include <cstdint>

class FlashProgAPI;

struct MarkTableSettings {
    std::uint32_t valid = 0;   // "Special BB Mark Valid"
    std::uint32_t offset = 0;  // "Bad Block Marker Offset": the entry it names
    std::uint32_t masks = 0;   // "Bad Block Mark Masks": 1 low byte, 2 high byte (16-bit bus)
};

// The three settings; absent ones stay 0.
MarkTableSettings ReadMarkTableSettings(FlashProgAPI* api);

// Fills the n entries of `table`, the last being its end.  The caller has
// checked that dev_word_size is 1 or 2 and, when the settings are valid,
// that their offset lies below n - 1.
void FillMarkTable(std::uint16_t* table, std::uint32_t n, std::uint32_t dev_word_size, std::uint32_t page_size,
                   const MarkTableSettings& settings);
