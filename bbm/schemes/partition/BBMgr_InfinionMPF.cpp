#include "bbm/schemes/partition/BBMgr_InfinionMPF.h"

#include <cstdio>

#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {
constexpr mpf::FixedMarkRecord kInfinionRecord = {55, 54, {0, 52, 53}, 3, 28, {0, 26, 27}, 3};
}  // namespace

BBMgr_InfinionMPF::~BBMgr_InfinionMPF()
{
    dbgprintf("BBMgr_InfinionMPF: dtor\n");
}

const char* BBMgr_InfinionMPF::PartSettingName(mpf::PartField f, u32 i, char* buf, std::size_t len)
{
    const char* fmt = f == mpf::kStart ? mpf::kImpFormats.start
                      : f == mpf::kEnd ? mpf::kImpFormats.end
                                       : mpf::kImpFormats.length;
    std::snprintf(buf, len, fmt, static_cast<unsigned>(i + 1));
    return buf;
}

void BBMgr_InfinionMPF::BuildMarkTable()
{
    BuildFixedMarkTable(kInfinionRecord);
}

BBM_REGISTER(136, "Infinion Multiple Partitions style", BBMgr_InfinionMPF)
