// "PAN No Map Config style": the PAN spare-pool layout whose limit counts
// only the bad blocks inside the area, against "# of Allowable Bad Blocks
// in Boot Area" (the pool size by default).
#pragma once

#include "bbm/schemes/direct/BBMgr_PAN_No_Map.h"

class BBMgrPAN_No_Map_Config : public BBMgrPAN_No_Map {
public:
    explicit BBMgrPAN_No_Map_Config(const SchemeArgs& args) : BBMgrPAN_No_Map(args), m_dwAllowedBad(m_dwPoolBlocks)
    {
        m_name = "BBMgrPAN_No_Map_Config";
    }

    void Initialize() override;

    u32 m_dwAllowedBad;

protected:
    bool OverLimit(int s, char* line, std::size_t size) override;
};
