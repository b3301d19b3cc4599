/*
 * Accepts only byte-wide devices and puts its mark template in place before the base class
 * initializes.
 */
#include "bbm/schemes/direct/BBMgr_Magellan_Nav_Skip.h"

#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_Magellan_Nav_Skip::~BBMgr_Magellan_Nav_Skip()
{
    dbgprintf("BBMgr_Magellan_Nav_Skip: dtor\n");
}

void BBMgr_Magellan_Nav_Skip::Initialize()
{
    if (m_dev_word_size != 1)
        Raise(553, __LINE__, "device data width specified niether 16 nor 8!?");
    // A template that is already set is kept; if NewTemplate gives null, initialization goes on
    // without one.
    if (!m_pSpecialBBmark) {
        // Spare byte 5 all ones accepts the page.
        m_pSpecialBBmark = NewTemplate(64);
        if (m_pSpecialBBmark) {
            m_pSpecialBBmark[63] = BBMARK_END;
            m_pSpecialBBmark[5] = BBMARK_LOW_GOOD;
        }
    }
    BadBlockMgr::Initialize();
}

BBM_REGISTER(150, "Magellan Navigation large blocks", BBMgr_Magellan_Nav_Skip)
