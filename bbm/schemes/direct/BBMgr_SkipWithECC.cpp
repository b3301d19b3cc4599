// Further name of the skip scheme; it computes no spare-area code.
#include "bbm/schemes/direct/BBMgr_Skip.h"
#include "bbm/registry.h"

BBM_REGISTER(299, "Skip Bad Blocks with ECC", BBMgr_Skip)
