// "MPF MECC": the partition map and "Bbt0"/"1tbB" table pages of
// "Generic MPF NFC BBT ECC", with the product's own 24-bit Hamming-type
// code in place of the NFC Reed-Solomon check bytes.
//
// What differs from the base scheme:
//  - table bytes at page offset i below 512 and i + 16 from 512 on (the
//    first 16 spare bytes hold signature, version and code);
//  - the check field of each of the two sectors that can hold table bytes
//    (page bytes 0..511 and 528..1039) carries the four-byte code of that
//    sector's data at sector offset 519, the rest of the field 0xFF;
//  - on a 16-bit bus the page is always byte-swapped, before the codes;
//  - a debug level of 0 stays 0, and the texts name this scheme.
#pragma once

#include "bbm/schemes/partition_bbt/BBMgr_GMPF_NFC_IMX35_BBT.h"

class BBMgr_MPF_MECC : public BBMgr_GMPF_NFC_IMX35_BBT {
public:
    using BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT;

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;

    // Four-byte code of data[0..511] into ecc[0..3]: inverted line and
    // column parities, selector-1 half first; the third argument is unused.
    static void ComputeECC_V1(const u8* data, u8* ecc, int unused = 0);

protected:
    void ReadSchemeSettings() override;
    void CheckTableLayout() override;
    bool ShowsUnmovedBlocks() const override { return true; }
    void OwnBlockMarked(u32 d, int block, int index, u32 i) override;
    // Cells in sector 0's and sector 1's data only.
    bbt::Descriptor Table() const override { return bbt::kFirstSpareTable; }
    const char* ReadBackPrefix() const override { return "BBMgr_MPF_MECC- "; }

    void BuildTablePage(u32 d, u32 logical) override;
};
