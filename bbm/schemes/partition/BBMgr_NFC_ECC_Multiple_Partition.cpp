#include "bbm/schemes/partition/BBMgr_NFC_ECC_Multiple_Partition.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {
// 8-bit bus: spare bytes 0 and 53; 16-bit bus: spare words 0 and 5.
constexpr mpf::FixedMarkRecord kNfcRecord = {64, 54, {0, 53}, 2, 6, {0, 5}, 2};
}  // namespace

BBMgr_NFC_ECC_Multiple_Parition::BBMgr_NFC_ECC_Multiple_Parition(const SchemeArgs& args)
    : BBMgr_GenericMPF(args), m_pNfcBBmark(nullptr)
{
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(ERR_SETUP, __LINE__, "device data width specified niether 16 nor 8!?");
    m_pNfcBBmark = new u16[kNfcRecord.entries];
    mpf::FillFixedMarkRecord(m_pNfcBBmark, kNfcRecord, m_dev_word_size);
}

BBMgr_NFC_ECC_Multiple_Parition::~BBMgr_NFC_ECC_Multiple_Parition()
{
    delete[] m_pNfcBBmark;
}

BBM_REGISTER(129, "NFC MPF", BBMgr_NFC_ECC_Multiple_Parition)
