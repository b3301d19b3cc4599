#include "bbm/schemes/direct/BBMgr_Skip_MLC4.h"

#include "bbm/registry.h"

BBM_SOURCE_FILE(kSourceFile);

const char* BBMgr_Skip_MLC4::SrcFile() const
{
    return kSourceFile.text;
}

BBM_REGISTER(176, "Skip bad blocks MLC4", BBMgr_Skip_MLC4)
