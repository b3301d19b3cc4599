// Scheme base class: construction, the per-socket bad-block lists and their
// checks, the default page supply, the skip translation and the helpers the
// schemes share.
#include "bbm/BadBlockMgr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "frame/LM_Phapi.h"

namespace {

// Source name carried by errors raised in the base class itself. It also stands in as m_src_file
// when a scheme is constructed without a registered file name.
const char kFile[] = "..\\BadBlockMgr";

// Longest piece of text posted as one event-log line.
constexpr std::size_t kLogPiece = 85;

}  // namespace

// These texts are the lookup keys handed to the host's SFValueGet, so changing a character here
// changes which setting is asked for.
const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";

// Sizes arrive in bus words and the byte sizes are derived once here. With 1024 main words, 32
// spare words and a 16-bit bus, a word is 2 bytes, the main area 2048, the spare area 64 and a
// page 2112 bytes. No list exists yet: capacity is 0 and m_init_done stays false until Initialize
// has run, and m_prog_spare is 0 until then as well.
BadBlockMgr::BadBlockMgr(const SchemeArgs& args)
    : m_dev_blocks(args.params.dev_blocks), m_img_blocks(args.params.img_blocks),
      m_die_avail_start(args.params.die_avail_start), m_die_data_start(args.params.die_data_start),
      m_dev_avail_size(args.params.dev_avail_size), m_die_avail_end(args.params.die_avail_end),
      m_die_data_end(args.params.die_data_end), m_pages_per_blk(args.params.pages_per_blk),
      m_page_size(args.params.page_size), m_mainarea_sz(args.params.page_size), m_spare_sz(args.params.spare_sz),
      m_page_sz(args.params.page_size + args.params.spare_sz),
      m_mainarea_sz_bytes(args.params.page_size * args.params.dev_width / 8),
      m_spare_sz_bytes(args.params.spare_sz * args.params.dev_width / 8),
      m_dev_page_sz_bytes((args.params.dev_width / 8) * (args.params.page_size + args.params.spare_sz)),
      m_page_sz_bytes((args.params.dev_width / 8) * (args.params.page_size + args.params.spare_sz)),
      m_dev_word_size(args.params.dev_width / 8), m_dev_width(args.params.dev_width), m_prog_spare(0),
      m_blk_bad_max(args.params.blk_bad_max), m_needed_good_blk_start(0), m_needed_good_blk_size(0), m_init_done(false),
      m_api_p(args.params.api_p), m_bad_blk_list{}, m_bb_table_buf(nullptr), m_bad_blk_num{}, m_bad_blk_found{},
      m_bbmark_offset(args.bbmark_offset), m_post_cnt(0), m_src_file(args.file ? args.file : kFile), m_bad_blk_cap(0)
{}

// Runs after the destructor of the derived scheme, so it returns only the base's own lists and
// table buffer. Blocks a scheme took with HostAlloc have to be returned by the scheme. The host
// API pointer must still be usable at this point, because the blocks go back through it.
BadBlockMgr::~BadBlockMgr()
{
    dbgprintf("BadBlockMgr: dtor\n");
    FreeLists();
}

// Serves both the destructor and a repeated Initialize. HostFree nulls each pointer, so a second
// call releases nothing twice, and capacity 0 keeps ReportBadBlock from storing into lists that
// are gone.
void BadBlockMgr::FreeLists()
{
    for (auto& list : m_bad_blk_list)
        HostFree(list);
    HostFree(m_bb_table_buf);
    m_bad_blk_cap = 0;
}

// Callers need no null check: a request that cannot be met ends in Raise, which does not return.
// The file argument lets the base name itself in the error while HostAlloc names the scheme.
void* BadBlockMgr::HostAllocFor(const char* file, std::uint64_t bytes, std::uint16_t line, const char* text)
{
    // The host's allocator counts 32-bit sizes: a larger request is one it
    // cannot give.
    void* p = bytes <= 0xFFFFFFFFu ? m_api_p->MemAlloc(static_cast<std::uint32_t>(bytes)) : nullptr;
    if (!p)
        Raise(553, line, file, text ? text : "No Enough memory allocated\n");
    return p;
}

