// "Skip Bad Blocks": the image is laid out over the good blocks of each
// socket, every bad block pushing the following logical blocks one block
// on.  Room is kept for the largest number of bad blocks a socket may have.
// Base of the many skip-derived schemes, which reach the translation
// through the three-argument BlockNumTranslate.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    // The skip translation from block 0.
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    ~BBMgr_Skip() override;

    // The skip translation from `start`: phys[s] = logical plus the listed
    // bad blocks of DUT s from `start` up to the result; a result beyond
    // the device is error 40 for every socket, active or not.
    virtual void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start);
};
