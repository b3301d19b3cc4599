// "Block 0 Only": the skip scheme with every block but block 0 (and the
// last block, which keeps the host's setting) closed for programming.
#pragma once

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    explicit BBMgr_Block0OnlyType(const SchemeArgs& args);
    ~BBMgr_Block0OnlyType() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructIn<BBMgr_Block0OnlyType>(p); }

    void Initialize() override;
    // Image blocks up to the device size; no room is kept for bad blocks.
    std::uint32_t NumBlocksProgGet() override;
};
