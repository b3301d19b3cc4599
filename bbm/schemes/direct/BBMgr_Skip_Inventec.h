// "Skip_Inventec": the required-good-block rule with blocks 0 to 9 as the
// area.
#pragma once

#include "bbm/schemes/direct/BBMgr_Skip_RGB.h"

class BBMgr_Skip_Inventec : public BBMgr_Skip_RGB {
public:
    explicit BBMgr_Skip_Inventec(const SchemeArgs& args) : BBMgr_Skip_RGB(args) { m_name = "BBMgr_Skip_Inventec"; }

protected:
    void ReadArea() override;
};
