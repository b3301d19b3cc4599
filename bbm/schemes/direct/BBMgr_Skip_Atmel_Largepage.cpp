// Further name of the skip scheme for jobs written for Atmel large-page
// bad-block management.
#include "bbm/schemes/direct/BBMgr_Skip.h"
#include "bbm/registry.h"

BBM_REGISTER(181, "Skip with Atmel BBM Largepage", BBMgr_Skip)
