// "H4XX UBIFS Style".
#include "bbm/schemes/partition/BBMgr_H4XX_UBIFS.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {
// The target's image pages: 2,048 main and 64 spare bytes.
constexpr std::uint32_t kTemplateStride = 2112;
}  // namespace

BBMgr_H4XX_UBIFS::BBMgr_H4XX_UBIFS(const SchemeArgs& args) : UbiBlankScheme(args) {}

BBMgr_H4XX_UBIFS::~BBMgr_H4XX_UBIFS()
{
    dbgprintf("BBMgr_H4XX_UBIFS: dtor\n");
}

void BBMgr_H4XX_UBIFS::LoadTemplates()
{
    ReadTemplates(kTemplateStride);
}

BBM_REGISTER(260, "H4XX UBIFS Style", BBMgr_H4XX_UBIFS)
