// "Generic MPF NFC BBT ECC" with the MPC8313 table page layout.
#pragma once

#include "bbm/schemes/partition_bbt/BBMgr_GMPF_Xilinx_ECC_BBT.h"

class BBMgr_GMPF_MPC8313_ECC_BBT : public BBMgr_GMPF_Xilinx_ECC_BBT {
public:
    using BBMgr_GMPF_Xilinx_ECC_BBT::BBMgr_GMPF_Xilinx_ECC_BBT;

    static void Compute512_MPC8313(u8* buf, u8* ecc, int offset);

protected:
    const CtrlTableLayout& Layout() const override;
    void CheckTableLayout() override;
};
