// "Skip with Specail Bad Block Mark": the direct skip layout whose image
// pages are judged by spare words 0, 5 and one more named by the job.
#pragma once

#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_Skip_BBMark : public DirectSkip {
public:
    using DirectSkip::DirectSkip;
    ~BBMgr_Skip_BBMark() override;

    void Initialize() override;
};
