// "Qualcomm MSM6280 EFS style": the MSM6100 EFS layout, but the EFS start
// block may be bad (it is skipped), and every bad block of a socket,
// wherever it lies, must fit into the padding.
#pragma once

#include "bbm/schemes/partition/BBMgr_QualcommEFS.h"

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
    ~BBMgr_Qualcomm6280EFS() override;

protected:
    bool SocketFits(u32 s, char* text, std::size_t len) const override;
};
