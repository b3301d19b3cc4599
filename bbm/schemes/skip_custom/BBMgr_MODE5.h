// "Techsonic Mode5 style": the Mode4 layout with a 16-bit count, the list
// one byte later and the table block enabled for program and erase.
#pragma once

#include "bbm/schemes/skip_custom/BBMgr_MODE4.h"

class BBMgr_MODE5 : public BBMgr_ModeTable {
public:
    using BBMgr_ModeTable::BBMgr_ModeTable;
    ~BBMgr_MODE5() override;

protected:
    const ModeTableLayout& Layout() const override;
};
