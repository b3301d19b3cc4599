// "Samsung GBBM2 XSR": the GBBM2 layout with the XSR driver's partition
// page "PARTI" in the LPCB block, an LBMP header of version 0, a marked
// spare area on 16-bit small pages, and the main-area sector code of every
// special page on 1024-word pages.
#pragma once

#include "bbm/schemes/gbbm2/BBMgr_GBBM2.h"

class BBMgr_Samsung_GBBM2_XSR : public BBMgr_GBBM2 {
public:
    explicit BBMgr_Samsung_GBBM2_XSR(const SchemeArgs& args);

    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;

    // The partition settings, read up to the first partition missing.
    void InitializePartInfo();

protected:
    void ReadLeadingSettings() override;
    void SetSpare(std::uint8_t* page, std::uint8_t kind) override;
    void ClearPartPage(int s) override;
    void BuildPartPage(int s) override;

private:
    // Chunk j bytes 8-11 of an assembled 1024-word page: the 16-bit code of
    // sector j of the page with the halves of every 4-byte group exchanged.
    void AddSectorCodes(std::uint8_t* page);
};
