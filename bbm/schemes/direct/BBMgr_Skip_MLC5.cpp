#include "bbm/schemes/direct/BBMgr_Skip_MLC5.h"

#include "bbm/registry.h"

BBM_SOURCE_FILE(kSourceFile);

const char* BBMgr_Skip_MLC5::SrcFile() const
{
    return kSourceFile.text;
}

BBM_REGISTER(186, "Skip bad blocks MLC5", BBMgr_Skip_MLC5)
