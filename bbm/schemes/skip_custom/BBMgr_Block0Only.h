// "Block 0 Only": the skip scheme with every block but block 0 (and the
// last block, which keeps the host's setting) closed for programming.
#pragma once

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    explicit BBMgr_Block0OnlyType(const SchemeArgs& args);
    ~BBMgr_Block0OnlyType() override;

    void Initialize() override;
    // Image blocks up to the device size, no room kept for bad blocks: as
    // many as the skip translation places on every socket (the device size
    // less the most bad blocks a socket lists).
    std::uint32_t NumBlocksProgGet() override;
};
