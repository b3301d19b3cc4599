/*
 * Adds an identifier; page choice and data path are inherited.
 */
#include "bbm/schemes/direct/BBMgr_Skip_MLC4.h"

#include "bbm/registry.h"

BBM_REGISTER(176, "Skip bad blocks MLC4", BBMgr_Skip_MLC4)
