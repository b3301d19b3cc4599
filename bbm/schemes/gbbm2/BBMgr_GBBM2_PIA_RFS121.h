// "Samsung GBBM2.2 For PIA File": the GBBM2 reserved area with six special
// blocks per socket: two blank blocks and the UPCB pair from the RBA start
// upward, the LPCB pair from the device end downward.  UPCB#1 carries the
// "ULOCKPCH" control page and the UBMP map page, LPCB#1 the "LOCKPCHD"
// control page, the "XSRPARTI" partition page and the LBMP map page; the
// other four are written blank.  Large pages carry a 4-byte sector code in
// their spare area.
#pragma once

#include "bbm/schemes/gbbm2/gbbm2_family.h"

class BBMgr_GBBM2_PIA_RFS121 : public GBBM2Family {
public:
    explicit BBMgr_GBBM2_PIA_RFS121(const SchemeArgs& args);

    void Initialize() override;
    std::uint32_t NumBlocksReadGet() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int PCBBufferGenerate() override;

    void InitializePartInfo();
    // 4-byte code of the first 512 bytes at data.
    int GetECC(const std::uint8_t* data, std::uint8_t* ecc);

protected:
    // Construction for the variants, with the destructor's line.
    BBMgr_GBBM2_PIA_RFS121(const char* dtor_text, const SchemeArgs& args);

    // The page images of one socket.
    virtual void BuildSocketPages(int s);
    // Spare of a page image by geometry.
    void SetSpare(std::uint8_t* page, std::uint8_t kind);
    // Spare of 1024- and 2048-word pages.
    virtual void LargeSpare(std::uint8_t* page, std::uint8_t* spare);

    bool m_trace_511 = false;  // debug line for logical block 511

private:
    void SetUpLayout(const char* dtor_text);
};
