// "Samsung GBBM2": the reserved block area at the device end with three
// special blocks per socket (UPCB#1, UPCB#2: the first two good blocks of
// the RBA; LPCB: the last good block of the device), one-for-one
// replacement of bad blocks from the RBA, and the control and map pages the
// flash driver reads from the special blocks.
#pragma once

#include "bbm/schemes/gbbm2/gbbm2_family.h"

class BBMgr_GBBM2 : public GBBM2Family {
public:
    explicit BBMgr_GBBM2(const SchemeArgs& args);

    void Initialize() override;
    // The special blocks are written but not read back.
    std::uint32_t NumBlocksReadGet() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int PCBBufferGenerate() override;

protected:
    // Settings read first (partition variants).
    virtual void ReadLeadingSettings() {}
    // Setting read between the OS settings and the area checks (variants).
    virtual void ReadExtraSettings() {}
    // Partition page of a socket, before the other pages are built.
    virtual void ClearPartPage(int) {}
    // Main area of the partition page (variants with one).
    virtual void BuildPartPage(int) {}
    // Spare area of a built page image.
    virtual void SetSpare(std::uint8_t* page, std::uint8_t kind);
    // Control and map pages of one socket.
    void BuildSocketPages(int s);

    bool m_read_os = true;             // "OS: ..." settings required
    bool m_with_part = false;          // a partition page in the LPCB
    std::uint16_t m_lbmp_version = 1;  // bytes 2-3 of the LBMP header
};
