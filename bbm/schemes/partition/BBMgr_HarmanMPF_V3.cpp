// Further name of the Qualcomm multiple-partition scheme.
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "bbm/registry.h"

BBM_REGISTER(256, "Harman Multiple Partition V3 Qoros", BBMgr_QualcommMPF)
