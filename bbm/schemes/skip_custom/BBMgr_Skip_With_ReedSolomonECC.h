// "Skip With ReedSolomonECC": plain skipping with one logical block more
// than "Skip Bad Blocks"; it writes no pages and computes no code of its own.
#pragma once

#include "bbm/schemes/skip_custom/BBMgr_MTK_Android_NAND_6516.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_SkipPlusOne {
public:
    using BBMgr_SkipPlusOne::BBMgr_SkipPlusOne;
    ~BBMgr_Skip_With_ReedSolomonECC() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
};
