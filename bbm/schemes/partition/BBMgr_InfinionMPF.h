// "Infinion Multiple Partitions style": the Qualcomm partition layout under
// the "IMP Partition" settings, with a fixed record marking spare bytes 0, 52
// and 53, offered for pages above 512 words.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_InfinionMPF : public MpfSkeleton<16> {
public:
    using MpfSkeleton<16>::MpfSkeleton;
    ~BBMgr_InfinionMPF() override;

    bool HasSpecialBBmark() override { return m_page_size > 512 && m_pSpecialBBmark != nullptr; }

protected:
    const char* PartSettingName(mpf::PartField f, u32 i, char* buf, std::size_t len) override;
    void BuildMarkTable() override;
    const char* OverflowFormat() const override { return "Not enough blocks in partition %d on DUT%d \n"; }
};
