// "BBM_Reserve_BBT": the Monahans relocation table with the 6-byte code,
// for a product that keeps its own table in block 4015, which must
// therefore be good.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_Monahans.h"

class BBMgr_Reserve_BBT : public BBMgr_Monahans {
public:
    explicit BBMgr_Reserve_BBT(const SchemeArgs& a) : BBMgr_Monahans(a) { m_names = &kNames; }

    static constexpr std::uint32_t kTableBlock = 4015;

protected:
    bool PreCheckSockets() override;

private:
    static const Names kNames;
};
