// Base behaviour every scheme inherits: set-up, the bad-block lists and
// their checks, the event-log report, the default page supply and the
// shared helpers.  Driven through the skip scheme, which keeps all of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/schemes/direct/BBMgr_Skip.h"
#include "host_fixture.h"
#include "scheme_bench.h"
#include "event_log.h"

using testsupport::LoggedLine;

namespace {

using testsupport::SchemeBench;
using testsupport::SchemeGeometry;

class Base : public testsupport::HostFixture {
protected:
    // A skip scheme, initialized, with all four DUTs active.
    BadBlockMgr* Ready(SchemeBench& bench)
    {
        bench.SetActiveDuts(0xF);
        EXPECT_FALSE(bench.Init(1).failed());
        host->ClearLogs();
        return bench.Scheme();
    }

    // Runs f as a host operation and answers the error it raised.
    template <class F>
    sim::HostException Fails(F f)
    {
        auto r = host->RunOperation([&] {
            f();
            return 0;
        });
        EXPECT_TRUE(r.failed());
        return r.error.value_or(sim::HostException{});
    }
};

TEST_F(Base, RequiredGoodAreaMustFitTheDevice)
{
    host->SetValue("Required good block area: Start block", 1000);
    host->SetValue("Required good block area: Number of blocks", 24);
    {
        SchemeBench bench(*host);
        EXPECT_FALSE(bench.Init(1).failed());
        EXPECT_EQ(bench.Scheme()->m_needed_good_blk_start, 1000u);
        EXPECT_EQ(bench.Scheme()->m_prog_spare, 1u);
    }
    const std::uint32_t too_far[][2] = {{1000, 25}, {0xFFFFFFF0u, 0x20}};
    for (auto& c : too_far) {
        host->SetValue("Required good block area: Start block", c[0]);
        host->SetValue("Required good block area: Number of blocks", c[1]);
        SchemeBench bench(*host);
        auto r = bench.Init(1);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, "NeededGoodBlock area exceeds device size.");
        EXPECT_EQ(r.error->file, "..\\BadBlockMgr");
    }
}

TEST_F(Base, SpareAreaSettingIsNamedInTheEventLog)
{
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "unused"},           {1, "enabled"},   {2, "ecc"},          {3, "ecc linux"},
        {4, "update ecc field"}, {5, "ecc imx31"}, {6, "unkonw option"}};
    for (auto& c : cases) {
        host->SetValue("Spare area", c.first);
        host->ClearLogs();
        SchemeBench bench(*host);
        ASSERT_FALSE(bench.Init(1).failed());
        EXPECT_TRUE(LoggedLine(host->EventLog(), std::string("Spare Area settings = ") + c.second)) << c.second;
        EXPECT_EQ(bench.Scheme()->m_prog_spare, 1u);
    }
}

TEST_F(Base, ListOperationsNeedInitialize)
{
    SchemeBench bench(*host);
    auto params = bench.Params();
    BadBlockMgr* s = nullptr;
    ASSERT_FALSE(host->RunOperation([&] {
                         s = BadBlockMgr::ConstructIn<BBMgr_Skip>(&params);
                         return 0;
                     })
                     .failed());
    EXPECT_EQ(Fails([&] { s->ReportBadBlock(1, 5); }).text, "not intialized");
    EXPECT_EQ(Fails([&] { s->NewDevicesNotify(); }).code, 32u);
    s->DeleteObj();
}

TEST_F(Base, SocketChecksReportFailingSocketsToTheHost)
{
    struct Case {
        const char* what;
        std::uint32_t bad_max;
        int dut;
        std::vector<std::uint32_t> bad;
        const char* line;
        std::uint32_t listed_after;
    } cases[] = {
        {"too many", 3, 1, {10, 11, 12, 13}, "To many bad blocks on Skt3, need:5 blocks", 3},
        {"block 0 before area", 20, 0, {0, 501}, "Block 0 is bad on Skt4", 2},
        {"required area", 20, 3, {5, 500}, "Bad block in Required good block area on Skt1", 2},
        {"area end is outside", 20, 2, {510}, nullptr, 1},
        {"at the limit", 3, 2, {10, 11, 12}, nullptr, 3},
    };
    host->SetValue("Required good block area: Start block", 500);
    host->SetValue("Required good block area: Number of blocks", 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeGeometry g;
        g.blk_bad_max = c.bad_max;
        SchemeBench bench(*host, g);
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(1).failed());
        for (auto b : c.bad)
            bench.SetFactoryBad(c.dut, b);
        host->ClearLogs();
        ASSERT_FALSE(bench.PowerUp().failed());
        if (c.line) {
            EXPECT_TRUE(LoggedLine(host->EventLog(), c.line));
            ASSERT_EQ(host->MisCompares().size(), 1u);
            const auto& m = host->MisCompares()[0];
            EXPECT_EQ(m.op, AlgorithmTypes::READ);
            EXPECT_EQ(m.dut_mask, 1u << c.dut);
            EXPECT_EQ(m.address, 0u);
            EXPECT_EQ(m.data, 1u);
            // Only one line per socket.
            EXPECT_EQ(host->EventLog().size(), 4u + 1u);
        } else {
            EXPECT_TRUE(host->MisCompares().empty());
        }
        EXPECT_EQ(bench.Scheme()->m_bad_blk_num[c.dut], c.listed_after);
        EXPECT_EQ(bench.Scheme()->m_bad_blk_found[c.dut], c.bad.size());
    }
}

