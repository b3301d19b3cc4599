/*
 * Replaces just the page predicate; the inherited PageDataGet applies it.
 */
#include "bbm/registry.h"
#include "bbm/schemes/direct/BBMgr_Skip_MLC.h"

bool BBMgr_Skip_MLC2::EmptyPage(u32 page) const
{
    return (page >= 4 && page <= 9) || page == 126 || page == 127;
}

BBM_REGISTER(138, "Skip bad blocks MLC2", BBMgr_Skip_MLC2)
