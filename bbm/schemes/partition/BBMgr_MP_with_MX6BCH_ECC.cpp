// Further name of the Qualcomm multiple-partition scheme; it computes no spare-area code.
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "bbm/registry.h"

BBM_REGISTER(296, "MP with MX6 BCH ECC", BBMgr_QualcommMPF)
