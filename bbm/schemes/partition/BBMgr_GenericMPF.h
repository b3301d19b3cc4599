// "Generic Multiple Partition": the partition layout of the Qualcomm scheme
// with its own program enables (everything off, then the data of each used
// partition back on, in any order) and a fixed mark record on spare words 0
// and 5, offered only for small pages.  Base of the partition schemes that
// add an on-flash bad-block table.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_GenericMPF : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;
    ~BBMgr_GenericMPF() override;

    bool HasSpecialBBmark() override { return m_page_size <= 512 && m_pSpecialBBmark != nullptr; }

protected:
    void ReadPartitionSettings() override;
    void CheckLayout() override {}
    void ProgramDisablePass() override;
    void BuildMarkTable() override;
    const char* OverflowFormat() const override { return "Not enough blocks in partition %d on DUT%d \n"; }
};

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;
    ~BBMgr_XLoader_Skip() override;
};
