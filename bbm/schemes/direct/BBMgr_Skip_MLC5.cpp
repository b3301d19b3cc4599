/*
 * Makes BBMgr_Skip_MLC5 selectable under identifier 186, with no further logic.
 */
#include "bbm/schemes/direct/BBMgr_Skip_MLC5.h"

#include "bbm/registry.h"

BBM_REGISTER(186, "Skip bad blocks MLC5", BBMgr_Skip_MLC5)