TEST_F(Base, HostEndingTheOperationStopsThePowerUp)
{
    SchemeBench bench(*host);
    Ready(bench);
    bench.SetFactoryBad(0, 0);
    bench.SetFactoryBad(2, 0);
    host->SetMisComparePolicy(sim::MisComparePolicy::End);
    auto r = bench.PowerUp();
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "unexpected number or position of bad blocks see eventlog");
    // Both sockets are still judged and reported.
    EXPECT_EQ(host->MisCompares().size(), 2u);
}

TEST_F(Base, BadBlockReportLines)
{
    {
        SchemeBench bench(*host);
        bench.SetActiveDuts(0x7);  // DUT 4 out
        ASSERT_FALSE(bench.Init(1).failed());
        bench.SetFactoryBad(0, 17);
        bench.SetFactoryBad(0, 400);
        host->ClearLogs();
        ASSERT_FALSE(bench.PowerUp().failed());
        const std::vector<std::string> want = {"Skt4 bad blocks= < 2> 17, 400,", "Skt3 bad blocks= < 0>",
                                               "Skt2 bad blocks= < 0>", "Skt1 bad blocks= <disabled> "};
        EXPECT_EQ(host->EventLog(), want);
        EXPECT_EQ(bench.Scheme()->m_post_cnt, 1u);
    }
    {
        // A list of one entry: three found, one listed.
        SchemeGeometry g;
        g.blk_bad_max = 0;
        SchemeBench bench(*host, g);
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(1).failed());
        for (auto b : {5u, 9u, 12u})
            bench.SetFactoryBad(2, b);
        host->ClearLogs();
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_TRUE(LoggedLine(host->EventLog(), "Skt2 bad blocks= < 3> found(only  1 listed) 5,"));
    }
}