// Accepts null, which lets FreeLists run on an object whose lists were never or only partly
// allocated.
void BadBlockMgr::HostRelease(void* p)
{
    if (p && m_api_p)
        m_api_p->MemFree(p);
}

void BadBlockMgr::Raise(std::uint32_t code, std::uint16_t line, const char* text) const
{
    Raise(code, line, m_src_file, text);
}

// The abort keeps the noreturn promise even if RaiseError comes back. Code after a Raise relies on
// this, for instance the array accesses that follow a range check.
void BadBlockMgr::Raise(std::uint32_t code, std::uint16_t line, const char* file, const char* text) const
{
    RaiseError(m_api_p, code, line, file, text);
    std::abort();
}

// Longer texts are cut to 255 characters plus the terminator. The buffer lives in this frame,
// which stays valid during the report because Raise never returns here.
void BadBlockMgr::RaiseF(std::uint32_t code, std::uint16_t line, const char* format, ...) const
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Raise(code, line, text);
}

// ---- Set-up -----------------------------------------------------------------

void BadBlockMgr::Initialize()
{
    // The area is checked before any memory is taken, so a bad setting is refused first. The good
    // area is compared with m_dev_blocks, which must therefore be final by now.
    TakeNeededGoodArea(ReadNeededGoodArea());
    // From here the page word counts include the spare area; a scheme that programs only the main
    // area has to clear this after the base Initialize.
    m_prog_spare = 1;
    PostSpareAreaSetting();
    dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");
    // The list size is fixed here from m_blk_bad_max. Changing that limit later does not resize
    // the lists; m_bad_blk_cap still bounds what ReportBadBlock stores.
    AllocateBadBlockLists();
    m_post_cnt = 0;
    // Set only after the lists exist, because NewDevicesNotify, ReportBadBlock and
    // GetBadBlockTable take this flag as proof that they may touch them.
    m_init_done = true;
    // The services object is shared, so it is initialized only if nobody has done so yet, and
    // before this scheme registers with it.
    if (!LM_Phapi::m_initialized)
        theLM_Phapi.Initialize();
    LM_Phapi::RegisterAPI(this);
}

BadBlockMgr::NeededGoodArea BadBlockMgr::ReadNeededGoodArea() const
{
    // Both values start at 0. An area of size 0 contains no block, so BadBlocksReadNotify then
    // applies only its count and block 0 checks.
    NeededGoodArea a;
    m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &a.start);
    m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &a.size);
    return a;
}

void BadBlockMgr::TakeNeededGoodArea(const NeededGoodArea& a)
{
    // The area may end exactly at the device's end: on 1024 blocks, start 1000 with size 24 is
    // accepted, while size 25 gives 1025 and is refused.
    m_needed_good_blk_start = a.start;
    m_needed_good_blk_size = a.size;
    // Summed wide so that huge settings cannot wrap into an accepted area.
    if (std::uint64_t(a.start) + a.size > m_dev_blocks)
        Raise(553, __LINE__, kFile, "NeededGoodBlock area exceeds device size.");
}

// The spare area setting, when given, is only posted: the spare area is
// programmed whatever it says unless the scheme handles it otherwise.
void BadBlockMgr::PostSpareAreaSetting()
{
    std::uint32_t spare = 0;
    if (m_api_p->SFValueGet(m_spec_func_spare_area_type, &spare)) {
        static const char* const kSpareNames[] = {"unused",    "enabled",          "ecc",
                                                  "ecc linux", "update ecc field", "ecc imx31"};
        // Values of 6 and above have no name in the table and take the fallback text, which keeps
        // the index in range.
        const char* word = spare < 6 ? kSpareNames[spare] : "unkonw option";
        char line[64];
        std::snprintf(line, sizeof line, "Spare Area settings = %s", word);
        m_api_p->EvtLogPost(line);
        dbgprintf("Please note spare area will normally programmed even set as DISABLED unless "
                  "BBM has other handling\n");
    }
}

