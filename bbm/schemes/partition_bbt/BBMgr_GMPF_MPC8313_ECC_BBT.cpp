// "Generic MPF NFC BBT ECC", MPC8313 layout: a table page of one 512-byte
// sector with its 16-byte spare.
#include "bbm/schemes/partition_bbt/BBMgr_GMPF_MPC8313_ECC_BBT.h"

#include "bbm/registry.h"
#include "bbm/codes/soft_hamming.h"

namespace {

const CtrlTableLayout kMpc8313 = {"BBMgr_GMPF_MPC8313_ECC_BBT", 523, 518, softecc::Compute512_MPC8313, true};

}  // namespace

const CtrlTableLayout& BBMgr_GMPF_MPC8313_ECC_BBT::Layout() const
{
    return kMpc8313;
}

void BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(u8* buf, u8* ecc, int offset)
{
    softecc::Compute512_MPC8313(buf, ecc, offset);
}

void BBMgr_GMPF_MPC8313_ECC_BBT::CheckTableLayout()
{
    // One sector per page: larger pages would put the codes of their
    // further sectors over the signature.
    if (m_page_sz_bytes != 528 || m_dev_blocks / 4 > 518)
        Raise(ERR_SETUP, __LINE__, "The MPC8313 bad block table needs 528-byte pages.");
}

BBM_REGISTER(291, "Generic MPF NFC BBT ECC", BBMgr_GMPF_MPC8313_ECC_BBT)
