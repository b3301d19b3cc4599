#include "bbm/schemes/partition/BBMgr_MarvellMPF.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {
constexpr mpf::FixedMarkRecord kMarvellRecord = {225, 224, {0, 90}, 2, 112, {0, 45}, 2};
}  // namespace

MarvellMPF::~MarvellMPF()
{
    dbgprintf("MarvellMPF: dtor\n");
}

void MarvellMPF::BuildMarkTable()
{
    BuildFixedMarkTable(kMarvellRecord);
}

BBM_REGISTER(283, "Marvell Multiple Partition style", MarvellMPF)
