// "File System style": the user area stays in place and every listed bad
// block is replaced by the next good block of a reserved area at the device
// top, counted upward.  The pairs {bad, replacement} (16-bit each) are
// written into page 0 of block 0 behind the image's own first 8 bytes.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgrFS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgrFS() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;

    std::uint32_t m_usRBAStartNo = 0;
    std::uint32_t m_usRBABlkAmount = 0;
    std::uint8_t* m_pFSMap[4] = {};
    std::uint8_t* m_pMapPage0[4] = {};

protected:
    int BMPBufferGenerate();

private:
    // The steps of Initialize, in their order.
    void AllocateMapPages();
    void PostAreas();
    void CheckAreas() const;
    void PostUserDataSize();

    std::uint32_t PageBytes() const { return (m_page_size + m_spare_sz) * m_dev_word_size; }
};
