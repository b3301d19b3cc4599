// Memory a setting or the device sizes: the count is bounded before
// anything is taken for it, scheme memory comes from the host's allocator
// (whose limit then holds for it), and memory the host refuses is an error
// raised through the host, never an exception of the heap.
//
// This program replaces the ordinary heap's operator new: it counts what is
// live and refuses (std::bad_alloc) any one request above kHeapRequestCap,
// so that a count that still sized ordinary memory shows here as an escaped
// bad_alloc or a high heap peak instead of gigabytes taken from the machine.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/mediatek/mtk_common.h"
#include "host_fixture.h"
#include "nandjob/job_file.h"
#include "nandjob/report.h"
#include "nandjob/runner.h"
#include "scheme_bench.h"

namespace {

constexpr std::size_t kHeapRequestCap = std::size_t(64) << 20;

std::atomic<std::size_t> g_heap_live{0};
std::atomic<std::size_t> g_heap_peak{0};

// A header in front of each block keeps its size (16 bytes: the alignment
// of operator new).
constexpr std::size_t kHeader = 16;

void* HeapTake(std::size_t n)
{
    if (n > kHeapRequestCap)
        throw std::bad_alloc();
    void* raw = std::malloc(n + kHeader);
    if (!raw)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(raw) = n;
    const std::size_t live = g_heap_live += n;
    std::size_t peak = g_heap_peak;
    while (live > peak && !g_heap_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(raw) + kHeader;
}

void HeapGive(void* p)
{
    if (!p)
        return;
    char* raw = static_cast<char*>(p) - kHeader;
    g_heap_live -= *reinterpret_cast<std::size_t*>(raw);
    std::free(raw);
}

}  // namespace

void* operator new(std::size_t n)
{
    return HeapTake(n);
}
void* operator new[](std::size_t n)
{
    return HeapTake(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return HeapTake(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return HeapTake(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    HeapGive(p);
}
void operator delete[](void* p) noexcept
{
    HeapGive(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    HeapGive(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    HeapGive(p);
}

namespace {

using testsupport::SchemeBench;
using testsupport::SchemeGeometry;

// The most either memory may hold for one scheme's set-up on this device:
// its lists, pages and maps are a few hundred kilobytes at most.
constexpr std::uint64_t kPeakBound = 1u << 20;

// The counts that must be refused, and the first the device cannot hold.
constexpr std::uint32_t kHostileCounts[] = {100000000u, 400000000u, 0xFFFFFFFFu, 1025u};

struct Setting {
    const char* name;
    std::uint32_t value;
};

std::string RegisteredFile(std::uint32_t id)
{
    BadBlockMgr::BBQueryFunc query = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &query))
        return "";
    void* answer = nullptr;
    query(BadBlockMgr::BBQ_FILE_NAME, &answer);
    return static_cast<const char*>(answer);
}

// Watches both memories over one host operation.
class Memory : public testsupport::HostFixture {
protected:
    // Runs f with the heap's peak measured from here; answers whether a
    // bad_alloc left it.
    template <class F>
    bool Run(F f)
    {
        m_heap_base = g_heap_live;
        g_heap_peak = m_heap_base;
        try {
            f();
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    std::uint64_t HeapPeak() const { return g_heap_peak - m_heap_base; }

private:
    std::size_t m_heap_base = 0;
};

// ---- GBBM2 family: "RBA area: Number of blocks" sizes the bad-block lists --

struct RbaCase {
    std::uint32_t id;
    std::vector<Setting> settings;  // a job that sets up, besides the RBA count
};

void PrintTo(const RbaCase& c, std::ostream* os)
{
    *os << "scheme " << c.id;
}

class RbaCount : public Memory, public ::testing::WithParamInterface<RbaCase> {};

TEST_P(RbaCount, IsRefusedBeforeItSizesAnything)
{
    const RbaCase& c = GetParam();
    for (const std::uint32_t count : kHostileCounts) {
        SCOPED_TRACE("RBA area: Number of blocks = " + std::to_string(count));
        for (const Setting& s : c.settings)
            host->SetValue(s.name, s.value);
        host->SetValue("RBA area: Number of blocks", count);
        host->EndJob();
        SchemeBench bench(*host);
        sim::OpResult r;
        ASSERT_TRUE(Run([&] { r = bench.Init(c.id); })) << "a bad_alloc left the module";
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, "RBA area exceeds device size.");
        EXPECT_EQ(r.error->file, RegisteredFile(c.id));
        EXPECT_LE(host->PeakBytes(), kPeakBound);
        EXPECT_LE(HeapPeak(), kPeakBound);
        bench.Destroy();
        EXPECT_TRUE(host->EndJob().clean());
    }
}

// The settings of each family member with its RBA at blocks 34..1023.
const std::vector<Setting> kGbbm2 = {{"Unlocked area: Start block", 10}, {"RBA area: Start block", 34},
                                     {"UBA area: Start block", 0},       {"OS: Start block", 0},
                                     {"OS: Number of blocks", 0},        {"LPCB location in image file", 0}};
const std::vector<Setting> kXsr = {{"Unlocked area: Start block", 10},
                                   {"RBA area: Start block", 34},
                                   {"UBA area: Start block", 0},
                                   {"Partition Table Format start size", 0}};
std::vector<Setting> Gbbm22()
{
    std::vector<Setting> v = kXsr;
    v.insert(v.end(), {{"NumOfPartEntry", 0}, {"EPIAID", 1}, {"EPIASize", 0x200}});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Gbbm2Family, RbaCount,
                         ::testing::Values(RbaCase{33, kGbbm2}, RbaCase{28, kGbbm2}, RbaCase{77, kXsr},
                                           RbaCase{172, kXsr}, RbaCase{262, kXsr}, RbaCase{95, Gbbm22()},
                                           RbaCase{112, Gbbm22()}));

// The family's lists and pages come from the host: a host without room for
// them gets the error, the module no exception.
TEST_F(Memory, Gbbm2PagesTheHostRefusesAreAnError)
{
    for (const Setting& s : kGbbm2)
        host->SetValue(s.name, s.value);
    host->SetValue("RBA area: Number of blocks", 990);
    {
        SchemeBench bench(*host);
        ASSERT_FALSE(bench.Init(33).failed());
        EXPECT_GT(host->PeakBytes(), 0u);
        EXPECT_LE(host->PeakBytes(), kPeakBound);
    }
    ASSERT_TRUE(host->EndJob().clean());
    // The lists (987 + 1 entries a socket) fit, the pages after them do not.
    host->SetMemLimit(40000);
    SchemeBench bench(*host);
    sim::OpResult r;
    ASSERT_TRUE(Run([&] { r = bench.Init(33); }));
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, "No Enough memory allocated\n");
    EXPECT_EQ(r.error->file, "..\\BBMgr_GBBM2");
    bench.Destroy();
    EXPECT_TRUE(host->EndJob().clean());
}

// ---- The base lists ----------------------------------------------------------

TEST_F(Memory, BaseListsAreSizedByTheDeviceNotBeyondIt)
{
    // A device definition whose bad-block limit is beyond its blocks (the
    // largest one made the count of entries wrap to none).
    for (const std::uint32_t limit : {100000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(limit);
        SchemeGeometry g;
        g.blk_bad_max = limit;
        SchemeBench bench(*host, g);
        bench.SetActiveDuts(0xF);
        bench.SetFactoryBad(0, 5);
        bench.SetFactoryBad(0, 9);
        sim::OpResult init, power_up;
        ASSERT_TRUE(Run([&] {
            init = bench.Init(1);
            power_up = bench.PowerUp();
        }));
        ASSERT_FALSE(init.failed()) << init.error->text;
        ASSERT_FALSE(power_up.failed()) << power_up.error->text;
        EXPECT_LE(host->PeakBytes(), kPeakBound);
        EXPECT_LE(HeapPeak(), kPeakBound);
        std::uint32_t* table = nullptr;
        std::uint32_t n = 0;
        ASSERT_FALSE(host->RunOperation([&] {
                             n = bench.Scheme()->GetBadBlockTable(0, &table);
                             return 0;
                         })
                         .failed());
        ASSERT_EQ(n, 2u);
        EXPECT_EQ(table[0], 5u);
        EXPECT_EQ(table[1], 9u);
        bench.Destroy();
        EXPECT_TRUE(host->EndJob().clean());
    }
}

TEST_F(Memory, BaseListsTheHostRefusesAreAnError)
{
    host->SetMemLimit(64);
    SchemeBench bench(*host);
    sim::OpResult r;
    ASSERT_TRUE(Run([&] { r = bench.Init(1); }));
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, "No Enough memory allocated\n");
    EXPECT_EQ(r.error->file, "..\\BadBlockMgr");
    bench.Destroy();
    EXPECT_TRUE(host->EndJob().clean());
}

// ---- The MediaTek schemes' host arrays --------------------------------------

// An array whose bytes the host's 32-bit sizes cannot count is refused, not
// taken as the few bytes its size wraps to and then filled past its end.
TEST_F(Memory, HostArrayRefusesASizeTheHostCannotCount)
{
    host->SetMemLimit(0);
    mtk::HostArray<std::uint32_t> words;
    for (const std::size_t n : {std::size_t(0x40000001u), std::size_t(0x40000100u)}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(words.Alloc(host.get(), n, 0xFF));
        EXPECT_FALSE(words);
        EXPECT_EQ(words.size(), 0u);
    }
    // The largest array the host can count is asked for whole.
    host->SetMemLimit(1u << 20);
    EXPECT_FALSE(words.Alloc(host.get(), 0x3FFFFFFFu, 0xFF));
    ASSERT_TRUE(words.Alloc(host.get(), 1024, 0xFF));
    EXPECT_EQ(words.size(), 1024u);
    EXPECT_EQ(words[1023], 0xFFFFFFFFu);
    words.Free();
    EXPECT_EQ(host->PeakBytes(), 4096u);
    EXPECT_TRUE(host->EndJob().clean());
}

// ---- A whole job ----------------------------------------------------------------

// A whole job on the runner: a count the device cannot hold
// ends Initialize with the scheme's error, a refusal of the job (exit 2),
// and the host's allocator saw a few kilobytes at most.
TEST_F(Memory, HostileRbaCountInAJob)
{
    for (const std::uint32_t count : kHostileCounts) {
        SCOPED_TRACE(count);
        const std::string text = "[settings]\n\"Bad block handling type\" = 33\n"
                                 "\"Unlocked area: Start block\" = 10\n\"RBA area: Start block\" = 34\n"
                                 "\"RBA area: Number of blocks\" = " +
                                 std::to_string(count) +
                                 "\n\"UBA area: Start block\" = 0\n\"OS: Start block\" = 0\n"
                                 "\"OS: Number of blocks\" = 0\n[image]\nsize = 65536\n";
        const nandjob::JobSpec job = nandjob::ParseJob(text, "rba.toml");
        nandjob::Runner runner(job);
        nandjob::JobReport report;
        ASSERT_TRUE(Run([&] { report = runner.Run(); })) << "a bad_alloc left the module";
        EXPECT_EQ(report.ExitCode(), 2);
        EXPECT_NE(nandjob::FormatText(report).find("RBA area exceeds device size."), std::string::npos)
            << nandjob::FormatText(report);
        EXPECT_TRUE(runner.alloc().clean());
        EXPECT_LE(runner.alloc().peak_bytes, kPeakBound);
        EXPECT_LE(HeapPeak(), std::uint64_t(64) << 20);  // the programmer and the image
    }
}

}  // namespace