// The lists hold m_blk_bad_max + 1 entries.  A scheme may set that count
// from a setting; the device bounds it before anything is taken for it: a
// socket lists each of its blocks once at most, so entries past the
// device's block count could never be used.
void BadBlockMgr::AllocateBadBlockLists()
{
    // Drops the lists of an earlier Initialize; without it a second run would lose their pointers.
    FreeLists();
    // The extra entry holds the first block beyond the limit, which is how BadBlocksReadNotify can
    // see that the limit was passed. A limit of 20 on a 1024-block device gives 21 entries. The
    // sum is made in 64 bits so that a limit of 0xFFFFFFFF cannot wrap to 0.
    const std::uint64_t entries = std::min<std::uint64_t>(m_blk_bad_max, m_dev_blocks) + 1;
    for (auto& list : m_bad_blk_list) {
        list = static_cast<BB_LIST_ENTRY*>(HostAllocFor(kFile, entries * sizeof(BB_LIST_ENTRY), __LINE__, nullptr));
        std::memset(list, 0, static_cast<std::size_t>(entries) * sizeof(BB_LIST_ENTRY));
    }
    m_bb_table_buf =
        static_cast<std::uint32_t*>(HostAllocFor(kFile, entries * sizeof(std::uint32_t), __LINE__, nullptr));
    std::memset(m_bb_table_buf, 0, static_cast<std::size_t>(entries) * sizeof(std::uint32_t));
    m_bad_blk_cap = static_cast<std::uint32_t>(entries);
}

// ---- Bad-block lists ----------------------------------------------------------

void BadBlockMgr::NewDevicesNotify()
{
    // The lists are filled without a null check below, so they must have been allocated first.
    if (!m_init_done)
        Raise(32, __LINE__, kFile, "not intialized");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::fill_n(m_bad_blk_list[s], m_bad_blk_cap, BB_LIST_ENTRY{0, 0});
        m_bad_blk_num[s] = 0;
        m_bad_blk_found[s] = 0;
    }
}

// Entries are appended in the order reported and are not compared with earlier ones, so callers
// should report a block once per socket. Mask bits above the four sockets are ignored.
int BadBlockMgr::ReportBadBlock(std::uint16_t dut_mask, std::uint32_t block)
{
    if (!m_init_done)
        Raise(32, __LINE__, kFile, "not intialized");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(dut_mask & (1u << s)))
            continue;
        // With a limit of 20, the 21st report is still stored and makes the count 21, one over the
        // limit. The 22nd is not stored and only raises m_bad_blk_found. The capacity test covers
        // the case where the device has fewer blocks than the limit.
        if (m_bad_blk_num[s] <= m_blk_bad_max && m_bad_blk_num[s] < m_bad_blk_cap) {
            m_bad_blk_list[s][m_bad_blk_num[s]].bad_block = block;
            ++m_bad_blk_num[s];
        }
        ++m_bad_blk_found[s];
    }
    return 0;
}

// Every socket is examined even after one has failed, and each failing socket gets one message,
// for the first problem met. The host's answer to MisCompare decides the result: 0 from it for any
// socket makes this return 1.
int BadBlockMgr::BadBlocksReadNotify()
{
    int result = 0;
    // Kept in 64 bits like the check in TakeNeededGoodArea; the end is exclusive, so start 10 and
    // size 4 cover blocks 10 to 13.
    const std::uint64_t area_start = m_needed_good_blk_start;
    const std::uint64_t area_end = area_start + m_needed_good_blk_size;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The texts count sockets the other way round: index 0 is reported as Skt4 and index 3 as
        // Skt1, while the mask given to MisCompare uses the index itself.
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        char msg[96];
        msg[0] = '\0';
        if (m_bad_blk_num[s] > m_blk_bad_max) {
            std::snprintf(msg, sizeof msg, "To many bad blocks on Skt%d, need:%d blocks", skt,
                          static_cast<int>(m_bad_blk_num[s] + 1));
            // Cuts the list back to the limit, dropping the extra entry. m_bad_blk_found keeps the
            // full number, so PostBadBlockInfo can still tell that more were found than are
            // listed.
            m_bad_blk_num[s] = m_blk_bad_max;
        } else {
            for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i) {
                const std::uint32_t b = m_bad_blk_list[s][i].bad_block;
                if (b == 0) {
                    std::snprintf(msg, sizeof msg, "Block 0 is bad on Skt%d", skt);
                    break;
                }
                if (b >= area_start && b < area_end) {
                    std::snprintf(msg, sizeof msg, "Bad block in Required good block area on Skt%d", skt);
                    break;
                }
            }
        }
        // An empty message is the sign that the socket passed.
        if (msg[0] == '\0')
            continue;
        m_api_p->EvtLogPost(msg);
        if (m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0)
            result = 1;
    }
    return result;
}

