// "Generic MPF NFC BBT ECC", BCH controller layout: the controller computes
// its code itself, the page carries none.
#include "bbm/schemes/partition_bbt/BBMgr_GMPF_BCH24_45_ECC_BBT.h"

#include "bbm/registry.h"

namespace {

const CtrlTableLayout kBch = {"BBMgr_GMPF_BCH24_45_ECC_BBT", 2059, -1, nullptr, false};

}  // namespace

const CtrlTableLayout& BBMgr_GMPF_BCH24_45_ECC_BBT::Layout() const
{
    return kBch;
}

BBM_REGISTER(304, "Generic MPF NFC BBT ECC", BBMgr_GMPF_BCH24_45_ECC_BBT)