TEST_F(Base, LongReportsArePostedInPiecesCutAtCommas)
{
    SchemeBench bench(*host);
    Ready(bench);
    for (std::uint32_t b = 1000; b < 1020; ++b)
        bench.SetFactoryBad(1, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    std::string joined;
    int pieces = 0;
    for (const auto& l : host->EventLog()) {
        if (l.rfind("Skt3", 0) == 0 || (pieces > 0 && l.rfind("Skt", 0) != 0)) {
            EXPECT_LE(l.size(), 85u);
            joined += l;
            ++pieces;
        }
    }
    std::string want = "Skt3 bad blocks= <20>";
    for (std::uint32_t b = 1000; b < 1020; ++b)
        want += " " + std::to_string(b) + ",";
    EXPECT_EQ(joined, want);
    EXPECT_EQ(pieces, 2);
}

TEST_F(Base, MgrLogMsgCutsTextsWithoutCommasAtTheLimit)
{
    SchemeBench bench(*host);
    BadBlockMgr* s = Ready(bench);
    const std::string text(200, 'x');
    s->MgrLogMsg(text.c_str(), 201);
    ASSERT_EQ(host->EventLog().size(), 3u);
    EXPECT_EQ(host->EventLog()[0].size(), 85u);
    EXPECT_EQ(host->EventLog()[1].size(), 85u);
    EXPECT_EQ(host->EventLog()[2].size(), 30u);

    // Only the given length is looked at.
    host->ClearLogs();
    s->MgrLogMsg(text.c_str(), 100);
    ASSERT_EQ(host->EventLog().size(), 2u);
    EXPECT_EQ(host->EventLog()[1].size(), 15u);
}

TEST_F(Base, PageDataComesFromTheImageWindow)
{
    SchemeBench bench(*host);
    BadBlockMgr* s = Ready(bench);
    bench.SetPatternImage(8);
    // A window of blocks 2..4.
    ImagePageInfo win = host->Window(2, 3, bench.BlockBytes());
    const std::uint32_t page = bench.PageBytes();

    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    std::uint8_t* data[4] = {};
    ASSERT_FALSE(host->RunOperation([&] {
                         s->PageDataGet(3, 5, mode, data, win);
                         return 0;
                     })
                     .failed());
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(data[0], win.beg_data_p + (1 * 64 + 5) * page);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(data[i], data[0]);
    std::uint8_t* rd = nullptr;
    ASSERT_FALSE(host->RunOperation([&] {
                         s->PageDataGetRead(4, 63, rd, win);
                         return 0;
                     })
                     .failed());
    EXPECT_EQ(rd, win.end_data_p + 1 - page);

    // Pages outside the block, the scheme's blocks or the window.
    const std::pair<std::uint32_t, std::uint32_t> outside[] = {{3, 64}, {1004, 0}, {5, 0}, {1, 63}};
    for (auto& c : outside) {
        auto e = Fails([&] { s->PageDataGet(c.first, c.second, mode, data, win); });
        EXPECT_EQ(e.code, 40u) << c.first << "/" << c.second;
        EXPECT_FALSE(e.has_text);
    }
}

TEST_F(Base, SkipTranslationFromAStartBlock)
{
    SchemeBench bench(*host);
    BadBlockMgr* s = Ready(bench);
    bench.SetActiveDuts(0x7);
    s->NewDevicesNotify();
    s->ReportBadBlock(0x1, 5);
    s->ReportBadBlock(0x1, 12);
    for (std::uint32_t b : {1000u, 1001u, 1002u})
        s->ReportBadBlock(0x8, b);
    std::uint32_t phys[4];
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{5, 5}, {11, 11}, {12, 13}, {20, 21}};
    for (auto& c : cases) {
        s->BlockNumTranslate_Skip(c.first, phys, 10);
        EXPECT_EQ(phys[0], c.second) << c.first;
        EXPECT_EQ(phys[1], c.first);
    }
    // An inactive socket may translate past the device; an active one not.
    s->BlockNumTranslate_Skip(1021, phys, 0);
    EXPECT_EQ(phys[0], 1023u);
    EXPECT_EQ(phys[3], 1024u);
    bench.SetActiveDuts(0xF);
    EXPECT_EQ(Fails([&] { s->BlockNumTranslate_Skip(1021, phys, 0); }).code, 40u);
}

TEST_F(Base, SwapEndianConvertsForTheBusWidth)
{
    SchemeBench bench(*host);
    BadBlockMgr* s = Ready(bench);
    std::uint8_t b[8] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};
    s->BBMgr_SwapEndian(b, 8, nullptr, 32);
    EXPECT_EQ(std::vector<std::uint8_t>(b, b + 8),
              (std::vector<std::uint8_t>{0x44, 0x43, 0x42, 0x41, 0x48, 0x47, 0x46, 0x45}));
    std::uint8_t d[8] = {};
    s->BBMgr_SwapEndian(b, 4, d, 16);
    EXPECT_EQ(std::vector<std::uint8_t>(d, d + 4), (std::vector<std::uint8_t>{0x43, 0x44, 0x41, 0x42}));
    s->BBMgr_SwapEndian(b + 4, 4, d + 4, 0);  // device width: a copy
    EXPECT_EQ(d[4], 0x48);

    const struct {
        std::uint8_t* src;
        std::uint8_t* dst;
        std::uint32_t bytes;
        std::uint8_t width;
        const char* text;
    } bad[] = {{b, nullptr, 5, 16, "wrong parameters A\n"},
               {b, nullptr, 6, 32, "wrong parameters A\n"},
               {b, nullptr, 4, 24, "wrong parameters 2\n"},
               {nullptr, nullptr, 4, 8, "wrong parameters 1\n"},
               {nullptr, d, 4, 8, "wrong parameters 1\n"}};
    for (auto& c : bad) {
        auto e = Fails([&] { s->BBMgr_SwapEndian(c.src, c.bytes, c.dst, c.width); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
    }
}

TEST_F(Base, FlexmemcpyTurnsReadBackCellsIntoBytes)
{
    SchemeBench bench(*host);
    BadBlockMgr* s = Ready(bench);
    std::uint16_t cells[3] = {0xFF12, 0x0034, 0xAB56};
    std::uint8_t out[6] = {};
    s->BBTable_Flexmemcpy(out, reinterpret_cast<std::uint8_t*>(cells), 3, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 3), (std::vector<std::uint8_t>{0x12, 0x34, 0x56}));
    s->BBTable_Flexmemcpy(out, reinterpret_cast<std::uint8_t*>(cells), 3, 16);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6), (std::vector<std::uint8_t>{0xFF, 0x12, 0x00, 0x34, 0xAB, 0x56}));
    auto e = Fails([&] { s->BBTable_Flexmemcpy(out, reinterpret_cast<std::uint8_t*>(cells), 3, 32); });
    EXPECT_EQ(e.text, "BBTable_Flexmemcpy Error\n");
}