int BadBlockMgr::ReportBackBadBlock(std::uint8_t*)
{
    return 0;
}
void BadBlockMgr::NewImageDataNotify() {}
std::uint32_t BadBlockMgr::GetBadBlockMarkOffset()
{
    return m_bbmark_offset;
}

// One buffer serves all sockets in turn, each starting again at its first character, so it is
// sized for the longest list.
void BadBlockMgr::PostBadBlockInfo()
{
    ++m_post_cnt;
    std::uint32_t most = 0;
    for (std::uint32_t n : m_bad_blk_num)
        most = std::max(most, n);
    // Reserves 60 characters for the heading and 8 per entry. With two-digit counts the longest
    // heading takes 43, and an entry such as " 1023," takes 6.
    const std::size_t buf_len = 8 * std::size_t(most) + 60;
    std::vector<char> buf(buf_len, '\0');
    char* msg = buf.data();
    const std::uint16_t active = ActiveDUTMaskGet();

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        int len = std::snprintf(msg, buf_len, "Skt%d bad blocks= ", static_cast<int>(SocketNumChange(s + 1)));
        if (!(active & (1u << s))) {
            len += std::snprintf(msg + len, buf_len - len, "<disabled> ");
        } else {
            len += std::snprintf(msg + len, buf_len - len, "<%2d>", static_cast<int>(m_bad_blk_found[s]));
            // The two counts differ when reports came in after the list was full or when
            // BadBlocksReadNotify cut the list back.
            if (m_bad_blk_found[s] > m_bad_blk_num[s])
                len += std::snprintf(msg + len, buf_len - len, " found(only %2d listed)",
                                     static_cast<int>(m_bad_blk_num[s]));
        }
        for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i) {
            // Checked before each entry is added, so a line that outgrows the estimate stops with
            // an error.
            if (!(std::strlen(msg) + 6 < buf_len))
                Raise(32, __LINE__, kFile, "assert failed: strlen(msg)+6 < buf_len");
            len += std::snprintf(msg + len, buf_len - len, " %d,", static_cast<int>(m_bad_blk_list[s][i].bad_block));
        }
        // The choice goes by buffer size, not text length: three entries at most give 84 and are
        // posted directly, four give 92 and go through MgrLogMsg, which posts a text that turns
        // out short in one piece anyway.
        if (buf_len <= kLogPiece)
            m_api_p->EvtLogPost(msg);
        else
            MgrLogMsg(msg, static_cast<int>(buf_len));
    }
}

