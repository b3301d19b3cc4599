// "NFC MPF": the generic partition layout for NAND flash controllers that
// keep their mark in spare byte 53; bad blocks are filled with zeros.
#pragma once

#include "bbm/schemes/partition/BBMgr_GenericMPF.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    explicit BBMgr_NFC_ECC_Multiple_Parition(const SchemeArgs& args);
    ~BBMgr_NFC_ECC_Multiple_Parition() override;

    int FillBadBlocksWithZeros() override { return 1; }
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_pNfcBBmark; }

protected:
    u16* m_pNfcBBmark;  // 64 entries
};
