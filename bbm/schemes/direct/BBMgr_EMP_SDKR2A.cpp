/*
 * Sets up a mark template for the direct skip layout and, once the bad blocks are read, fails
 * sockets whose boot blocks are bad.
 */
#include "bbm/schemes/direct/BBMgr_EMP_SDKR2A.h"

#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_EMP_SDKR2A::~BBMgr_EMP_SDKR2A()
{
    dbgprintf("BBMgr_EMP_SDKR2A:\tdtor\n");
}

void BBMgr_EMP_SDKR2A::Initialize()
{
    BadBlockMgr::Initialize();
    // A template that is already present is kept, and the width check below is skipped with it.
    if (m_pSpecialBBmark)
        return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(553, __LINE__, "device\tdata width specified niether 16\tnor\t8!?");
    // Without the host's memory the scheme runs without a template.
    m_pSpecialBBmark = NewTemplate(9);
    if (m_pSpecialBBmark) {
        // Spare words 0, 1 and 5 must be good; the end code at entry 6 leaves the last two of the
        // nine entries unused.
        static const u16 kCodes[7] = {BBMARK_LOW_GOOD, BBMARK_LOW_GOOD, 0, 0, 0, BBMARK_LOW_GOOD, BBMARK_END};
        for (int i = 0; i < 7; ++i)
            m_pSpecialBBmark[i] = kCodes[i];
    }
}

int BBMgr_EMP_SDKR2A::BadBlocksReadNotify()
{
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
            const u32 b = m_bad_blk_list[s][i].bad_block;
            // Bad blocks from 2 up do not matter here.
            if (b > 1)
                continue;
            char line[64];
            std::snprintf(line, sizeof line,
                          b == 0 ? "\tMBBS block of DUT%d\tis bad\n" : "\tIFBS block of DUT%d\tis bad\n", s + 1);
            m_api_p->EvtLogPost(line);
            // The scan goes on after a failure, so the boot blocks of the remaining sockets are
            // logged too; s counts from 0, the log from 1.
            if (FailSocket(s, 0, 0))
                result = 1;
        }
    }
    return result;
}

BBM_REGISTER(146, "EMP File System for SDKR2A", BBMgr_EMP_SDKR2A)
