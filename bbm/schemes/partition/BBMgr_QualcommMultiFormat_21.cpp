#include "bbm/schemes/partition/BBMgr_QualcommMultiFormat_21.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(306, "Qualcomm Multi PartFormat 2.1", BBMgr_QualcommMultiFormat_21)

BBMgr_QualcommMultiFormat_21::~BBMgr_QualcommMultiFormat_21()
{
    dbgprintf("BBMgr_QualcommMultiFormat_21: dtor\n");
}

void BBMgr_QualcommMultiFormat_21::PartitionCountRead(u32 count)
{
    Log("m_num_partitions = %d\n", int(count));
}

void BBMgr_QualcommMultiFormat_21::DataOffsetRead(u32 offset)
{
    Log("m_data_offset = %d\n", int(offset));
}

QmpV21Skeleton::u32 BBMgr_QualcommMultiFormat_21::PartitionLengthRead(u32 i, u32 length)
{
    length &= 0x7FFFFFFFu;
    Log("QMP Partition %d Length = 0x%x\n", int(i), unsigned(length));
    return length;
}
