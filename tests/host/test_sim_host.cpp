// The simulated host's own behaviour that the module's tests rely on.
#include <cstring>

#include "host_fixture.h"

namespace {

// Drives the simulated host directly, with no scheme in between. Each test sets up state on the
// fixture's host, makes the calls a module would make, then checks both the returned values and
// what the host recorded. The free functions SysEvtChk and ExcErrorMsg reach that same host.
// EndJob reports the allocations and also resets them, so where a test calls it decides what the
// next report covers.
class SimHostTest : public testsupport::HostFixture {};

TEST_F(SimHostTest, AllocatorReportsLeaksDoubleAndForeignFrees)
{
    // Never freed, so the leak list holds its size, 100.
    void* kept = host->MemAlloc(100);
    void* returned = host->MemAlloc(50);
    host->MemFree(returned);
    host->MemFree(returned);
    int local = 0;
    host->MemFree(&local);
    host->MemFree(nullptr);  // ignored
    ASSERT_NE(kept, nullptr);
    auto report = host->EndJob();
    EXPECT_EQ(report.leaks, std::vector<std::uint32_t>{100});
    EXPECT_EQ(report.double_frees, 1);
    EXPECT_EQ(report.foreign_frees, 1);
    // The first EndJob cleared the leak and both free counts, so a second one has nothing to
    // report.
    EXPECT_TRUE(host->EndJob().clean());

    // With 60 of 64 bytes in use, 8 more would make 68, so the request gets null. The refusal
    // itself doesn't spoil the report.
    host->SetMemLimit(64);
    void* a = host->MemAlloc(60);
    EXPECT_EQ(host->MemAlloc(8), nullptr);
    host->MemFree(a);
    EXPECT_TRUE(host->EndJob().clean());
}

TEST_F(SimHostTest, AllocatorHasTheProgrammersLimitAndReportsItsPeak)
{
    // Nothing a programmer could not give: a request past the default
    // limit is refused, not taken from the test machine.
    EXPECT_EQ(host->MemAlloc(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(host->MemAlloc(static_cast<std::uint32_t>(sim::SimHost::kDefaultMemLimit + 1)), nullptr);
    void* a = host->MemAlloc(1000);
    void* b = host->MemAlloc(3000);
    host->MemFree(b);
    // Only 1000 + 500 bytes are in use now, so the peak stays at the earlier 1000 + 3000.
    void* c = host->MemAlloc(500);
    EXPECT_EQ(host->PeakBytes(), 4000u);
    host->MemFree(a);
    host->MemFree(c);
    const auto report = host->EndJob();
    EXPECT_TRUE(report.clean());
    EXPECT_EQ(report.peak_bytes, 4000u);
    EXPECT_EQ(host->EndJob().peak_bytes, 0u);  // a new job starts from nothing
}

TEST_F(SimHostTest, SettingsByName)
{
    host->SetValue("Bad block handling type", 2);
    host->SetData("Table", {1, 2, 3});
    // A marker value, to show that a failed lookup doesn't write to its output.
    std::uint32_t v = 77;
    EXPECT_EQ(host->SFValueGet("Missing", &v), 0);
    EXPECT_EQ(v, 77u);  // untouched
    EXPECT_NE(host->SFValueGet("Bad block handling type", &v), 0);
    EXPECT_EQ(v, 2u);
    void* data = nullptr;
    ASSERT_NE(host->SFDataGet("Table", &data), 0);
    EXPECT_EQ(std::memcmp(data, "\x01\x02\x03\x00", 4), 0);           // the value, then a terminator
    EXPECT_EQ(host->EndJob().leaks.size(), 1u);                       // the caller owns the buffer
    EXPECT_EQ(host->SFDataGet("Bad block handling type", &data), 0);  // not a byte array
}

TEST_F(SimHostTest, ImageWindowsAndCopies)
{
    // Byte i holds i modulo 256, so a copied byte reveals the offset it came from.
    std::vector<std::uint8_t> image(1000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i);
    host->SetImage(image);
    EXPECT_STREQ(host->ParamStrGet(18), "1000");

    // Three units of 128 bytes starting at unit 2: offset 2 * 128 = 256, length 384. The end
    // pointer is inclusive, hence the - 1 below.
    ImagePageInfo w = host->Window(2, 3, 128);
    EXPECT_EQ(w.beg_data_p, host->Image().data() + 256);
    EXPECT_EQ(w.end_data_p, host->Image().data() + 256 + 384 - 1);
    EXPECT_EQ(w.beg_offset(), 256u);
    EXPECT_EQ(w.sb_offset, SB_OFFSET_FROM_WINDOW);

    std::uint8_t buf[16] = {};
    std::uint8_t* p = buf;
    // Only 1000 - 990 = 10 bytes remain. They go into the caller's buffer, and p still points to
    // it.
    EXPECT_EQ(host->ImageBufGet(990, &p, 16), 10u);  // short at the end
    EXPECT_EQ(p, buf);
    EXPECT_EQ(buf[0], 990 % 256);
    EXPECT_EQ(host->ImageBufGet(1000, &p, 1), 0u);
}

TEST_F(SimHostTest, MisComparePolicyAndSystemEvent)
{
    // Two mis-compares return 1 to go on; the third returns 0 to end, yet is recorded like the
    // others.
    host->SetMisComparePolicy(sim::MisComparePolicy::EndAfter, 2);
    EXPECT_EQ(host->MisCompare(AlgorithmTypes::PROGRAM, 1, 0x1000, 0), 1);
    EXPECT_EQ(host->MisCompare(AlgorithmTypes::PROGRAM, 2, 0x1000, 0), 1);
    EXPECT_EQ(host->MisCompare(AlgorithmTypes::VERIFY, 4, 0x2001, 5), 0);
    ASSERT_EQ(host->MisCompares().size(), 3u);
    EXPECT_EQ(host->MisCompares()[2].address, 0x2001u);
    host->SetMisComparePolicy(sim::MisComparePolicy::End);
    EXPECT_EQ(host->MisCompare(AlgorithmTypes::READ, 8, 0, 1), 0);

    EXPECT_EQ(SysEvtChk(), 0);
    // The next two checks still return 0 and the third reports the event.
    host->TripSysEvtAfter(2);
    EXPECT_EQ(SysEvtChk(), 0);
    EXPECT_EQ(SysEvtChk(), 0);
    EXPECT_NE(SysEvtChk(), 0);
}

TEST_F(SimHostTest, SuppliesSocketsAndBlockEnables)
{
    // A last argument of 0 holds the level back; the later call with 1 applies all three supplies
    // together.
    host->Supply1Set(330, 0);
    host->Supply3Set(310, 0);
    EXPECT_EQ(host->SupplyLevel(1), 0);  // deferred
    host->Supply2Set(800, 1);
    EXPECT_EQ(host->SupplyLevel(1), 330);
    EXPECT_EQ(host->SupplyLevel(2), 800);
    EXPECT_EQ(host->SupplyLevel(3), 310);

    host->SocketStateSet(4, 2);
    EXPECT_EQ(host->SocketStateGet(2), 0);
    EXPECT_EQ(host->SocketStateGet(1), 1);

    // Reads see the change before any commit, and only for index 1; index 0 keeps block 7 enabled.
    host->BlockEnableSet(1, 7, 0);
    EXPECT_EQ(host->BlockEnableGet(1, 7), 0);  // at once
    EXPECT_EQ(host->BlockEnableGet(0, 7), 1);
    host->BlockEnableCommit();
    EXPECT_EQ(host->BlockEnableCommits(), 1);
    EXPECT_EQ(host->Trace().back(), "BlockEnableCommit()");
}

TEST_F(SimHostTest, ErrorsEndTheOperationWithTheirDetails)
{
    auto r = host->RunOperation([] {
        ExcErrorMsg(553, 120, "..\\BBMgr_Skip.cpp", "Missing parameter: X");
        return 0;
    });
    // Must stop here on failure, since r.error is dereferenced next.
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->line, 120);
    EXPECT_EQ(r.error->file, "..\\BBMgr_Skip.cpp");
    EXPECT_EQ(r.error->text, "Missing parameter: X");
    EXPECT_EQ(host->Errors().size(), 1u);
    // The earlier error doesn't carry over, and the callable's return value becomes the result.
    r = host->RunOperation([] { return 6; });
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(r.result, 6);
}

TEST_F(SimHostTest, MassStorageStream)
{
    std::uint64_t count = 0, pos = 0, extra = 9;
    host->SetStreamPosition(4096);
    EXPECT_EQ(host->MassStorageCtrl(MS_QUERY, &count, &pos, &extra), 1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(pos, 4096u);
    // The query wrote 4096 here; for a seek the same argument is the input position.
    pos = 0;
    EXPECT_EQ(host->MassStorageCtrl(MS_SEEK, &count, &pos, &extra), 1);
    EXPECT_EQ(host->StreamPosition(), 0u);
    pos = 512;
    host->MassStorageCtrl(MS_REPORT_POSITION, &count, &pos, &extra);
    EXPECT_EQ(host->ReportedPositions(), std::vector<std::uint64_t>{512});
    host->FailSeeks(true);
    EXPECT_EQ(host->MassStorageCtrl(MS_SEEK, &count, &pos, &extra), 0);
}

}  // namespace
