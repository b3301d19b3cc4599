// "BBM ICERA 4bit ECC": the ICERA layout with a 4-bit BCH code (52 parity
// bits over GF(2^13)) per 528 bytes of the header pages, and the last block
// of the boot-code area recorded in the header.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_ICERA.h"

class BBMgr_ICERA_4bitECC : public BBMgr_ICERA {
public:
    using BBMgr_ICERA::BBMgr_ICERA;

    // All parities of the page (8-bit layout) into its spare area.
    void Calculate4bitECC(std::uint8_t* page);
    // The 52 parity bits of `length` bytes, out[0] bits 0-31, out[1] bits 32-51.
    static void CalculateParity(const std::uint8_t* data, std::uint32_t length, std::uint32_t out[2]);

protected:
    const char* Name() const override { return "BBMgr_ICERA_4bitECC"; }
    bool RecordsBootEnd() const override { return true; }
    void PageCode(std::uint8_t* page) override { Calculate4bitECC(page); }
    bool CodeMatches(int index, int s, const std::uint8_t* page) override;
};
