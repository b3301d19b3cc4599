// Scheme selection by identifier, the registry listing and the operations
// composite schemes use to build inner schemes.
#include <gtest/gtest.h>

#include <string>

#include "bbm/schemes/direct/BBMgr_None.h"
#include "bbm/schemes/partition/BBMgr_Qualcomm.h"
#include "bbm/schemes/direct/BBMgr_Skip.h"
#include "host_fixture.h"
#include "scheme_bench.h"

namespace {

class Registry : public testsupport::HostFixture {};

struct Basic {
    std::uint32_t id;
    const char* name;
    const char* file;
};

// Each name must match the log text exactly, since the test below compares the whole first line.
const Basic kBasic[] = {
    {0, "None", "..\\BBMgr_None"},
    {1, "Skip Bad Blocks", "..\\BBMgr_Skip"},
    {6, "Qualcomm MSM6100 style", "..\\BBMgr_Qualcomm"},
    {181, "Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage"},
    {278, "Skip With 3 ByteECC", "..\\BBMgr_Skip_With_3ByteECC"},
    {299, "Skip Bad Blocks with ECC", "..\\BBMgr_SkipWithECC"},
};

TEST_F(Registry, BuildsEachBasicSchemeByItsIdentifier)
{
    for (const Basic& b : kBasic) {
        SCOPED_TRACE(b.name);
        // Without this, front() would return the line logged for the previous scheme.
        host->ClearLogs();
        testsupport::SchemeBench bench(*host);
        ASSERT_FALSE(bench.Init(b.id).failed());
        ASSERT_FALSE(host->EventLog().empty());
        EXPECT_EQ(host->EventLog().front(), std::string("Bad blocking scheme = ") + b.name);
        BadBlockMgr* s = bench.Scheme();
        switch (b.id) {
        case 0:
            EXPECT_NE(dynamic_cast<BBMgr_None*>(s), nullptr);
            break;
        case 6:
            EXPECT_NE(dynamic_cast<BBMgr_Qualcomm*>(s), nullptr);
            break;
        default:
            // The aliases build the skip scheme itself.
            EXPECT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
            // BBMgr_Qualcomm derives from BBMgr_Skip, as the destructor chain in the last test
            // shows, so the cast above would accept a Qualcomm object too. This check rules that
            // out.
            EXPECT_EQ(dynamic_cast<BBMgr_Qualcomm*>(s), nullptr);
        }
        EXPECT_EQ(LM_Phapi::ObjectCount(), 1u);
        bench.Destroy();
        // The count has to return to zero each round, or the check for exactly one object would
        // fail on the next scheme.
        EXPECT_EQ(LM_Phapi::ObjectCount(), 0u);
    }
}

TEST_F(Registry, UnknownOrMissingIdentifierStopsTheJob)
{
    struct Case {
        bool set;
        std::uint32_t value;
        const char* setting;  // null: the default setting name
        const char* text;
    } cases[] = {
        {true, 2, nullptr, "Unsupported Bad block handling type ID=0x 2"},
        {true, 0x1D, nullptr, "Unsupported Bad block handling type ID=0x1D"},
        {true, 0x7FF, "My scheme", "Unsupported My scheme ID=0x7FF"},
        {false, 0, nullptr, "Missing parameter: Bad block handling type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The host outlives each case, so the 0x1D stored by the second case would otherwise still
        // answer the lookup in the last one, which expects a missing parameter.
        host->RemoveSetting("Bad block handling type");
        if (c.set)
            host->SetValue(c.setting ? c.setting : "Bad block handling type", c.value);
        testsupport::SchemeBench bench(*host);
        auto params = bench.Params();
        // RunOperation hands the stop back as a result with an error; the return 0 is reached only
        // if Construct comes back normally.
        auto r = host->RunOperation([&] {
            BadBlockMgr::Construct(&params, c.setting);
            return 0;
        });
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, c.text);
        EXPECT_EQ(r.error->file, "..\\BadBlockMgr");
        EXPECT_EQ(LM_Phapi::ObjectCount(), 0u);
    }
}

TEST_F(Registry, ListingHasOneFormattedLinePerScheme)
{
    platform::DebugConsoleClear();
    const int n = BadBlockMgr::GetAllBBSchemes();
    const std::string text = platform::DebugConsoleText();
    // A lower bound, so registering more schemes does not break the test; the line count below
    // pins the exact number.
    EXPECT_GE(n, 6);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
    EXPECT_NE(text.find("    None                          \tID=0x 0  FileName=..\\BBMgr_None       \n"),
              std::string::npos);
    // Names are padded to 30 columns and files to 20. 299 prints as 0x12B, and this file name
    // fills its column with no padding.
    EXPECT_NE(text.find("    Skip Bad Blocks with ECC      \tID=0x12B  FileName=..\\BBMgr_SkipWithECC\n"),
              std::string::npos);
    EXPECT_NE(text.find("    Qualcomm MSM6100 style        \tID=0x 6  FileName=..\\BBMgr_Qualcomm   \n"),
              std::string::npos);
    // Every registered scheme gets its line, and only those lines follow.
    std::size_t lines = 0;
    for (char ch : text)
        lines += ch == '\n';
    // The extra one is the heading, so 6 schemes give 7 newlines.
    EXPECT_EQ(lines, static_cast<std::size_t>(n) + 1);
}

TEST_F(Registry, CompositeSchemesFindNameAndBuildInnerSchemes)
{
    testsupport::SchemeBench bench(*host);
    auto params = bench.Params();

    // A non-null start value shows that the failed lookup itself clears the pointer.
    BBQueryFunc q = reinterpret_cast<BBQueryFunc>(1);
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(2, &q));
    EXPECT_EQ(q, nullptr);

    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(6, &q));
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ(name, "Qualcomm MSM6100 style");

    BadBlockMgr* inner = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &params, &inner));
    ASSERT_NE(dynamic_cast<BBMgr_Qualcomm*>(inner), nullptr);
    EXPECT_EQ(inner->m_dev_blocks, 1024u);
    EXPECT_EQ(LM_Phapi::ObjectCount(), 1u);

    // Destruction runs the class chain and returns the block.
    platform::DebugConsoleClear();
    inner->DeleteObj();
    // The exact match also fixes the order, from the most derived class down to the base.
    EXPECT_EQ(platform::DebugConsoleText(), "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(LM_Phapi::ObjectCount(), 0u);

    // A query that answers nothing.
    BBQueryFunc silent = [](BadBlockMgr::BB_SUPPORT_QUERY_E, void**) { return false; };
    name = "x";
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(silent, &name));
    EXPECT_EQ(name, nullptr);
    // A marker address that is only compared, never dereferenced.
    inner = reinterpret_cast<BadBlockMgr*>(8);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(silent, &params, &inner));
    // Unlike the name query, a failed construction leaves the output untouched, so callers must
    // test the return value and not the pointer.
    EXPECT_EQ(inner, reinterpret_cast<BadBlockMgr*>(8));
}

}  // namespace
