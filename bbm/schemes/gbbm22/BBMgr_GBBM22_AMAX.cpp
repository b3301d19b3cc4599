#include "bbm/registry.h"
#include "bbm/schemes/gbbm22/BBMgr_GBBM22_SMDImageFormat.h"

BBM_REGISTER(112, "AMAX GBBM v2.2", BBMgr_GBBM22_AMAX)

// The same arrangement; every request for the first page of logical block 0
// rebuilds the page images.
BBMgr_GBBM22_AMAX::BBMgr_GBBM22_AMAX(const SchemeArgs& args)
    : BBMgr_GBBM22_SMDImageFormat(Variant{"BBMgr_GBBM22_AMAX", true}, args)
{}