void BadBlockMgr::MgrLogMsg(const char* text, int length)
{
    // The text may end before the given length, as it does when a whole buffer size is passed; the
    // scan stops at whichever comes first.
    const std::size_t len = length > 0 ? strnlen(text, std::size_t(length)) : 0;
    if (len <= kLogPiece) {
        m_api_p->EvtLogPost(text);
        return;
    }
    const int pieces = length / static_cast<int>(kLogPiece) + 1;
    char piece[kLogPiece + 1];
    std::size_t pos = 0;
    for (int n = 0; n < pieces && pos < len; ++n) {
        if (len - pos <= kLogPiece) {
            std::memcpy(piece, text + pos, len - pos);
            piece[len - pos] = '\0';
            m_api_p->EvtLogPost(piece);
            return;
        }
        // Cut after the last comma of the next 85 characters; without one,
        // after the 85 characters themselves.
        std::size_t take = kLogPiece;
        // Searches backwards so that a block number is not split between two lines. If the last
        // comma is at offset 82, the piece takes 83 characters and the next begins with the space
        // after the comma. Stopping at offset 1 makes each piece at least two characters long, so
        // the position always advances.
        for (std::size_t k = kLogPiece - 1; k >= 1; --k) {
            if (text[pos + k] == ',') {
                take = k + 1;
                break;
            }
        }
        std::memcpy(piece, text + pos, take);
        piece[take] = '\0';
        m_api_p->EvtLogPost(piece);
        pos += take;
    }
}

std::uint32_t BadBlockMgr::GetBadBlockTable(std::uint32_t dut_index, std::uint32_t** table)
{
    // dut_index counts from 0 and is checked before it selects a list.
    if (table == nullptr)
        Raise(32, __LINE__, kFile, "assert failed: pBBTable != NULL");
    if (dut_index >= MAX_SOCKET_NUM)
        Raise(32, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
    if (!m_init_done)
        Raise(32, __LINE__, kFile, "not intialized");
    // The same buffer is refilled for each socket: a caller that needs two tables at once must
    // copy the first before asking for the second. It belongs to the scheme, must not be freed by
    // the caller, and is gone after a new Initialize or the destructor.
    std::fill_n(m_bb_table_buf, m_bad_blk_cap, 0u);
    const std::uint32_t n = m_bad_blk_num[dut_index];
    for (std::uint32_t i = 0; i < n; ++i)
        m_bb_table_buf[i] = m_bad_blk_list[dut_index][i].bad_block;
    *table = m_bb_table_buf;
    return n;
}

// ---- Page supply ----------------------------------------------------------------

std::uint32_t BadBlockMgr::NumWordsProgPerPageGet(std::uint32_t, std::uint32_t)
{
    return m_prog_spare ? m_page_size + m_spare_sz : m_page_size;
}

std::uint32_t BadBlockMgr::NumWordsReadPerPageGet(std::uint32_t block, std::uint32_t page)
{
    // Goes through the virtual function, so a scheme that overrides only the programming size
    // changes the reading size along with it.
    return NumWordsProgPerPageGet(block, page);
}

void BadBlockMgr::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                              ImagePageInfo& window)
{
    // Pages lie in the image back to back, main area followed by spare. With 64 pages per block
    // and 2112 bytes per page, block 2 page 3 is page 131 of the image, at offset 276672. In a
    // window starting at offset 270336 that is 6336 bytes in.
    mode = DATA_MODE_ALL_DUTS;
    const std::uint64_t stride = m_page_sz_bytes;
    const std::uint64_t offset = (std::uint64_t(block) * m_pages_per_blk + page) * stride;
    const std::uint64_t image_end = std::uint64_t(m_img_blocks) * m_pages_per_blk * stride;
    // A block passes if it is within either the programming or the reading count, since both
    // directions use this function. The page number needs its own test: page 64 of block 0 would
    // otherwise address the first page of block 1.
    if (offset >= image_end || (block >= NumBlocksProgGet() && block >= NumBlocksReadGet()) || page >= m_pages_per_blk)
        Raise(40, __LINE__, kFile, nullptr);
    // The page must lie wholly inside the window: not before its first
    // byte and not past its last.
    const std::uint64_t win_offset = window.beg_offset_lo;
    // end_data_p points at the last byte, not past it, hence the added 1. An end before the start
    // counts as an empty window, in which no page fits.
    const std::uint64_t win_bytes =
        window.end_data_p >= window.beg_data_p ? std::uint64_t(window.end_data_p - window.beg_data_p) + 1 : 0;
    // The first comparison guards the second: if the page began before the window, the unsigned
    // subtraction would wrap to a huge number.
    if (offset < win_offset || offset - win_offset + stride > win_bytes)
        Raise(40, __LINE__, kFile, nullptr);
    std::uint8_t* p = window.beg_data_p + (offset - win_offset);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = p;
}

