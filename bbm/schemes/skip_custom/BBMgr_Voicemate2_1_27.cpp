#include "bbm/schemes/skip_custom/BBMgr_Voicemate2_1_27.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"

BBM_REGISTER(65, "Voicemate2", BBMgr_Voicemate2_1)

void BBMgr_Voicemate2_1::ReadSettings()
{
    SFValueGetPrivate("Voicemate2 - language cnt", &m_dwLanguageCnt, __LINE__, m_src_file);
    if (m_dwLanguageCnt != 4 && m_dwLanguageCnt != 5)
        Raise(553, __LINE__, "Parameter out of range: Voicemate2 - language cnt ");
}

int BBMgr_Voicemate2_1::Regions(Region out[6]) const
{
    out[0] = {1, 64};
    out[1] = {129, 384};
    out[2] = {385, 448};
    out[3] = {449, FirstAreaStart() - 1};
    return 4;
}

// Runs: 0 = the single block, 1..7 = the 2-block runs, 8 and 9 = the
// 4-block runs.
std::uint32_t BBMgr_Voicemate2_1::FixedTranslate(int s, std::uint32_t logical) const
{
    if (logical == 65)
        return m_dwFixedRun[s][0];
    if (logical <= 79)
        return m_dwFixedRun[s][1 + (logical - 66) / 2] + (logical - 66) % 2;
    if (logical <= 83)
        return m_dwFixedRun[s][8] + (logical - 80);
    if (logical <= 87)
        return m_dwFixedRun[s][9] + (logical - 84);
    return 128;
}

void BBMgr_Voicemate2_1::NewDeviceEntries(int s)
{
    const std::uint32_t entries[][2] = {{1, 65}, {22, 129}, {24, 385}, {26, 449}};
    for (const auto& e : entries)
        Store_Address_Into_Managment_Block(s, e[0], e[1]);
}

void BBMgr_Voicemate2_1::RunEntries(int s)
{
    std::uint32_t* run = m_dwFixedRun[s];
    Store_Address_Into_Managment_Block(s, 0, Search_Valid_Block(s, 1));
    run[0] = Assign_Dynamic_Region(s, 65, 1);
    Store_Address_Into_Managment_Block(s, 2, run[0]);
    std::uint32_t next = run[0] + 1;
    for (int k = 1; k <= 7; ++k) {
        run[k] = Assign_Dynamic_Region(s, next, 2);
        next = run[k] + 2;
        Store_Address_Into_Managment_Block(s, 1 + 2 * k, run[k]);
        Store_Address_Into_Managment_Block(s, 2 + 2 * k, next);
    }
    run[8] = Assign_Dynamic_Region(s, next, 4);
    Store_Address_Into_Managment_Block(s, 17, run[8]);
    Store_Address_Into_Managment_Block(s, 18, run[8] + 4);
    run[9] = Assign_Dynamic_Region(s, run[8] + 4, 4);
    Store_Address_Into_Managment_Block(s, 19, run[9]);
    Store_Address_Into_Managment_Block(s, 20, run[9] + 4);
    Store_Address_Into_Managment_Block(s, 21, run[9] + 4);
    Store_Address_Into_Managment_Block(s, 23, Search_Valid_Block(s, 129));
    Store_Address_Into_Managment_Block(s, 25, Search_Valid_Block(s, 385));
}

int BBMgr_Voicemate2_1::PointerBlocks(FixedPointers out[2]) const
{
    out[0] = {80, 81, 8};
    out[1] = {84, 85, 9};
    return 2;
}

int BBMgr_Voicemate2_1::Slot(std::uint32_t block, int s) const
{
    if (block == 80 || block == 81)
        return static_cast<int>((s < 0 ? 0 : 2 + 2 * s) + (block - 80));
    if (block == 84 || block == 85)
        return static_cast<int>((s < 0 ? 10 : 12 + 2 * s) + (block - 84));
    return AreaSlot(20, block, s);
}
