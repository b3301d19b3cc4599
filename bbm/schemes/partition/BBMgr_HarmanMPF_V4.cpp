// Further name of the Qualcomm multiple-partition scheme.
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "bbm/registry.h"

BBM_REGISTER(292, "Harman Multiple Partition v4", BBMgr_QualcommMPF)