void BadBlockMgr::PageDataGetRead(std::uint32_t block, std::uint32_t page, std::uint8_t*& data, ImagePageInfo& window)
{
    DATA_MODE_E mode;
    std::uint8_t* pages[4] = {};
    // The qualified call bypasses a scheme's own PageDataGet, whose result could be one buffer per
    // socket or none at all. One pointer is enough because the base gives all four sockets the
    // same page.
    BadBlockMgr::PageDataGet(block, page, mode, pages, window);
    data = pages[0];
}

// ---- Skip translation -------------------------------------------------------------

std::uint64_t BadBlockMgr::SkipTarget(int s, std::uint32_t logical, std::uint32_t start) const
{
    // Counts the bad blocks passed, moves the result on by that many, then examines only the
    // blocks newly stepped over. For logical 5, start 0 and bad blocks 2 and 6: block 2 moves the
    // result to 6, block 6 moves it to 7, and nothing lies beyond, so 7 is returned. The ranges
    // never overlap, so each entry counts once and the loop ends. The list need not be sorted, but
    // a block listed twice would shift the result twice. A logical block below start is returned
    // unchanged.
    std::uint64_t cur = logical;
    std::uint64_t lo = start;
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    const std::uint32_t count = list ? m_bad_blk_num[s] : 0;
    for (;;) {
        std::uint32_t passed = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t b = list[i].bad_block;
            if (b >= lo && b <= cur)
                ++passed;
        }
        if (passed == 0)
            return cur;
        // The old result must be read before it is moved on, otherwise the newly covered blocks
        // would be left unchecked.
        lo = cur + 1;
        cur += passed;
    }
}

void BadBlockMgr::BlockNumTranslate_Skip(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t start)
{
    const std::uint16_t active = ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // All four results are filled in, but only active sockets are held to the device size. An
        // inactive socket may therefore get a number outside the device, and callers must not use
        // it.
        const std::uint64_t target = SkipTarget(s, logical, start);
        phys[s] = static_cast<std::uint32_t>(target);
        if (target >= m_dev_blocks && (active & (1u << s)))
            Raise(40, __LINE__, kFile, nullptr);
    }
}

// ---- Byte order and copies ------------------------------------------------------------

void BadBlockMgr::BBMgr_SwapEndian(std::uint8_t* src, std::uint32_t bytes, std::uint8_t* dst, std::uint8_t width)
{
    // A null source cannot be converted, in place or not.
    if (src == nullptr)
        Raise(553, __LINE__, kFile, "wrong parameters 1\n");
    // The defaults are resolved before the checks, so a defaulted width or length has to satisfy
    // the same rules as a given one.
    if (dst == nullptr)
        dst = src;
    if (width == 0)
        width = static_cast<std::uint8_t>(m_dev_word_size * 8);
    if (bytes == 0)
        bytes = m_page_sz_bytes;

    if (width != 8 && width != 16 && width != 32)
        Raise(553, __LINE__, kFile, "wrong parameters 2\n");
    // The conversion works on whole groups of 2 or 4 bytes, so a remainder is refused rather than
    // left unconverted.
    if ((width == 16 && bytes % 2 != 0) || (width == 32 && bytes % 4 != 0))
        Raise(553, __LINE__, kFile, "wrong parameters A\n");
    // The data is copied first and then converted in the destination, leaving a separate source
    // untouched. memmove permits the two ranges to overlap. For width 8 the copy is all that
    // happens.
    if (dst != src)
        std::memmove(dst, src, bytes);
    if (width == 16)
        codes::SwapPairs16(dst, bytes);
    else if (width == 32)
        codes::ReverseGroups32(dst, bytes);
}

