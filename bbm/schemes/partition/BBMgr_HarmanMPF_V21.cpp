// Further name of the Qualcomm multiple-partition scheme.
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "bbm/registry.h"

BBM_REGISTER(167, "Harman Multiple Partition V2.1", BBMgr_QualcommMPF)
