// Further name of the Qualcomm v2.1 partition scheme.
#include "bbm/schemes/partition/BBMgr_QualcommMPF_21.h"
#include "bbm/registry.h"

BBM_REGISTER(266, "QMP v2.1 Enhance", BBMgr_QualcommMPF_21)