void BadBlockMgr::BBTable_Flexmemcpy(std::uint8_t* dst, std::uint8_t* src, std::uint32_t words, std::uint8_t width)
{
    // The source always takes two bytes per word, whatever the bus; the output takes two on a
    // 16-bit bus and one on an 8-bit bus. A cell of 0x12FF becomes 12 FF in the first case and FF
    // in the second. Cells are fetched with memcpy, so the source needs no alignment.
    if (width == 0)
        width = static_cast<std::uint8_t>(m_dev_width);
    if (words == 0)
        words = m_page_size + m_spare_sz;
    // src holds the page as the algorithm read it back: one 16-bit cell per
    // bus word, in CPU order.  The bytes produced are those of the
    // big-endian target: a 16-bit bus word high byte first, an 8-bit one
    // from the low half of its cell.
    if (width == 16) {
        for (std::uint32_t i = 0; i < words; ++i) {
            std::uint16_t cell;
            std::memcpy(&cell, src + 2 * i, 2);
            codes::Store16BE(dst + 2 * i, cell);
        }
    } else if (width == 8) {
        for (std::uint32_t i = 0; i < words; ++i) {
            std::uint16_t cell;
            std::memcpy(&cell, src + 2 * i, 2);
            dst[i] = static_cast<std::uint8_t>(cell & 0xFF);
        }
    } else {
        Raise(553, __LINE__, kFile, "BBTable_Flexmemcpy Error\n");
    }
}

// ---- Settings and image size -------------------------------------------------------------

int BadBlockMgr::SFValueGetPrivate(const char* name, std::uint32_t* value, std::uint16_t line, const char* file)
{
    // Reports through RaiseError rather than Raise, so the result is still handed back should the
    // host return.
    const int found = m_api_p->SFValueGet(name, value);
    if (!found) {
        char text[160];
        std::snprintf(text, sizeof text, "Missing parameter: %s", name);
        RaiseError(m_api_p, 553, line, file, text);
    }
    return found;
}

void BadBlockMgr::TakeMarkPlace(std::initializer_list<MarkPlace> places, std::uint32_t page_words,
                                std::uint16_t line, const char* file)
{
    std::uint32_t value = 0;
    // The setting is optional, so its absence is no error and the offset given at construction
    // stays.
    if (!m_api_p || !m_api_p->SFValueGet("Bad Block Marker Offset", &value))
        return;
    for (const MarkPlace& p : places) {
        if (p.setting != value)
            continue;
        // Tested only after the value has matched an entry, so a value outside the list never
        // fails on page size.
        if (m_page_size != page_words)
            Raise(553, line, file, "Invalid setting for \"BB Marker Offset\"");
        m_bbmark_offset = p.offset;
        return;
    }
}

std::uint32_t BadBlockMgr::UserDataSizeCheck(std::uint32_t available)
{
    const char* text = m_api_p->ParamStrGet(18);
    // A missing parameter counts as an image of 0 bytes, which passes the image comparisons; the
    // text is read as a decimal number.
    const std::uint32_t image = text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 0;
    const char* msg = nullptr;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    const std::uint32_t die_data = m_die_data_end - m_die_data_start;
    const std::uint32_t die_avail = m_die_avail_end - m_die_avail_start;
    // A device-wide size of 0 means none was given, and the image is then measured against the
    // scheme's own limit. Otherwise the device-wide size is the bound for the whole image.
    if (m_dev_avail_size == 0) {
        if (image > available) {
            msg = "User data image size exceeds maximum available size";
            a = image;
            b = available;
        }
    } else if (image > m_dev_avail_size) {
        msg = "Whole user data image size exceeds whole maximum available size on the devic";
        a = image;
        b = m_dev_avail_size;
    }
    // Later checks are skipped once a message is set, so the error names the first limit exceeded
    // together with its two numbers.
    if (!msg && die_data > die_avail) {
        msg = "User data image size for the Die exceeds maximum available size on the Die";
        a = die_data;
        b = die_avail;
    }
    if (!msg && die_avail > available) {
        msg = "User data image size exceeds maximum available size on the Die for the "
              "requirement of the BadBlockScheme";
        a = die_avail;
        b = available;
    }
    if (msg) {
        char full[200];
        std::snprintf(full, sizeof full, "%s (%d bytes provided, %d bytes max)", msg, static_cast<int>(a),
                      static_cast<int>(b));
        Raise(41, __LINE__, kFile, full);
    }
    return image;
}

