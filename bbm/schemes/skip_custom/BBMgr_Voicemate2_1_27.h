// "Voicemate2" (identifier 65): "Voicemate2 - language cnt" areas (4 or 5)
// of 398 blocks ending at the device end, a single-block run, seven
// 2-block runs and two 4-block runs in the fixed region.
#pragma once

#include "bbm/schemes/skip_custom/BBMgr_Voicemate2.h"

class BBMgr_Voicemate2_1 : public BBMgr_Voicemate2 {
public:
    using BBMgr_Voicemate2::BBMgr_Voicemate2;

protected:
    std::uint32_t Areas() const override { return m_dwLanguageCnt; }
    std::uint32_t FirstAreaStart() const override { return m_dev_blocks - kAreaBlocks * m_dwLanguageCnt; }
    std::uint32_t MinDevBlocks() const override { return 449 + kAreaBlocks * m_dwLanguageCnt; }
    const char* DtorText() const override { return "BBMgr_Voicemate2_1: dtor\n"; }
    std::uint32_t FixedLast() const override { return 128; }
    int Regions(Region out[6]) const override;
    std::uint32_t FixedTranslate(int s, std::uint32_t logical) const override;
    void NewDeviceEntries(int s) override;
    void RunEntries(int s) override;
    int PointerBlocks(FixedPointers out[2]) const override;
    std::uint32_t Slots() const override { return 20 + 30 * m_dwLanguageCnt; }
    int Slot(std::uint32_t block, int s) const override;
    void ReadSettings() override;

private:
    std::uint32_t m_dwLanguageCnt = 4;
};
