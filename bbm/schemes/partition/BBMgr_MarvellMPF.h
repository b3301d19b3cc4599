// "Marvell Multiple Partition style": the Qualcomm partition layout under the
// "MMP Partition" settings, with a fixed 225-entry record marking spare bytes
// 0 and 90.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class MarvellMPF : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;
    ~MarvellMPF() override;

protected:
    const mpf::NameTable16& NameTable() const override { return mpf::kMmpNames; }
    void BuildMarkTable() override;
};
