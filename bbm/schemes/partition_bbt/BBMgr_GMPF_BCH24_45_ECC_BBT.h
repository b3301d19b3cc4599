// "Generic MPF NFC BBT ECC" with the BCH24_45 table page layout.
#pragma once

#include "bbm/schemes/partition_bbt/BBMgr_GMPF_Xilinx_ECC_BBT.h"

class BBMgr_GMPF_BCH24_45_ECC_BBT : public BBMgr_GMPF_Xilinx_ECC_BBT {
public:
    using BBMgr_GMPF_Xilinx_ECC_BBT::BBMgr_GMPF_Xilinx_ECC_BBT;

protected:
    const CtrlTableLayout& Layout() const override;
};
