// "Skip With Monahans ECC": despite its name the plain skip layout, every
// logical block on the next good block of its socket counted from block 0,
// every page the image's.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip_Monahans_ECC : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    ~BBMgr_Skip_Monahans_ECC() override;
    virtual void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start);
};
