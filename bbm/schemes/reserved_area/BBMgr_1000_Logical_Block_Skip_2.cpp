/*
 * Registers the variant that runs the inherited code with 1000 logical blocks in every zone and no
 * zone limit.
 */
#include "bbm/registry.h"
#include "bbm/schemes/reserved_area/BBMgr_1000_Logical_Block_Skip.h"

BBM_REGISTER(54, "1000 Logical Block Skip 2.0", BBMgr_2_1000_LogBlock_Skip)

namespace {
const BBMgr_1000_Logical_Block_Skip::Layout kSecond = {false, false, "BBMgr_2_1000_LogBlock_Skip: dtor\n"};
}

BBMgr_2_1000_LogBlock_Skip::BBMgr_2_1000_LogBlock_Skip(const SchemeArgs& args)
    : BBMgr_1000_Logical_Block_Skip(kSecond, args)
{}
