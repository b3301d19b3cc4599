// The registry holds 256 schemes; a further registration is refused.
#include <gtest/gtest.h>

#include <string>

#include "bbm/BadBlockMgr.h"
#include "host_fixture.h"

namespace {

bool Dummy(BadBlockMgr::BB_SUPPORT_QUERY_E, void**)
{
    return false;
}

class RegistryFull : public testsupport::HostFixture {};

TEST_F(RegistryFull, RefusesThe257thRegistration)
{
    int last = 0;
    int r = 0;
    while ((r = BadBlockMgr::AddBBScheme(&Dummy)) > 0)
        last = r;
    EXPECT_EQ(last, 256);
    EXPECT_EQ(r, -1);
    EXPECT_NE(platform::DebugConsoleText().find("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n"),
              std::string::npos);
    EXPECT_EQ(BadBlockMgr::AddBBScheme(&Dummy), -1);

    // Entries that answer no query are listed as errors, and the real
    // schemes are still found.
    platform::DebugConsoleClear();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), 256);
    const std::string text = platform::DebugConsoleText();
    EXPECT_NE(text.find("Error querying BadBlocking Scheme\n"), std::string::npos);
    EXPECT_NE(text.find("ID=0x 1  FileName=..\\BBMgr_Skip"), std::string::npos);
    BBQueryFunc q = nullptr;
    EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(1, &q));
}

}  // namespace
