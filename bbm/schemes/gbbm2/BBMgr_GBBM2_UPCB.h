// "Samsung GBBM2_UPCB": GBBM2 for images that already hold the content of
// the special blocks.  On large pages the control pages are laid over the
// image's pages, both UPCB blocks carry a control page, and the LPCB page
// may come from the last block of a whole-device image, which is then also
// where the LPCB is read back to.
#pragma once

#include "bbm/schemes/gbbm2/BBMgr_GBBM2.h"

class BBMgr_GBBM2_UPCB : public BBMgr_GBBM2 {
public:
    explicit BBMgr_GBBM2_UPCB(const SchemeArgs& args);

    // The special blocks are read back too.
    std::uint32_t NumBlocksReadGet() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    void PageDataGetRead(std::uint32_t block, std::uint32_t page, std::uint8_t*& data, ImagePageInfo& window) override;
    // Page `page` of image block `block` straight from the image, for all
    // sockets.
    virtual void PageDataGetExtra(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                  ImagePageInfo& window);

    // Where the LPCB page lies in the image.
    enum LPCB_LOCATION_E : std::uint32_t {
        LPCB_AFTER_UPCB = 0,      // next block after UPCB#2
        LPCB_DEVICE_END = 1,      // last block of a whole-device image
        LPCB_DEVICE_END_DLL = 2,  // as 1 for programming, read back as 0
    };
    std::uint32_t m_LPCB_Location = LPCB_AFTER_UPCB;

protected:
    void ReadExtraSettings() override;
    void SetSpare(std::uint8_t* page, std::uint8_t kind) override;

private:
    // The image page `src` with the control page ctl in sectors 0, 1 and its
    // spare in chunks 0, 1.
    std::uint8_t* Overlay(int s, const std::uint8_t* src, const std::uint8_t* ctl);
};
