// "FlashFX Pro 3.0 with MarvelECC": the FlashFX Pro 3.0 BMP page with its
// block map built down from the top of the device (header pair under the
// highest bad blocks, replacements strictly below it) and the 6-byte
// Monahans code of each 512-byte sector at spare 40 + 6k.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v3MVECC : public BBMgrDatalight_v3 {
public:
    using BBMgrDatalight_v3::BBMgrDatalight_v3;

    bool BMPBufferGenerate() override;
    ~BBMgrDatalight_v3MVECC() override;
};