TEST_F(Base, MandatorySettingsAndImageSize)
{
    SchemeBench bench(*host);
    BadBlockMgr* s = Ready(bench);
    std::uint32_t v = 7;
    auto e = Fails([&] { s->SFValueGetPrivate("QMP Partition 1 Start", &v, 123, "..\\BBMgr_X"); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Missing parameter: QMP Partition 1 Start");
    EXPECT_EQ(e.line, 123);
    EXPECT_EQ(e.file, "..\\BBMgr_X");
    host->SetValue("QMP Partition 1 Start", 9);
    EXPECT_NE(s->SFValueGetPrivate("QMP Partition 1 Start", &v, 1, "f"), 0);
    EXPECT_EQ(v, 9u);

    host->SetImage(std::vector<std::uint8_t>(5000));
    std::uint32_t size = 0;
    ASSERT_FALSE(host->RunOperation([&] {
                         size = s->UserDataSizeCheck(5000);
                         return 0;
                     })
                     .failed());
    EXPECT_EQ(size, 5000u);
    e = Fails([&] { s->UserDataSizeCheck(4999); });
    EXPECT_EQ(e.code, 41u);
    EXPECT_EQ(e.text, "User data image size exceeds maximum available size (5000 bytes provided, "
                      "4999 bytes max)");
}

TEST_F(Base, BadBlockTableOfOneSocket)
{
    SchemeBench bench(*host);
    BadBlockMgr* s = Ready(bench);
    s->NewDevicesNotify();
    s->ReportBadBlock(0x6, 7);
    s->ReportBadBlock(0x2, 9);
    std::uint32_t* t = nullptr;
    EXPECT_EQ(s->GetBadBlockTable(1, &t), 2u);
    EXPECT_EQ(t[0], 7u);
    EXPECT_EQ(t[1], 9u);
    EXPECT_EQ(t[2], 0u);
    EXPECT_EQ(s->GetBadBlockTable(2, &t), 1u);
    EXPECT_EQ(t[1], 0u);  // the earlier answer is overwritten
    EXPECT_EQ(Fails([&] { s->GetBadBlockTable(4, &t); }).text, "assert failed: nDUT < MAX_SOCKET_NUM");
    EXPECT_EQ(Fails([&] { s->GetBadBlockTable(0, nullptr); }).text, "assert failed: pBBTable != NULL");
}

TEST_F(Base, OptionalOperationsDefaultToNoOpinion)
{
    SchemeBench bench(*host);
    BadBlockMgr* s = Ready(bench);
    std::uint32_t phys[4] = {};
    int page = 0, block = 0;
    std::uint16_t w[4] = {};
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_DEFAULT);
    EXPECT_FALSE(s->HasSpecialBBmark());
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(s->GetNumBlocksPreProg(), 0);
    EXPECT_EQ(s->GetPreProgBlock(0, phys), 0xFFFFFFFFu);
    EXPECT_EQ(s->FillBadBlocksWithZeros(), 0);
    EXPECT_FALSE(s->BBMDisturbBlankCheck());
    EXPECT_FALSE(s->NeedBBMStyleErase());
    EXPECT_EQ(s->ErrorBitsAllowedPerPage(0), -1);
    EXPECT_EQ(s->ErrorBitsAllowedPerSector(0), -1);
    EXPECT_EQ(s->TotallyErrorBitsAllowedInBlock(0), -1);
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 0, w), 0xFF00);
    EXPECT_EQ(s->BB_MarkQueryPage(0, 0, page, w, w), 0);
    EXPECT_EQ(s->BB_TableQueryPage(0, block, page), 0);
    EXPECT_EQ(s->GetBlocksToMarkBad(nullptr, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 2176u);
    EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 2176u);
    s->m_prog_spare = 0;
    EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 2048u);
}

}  // namespace
