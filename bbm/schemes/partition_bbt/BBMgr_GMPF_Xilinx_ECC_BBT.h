// "Generic MPF NFC BBT ECC" for targets whose NAND controller reads the
// "Bbt0"/"1tbB" table pages with its own spare layout: a Xilinx controller
// (this class), the MPC8313 and a BCH controller (derived classes).  The
// partition map and the table cells are those of the i.MX NFC scheme; the
// table pages are synthesised with the controller's signature place and
// spare code, written before the image and not read back.
#pragma once

#include "bbm/schemes/partition_bbt/BBMgr_GMPF_NFC_IMX35_BBT.h"

// Where a controller expects the parts of a table page.
struct CtrlTableLayout {
    const char* name;   // class name for the start-up line
    std::uint32_t sig;  // signature offset; version byte follows it
    int ecc;            // first code byte, -1 = no code
    void (*code)(const std::uint8_t* buf, std::uint8_t* ecc, int offset);
    bool always_swap;  // 16-bit bus: swap whatever the host's byte order
};

class BBMgr_GMPF_Xilinx_ECC_BBT : public BBMgr_GMPF_NFC_IMX35_BBT {
public:
    using BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT;

    int BB_TableAnalyzeResult(int, u16**) override { return 0; }

    static void Compute512_Xil(u8* buf, u8* ecc, int offset);

protected:
    void BuildPage(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    void BuildTablePage(u32 d, u32 logical) override;
    virtual const CtrlTableLayout& Layout() const;
    // Pattern at the layout's offset, version 1 after it; the plain cells.
    bbt::Descriptor Table() const override;
    void ReadSchemeSettings() override;
    void CheckTableLayout() override;
};
