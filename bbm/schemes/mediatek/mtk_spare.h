// Spare-area codes of the MediaTek NAND controllers.
//
// Pages that a MediaTek scheme rewrites get their spare area recomputed in
// the layout the handset's controller checks; pages sent unchanged keep the
// image's spare bytes.  Two generations exist:
//  - version 1: a 4-byte line/column Hamming code per 512-byte sector and,
//    on ordinary pages, a 16-bit sum of the spare area;
//  - version 2: a 3-byte code per 256 bytes and, on table pages, a 2-byte
//    code over the 8 spare bytes in front of each sector's codes.
// The codes are thin packings over codes::LineColumnParity.
#pragma once

#include <cstdint>

namespace mtk {

// Version-1 code of one 512-byte sector into ecc[0..3].
void GetECCVal(const std::uint8_t* data, std::uint8_t* ecc);
// Version-2 code of 256 bytes into ecc[0..2] (every parity inverted).
void make_ecc_256_ECC2(std::uint8_t* ecc, const std::uint8_t* data);
// Version-2 code of 8 spare bytes into ecc[0..1] (inverted).
void make_ecc_8_ECC2(std::uint8_t* ecc, const std::uint8_t* data);

// How a scheme's controller lays out one page's spare area.
struct SpareLayout {
    std::uint32_t main_bytes;   // main area bytes of a page
    std::uint32_t spare_bytes;  // spare area bytes of a page
    std::uint32_t spare_words;  // spare area in bus words (checksum position)
    bool large;                 // four 512-byte sectors (2,048-byte page)
    int table_sectors;          // sectors coded on a large table page (2 or 4)
    bool table_value;           // version 1 writes the table value
};

// Version 1: sector codes, then the checksum of a data page or the value of
// a table page.  Spare bytes not named keep what the caller put there.
void SetSpareAreaValues(const SpareLayout& l, const std::uint8_t* main, std::uint8_t* spare, bool table,
                        std::uint32_t value);
// Version 2: sector codes, and the spare code of a table page.
void SetSpareAreaValues_Ver2(const SpareLayout& l, const std::uint8_t* main, std::uint8_t* spare, bool table);

}  // namespace mtk