// ---- Defaults of the optional operations ----------------------------------------------------

int BadBlockMgr::GetBlocksToMarkBad(int[4], std::uint32_t* [4], std::uint8_t*, int*)
{
    // The count, list and page arguments are left untouched, so the matching clean-up has nothing
    // to release.
    return 2;
}
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int[4], std::uint32_t* [4]) {}
int BadBlockMgr::FillBadBlocksWithZeros()
{
    return 0;
}
int BadBlockMgr::EraseBadBlockBeforeFillWithZeros()
{
    return 0;
}
bool BadBlockMgr::HasSpecialBBmark()
{
    return false;
}
std::uint16_t* BadBlockMgr::GetSpecialBBmark()
{
    return nullptr;
}
// Goes with GetPreProgBlock: a scheme that returns a count here must also supply a block for each
// index below it.
int BadBlockMgr::GetNumBlocksPreProg()
{
    return 0;
}
std::uint32_t BadBlockMgr::GetPreProgBlock(std::uint32_t, std::uint32_t[4])
{
    return 0xFFFFFFFFu;
}
bool BadBlockMgr::BBMDisturbBlankCheck()
{
    return false;
}
BBMARK_STYLE_E BadBlockMgr::BB_QueryStyle()
{
    return BBMARK_DEFAULT;
}
int BadBlockMgr::BB_InitialHandleBBMark()
{
    return 1;
}
int BadBlockMgr::BB_MarkQueryPage(int, int, int&, std::uint16_t*, std::uint16_t*)
{
    return 0;
}
// The high byte marks the check of every DUT as finished and the empty low byte reports no bad
// mark.
BBMARK_RESULT BadBlockMgr::BB_MarkAnalyzePageResult(int, int, std::uint16_t*)
{
    return 0xFF00;
}
int BadBlockMgr::BB_MarkGetNumPages(int)
{
    return 0;
}
int BadBlockMgr::BB_TableQueryPage(int, int&, int&)
{
    return 0;
}
int BadBlockMgr::BB_TableAnalyzeResult(int, std::uint16_t* [4])
{
    return 0;
}
int BadBlockMgr::BB_TableGetNumPages()
{
    return 0;
}
bool BadBlockMgr::BB_GetBadBlockInfo(std::uint8_t*)
{
    return false;
}
int BadBlockMgr::GetPIValue(std::uint32_t*, std::uint32_t)
{
    return 0;
}
std::uint8_t BadBlockMgr::QueryExpOnChipECCState(int)
{
    return 0;
}
bool BadBlockMgr::NeedBBMStyleErase()
{
    return false;
}
int BadBlockMgr::ErrorBitsAllowedPerPage(int)
{
    return -1;
}
int BadBlockMgr::ErrorBitsAllowedPerSector(int block)
{
    // Follows the virtual per-page limit, so a scheme that overrides only that one gets the same
    // limit per sector.
    return ErrorBitsAllowedPerPage(block);
}
int BadBlockMgr::TotallyErrorBitsAllowedInBlock(int)
{
    return -1;
}

// ---- Placement in the object buffer ------------------------------------------------------------

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E)
{
    // Memory comes from the object buffer, not the heap, so every way of releasing a scheme has to
    // end in AlignedBufFree.
    return LM_Phapi::AlignedBufGet(static_cast<std::uint32_t>(size));
}

// Runs only when a constructor placed with the operator above fails.
void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E)
{
    LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::operator delete(void* p)
{
    LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::DeleteObj()
{
    // The virtual destructor call runs the derived scheme's clean-up first, while the object's
    // memory is still held. The object is gone afterwards, and the caller must drop its pointer.
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(this);
}
