// "Skip SG BBT MPF V2 2PBBT": Skip SG BBT MPF V2 with the header and bitmap
// written once in each table block (pages 0 and 1).
#pragma once

#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT_MPF_V2.h"

class BBMgr_Skip_SG_BBT_MPF_V2_2PBBT : public BBMgr_Skip_SG_BBT_MPF_V2 {
public:
    using BBMgr_Skip_SG_BBT_MPF_V2::BBMgr_Skip_SG_BBT_MPF_V2;
    ~BBMgr_Skip_SG_BBT_MPF_V2_2PBBT() override;

protected:
    u32 TablePages() const override { return 2; }
};
