// "Skip bad blocks MLC4": the MLC2 scheme under a further identifier.
#pragma once

#include "bbm/schemes/direct/BBMgr_Skip_MLC.h"

class BBMgr_Skip_MLC4 : public BBMgr_Skip_MLC2 {
public:
    explicit BBMgr_Skip_MLC4(const SchemeArgs& args) : BBMgr_Skip_MLC2(args) { m_name = "BBMgr_Skip_MLC4"; }
};
