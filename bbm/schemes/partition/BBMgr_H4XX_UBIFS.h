// "H4XX UBIFS Style": the UBI partition layout with blank-block detection;
// the template pages lie in image block 0 at a stride of 2,112 bytes.
#pragma once

#include "bbm/schemes/partition/ubi_kit.h"

class BBMgr_H4XX_UBIFS : public UbiBlankScheme {
public:
    explicit BBMgr_H4XX_UBIFS(const SchemeArgs& args);
    ~BBMgr_H4XX_UBIFS() override;

protected:
    void LoadTemplates() override;
};
