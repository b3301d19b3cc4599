// MLC page-skipping schemes: the direct skip layout with chosen pages left
// unprogrammed.  "Skip Bad Blocks for MLC" leaves pages 2-5, 126 and 127 of
// logical block 0 empty; MLC2 (and its twins MLC4, MLC5) pages 4-9, 126
// and 127.  A read stores every page.
#pragma once

#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_Skip_MLC : public DirectSkip {
public:
    using DirectSkip::DirectSkip;
    ~BBMgr_Skip_MLC() override;

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;

protected:
    // Pages of logical block 0 left empty.
    virtual bool EmptyPage(u32 page) const;

    const char* m_name = "BBMgr_Skip_MLC";  // class name of the console texts
};

class BBMgr_Skip_MLC2 : public BBMgr_Skip_MLC {
public:
    explicit BBMgr_Skip_MLC2(const SchemeArgs& args) : BBMgr_Skip_MLC(args) { m_name = "BBMgr_Skip_MLC2"; }

protected:
    bool EmptyPage(u32 page) const override;
};
