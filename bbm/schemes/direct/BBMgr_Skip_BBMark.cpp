/*
 * Builds the job's bad-block mark template once the base class has initialized, choosing byte or
 * word codes by the device's data width.
 */
#include "bbm/schemes/direct/BBMgr_Skip_BBMark.h"

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {
constexpr std::uint32_t kEntries = 32;
}

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark()
{
    dbgprintf("BBMgr_Skip_BBMark: dtor\n");
}

void BBMgr_Skip_BBMark::Initialize()
{
    BadBlockMgr::Initialize();
    // A template that already exists is kept, and the job's offset and masks are then not read.
    if (m_pSpecialBBmark)
        return;
    u32 offset = 0;
    u32 masks = 0;
    SFValueGetPrivate("Bad Block Marker Offset", &offset, __LINE__, m_src_file);
    m_api_p->SFValueGet("Bad Block Mark Masks", &masks);
    // The offset indexes the 32-entry template; the last entry is its end.
    if (offset >= kEntries)
        Raise(553, __LINE__, "the value of 'Bad Block Marker Offset' is over range!");
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(553, __LINE__, "device data width specified niether 16 nor 8!?");
    u16* t = NewTemplate(kEntries);
    if (!t)
        Raise(553, __LINE__, "Unable to allocate the bad block mark table");
    m_pSpecialBBmark = t;
    if (m_dev_word_size == 1) {
        t[0] = BBMARK_LOW_GOOD;
        for (int i = 1; i <= 4; ++i)
            t[i] = BBMARK_IGNORE;
        t[5] = BBMARK_LOW_GOOD;
        // Written after the ignore loop, so an offset of 3 turns entry 3 from ignored into a
        // checked byte.
        t[offset] = BBMARK_LOW_GOOD;
    } else {
        // Which part of the 16-bit word carries the mark.
        static const u16 kCodes[3] = {BBMARK_WORD_GOOD, BBMARK_LOW_GOOD, BBMARK_HIGH_GOOD};
        // A masks value of 0 selects the whole word, 1 its low byte and 2 its high byte.
        if (masks < 3) {
            t[0] = t[5] = t[offset] = kCodes[masks];
        }
        for (int i = 1; i <= 4; ++i)
            t[i] = BBMARK_IGNORE;
    }
    t[kEntries - 1] = BBMARK_END;
}

BBM_REGISTER(60, "Skip with Specail Bad Block Mark", BBMgr_Skip_BBMark)
