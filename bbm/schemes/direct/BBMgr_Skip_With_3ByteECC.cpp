// Further name of the skip scheme; it computes no spare-area code.
#include "bbm/schemes/direct/BBMgr_Skip.h"
#include "bbm/registry.h"

BBM_REGISTER(278, "Skip With 3 ByteECC", BBMgr_Skip)
