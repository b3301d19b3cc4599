// The example jobs of the schemes whose own block-0 or table pages carry
// 0x00 at the factory-mark position: each runs as shipped and passes on
// four sockets with factory bad blocks, and the setting it carries is the
// one that job needs (without it the image check refuses the scheme's page).
#include "nandjob/job_file.h"
#include "nandjob/report.h"
#include "nandjob/runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace nandjob;

namespace {

struct Example {
    const char* file;
    std::uint32_t scheme;
    const char* refused;  // the image check's line without the setting
};

void PrintTo(const Example& e, std::ostream* os)
{
    *os << e.file;
}

class SchemeExample : public ::testing::TestWithParam<Example> {};

TEST_P(SchemeExample, PassesAsShipped)
{
    const JobSpec job = LoadJob(std::string(EXAMPLES_DIR) + "/" + GetParam().file);
    ASSERT_TRUE(std::any_of(job.settings.begin(), job.settings.end(), [&](const SettingSpec& s) {
        return s.name == "Bad block handling type" && std::get<std::uint32_t>(s.value) == GetParam().scheme;
    }));
    Runner runner(job);
    const JobReport r = runner.Run();
    for (const OperationReport& o : r.operations)
        EXPECT_TRUE(o.ok && o.error.empty()) << o.name << ": " << o.error << "\n" << FormatText(r);
    for (const SocketReport& s : r.sockets)
        EXPECT_EQ(s.result, SocketReport::Result::Pass) << "socket " << s.socket << "\n" << FormatText(r);
    EXPECT_TRUE(runner.alloc().clean());
}

TEST_P(SchemeExample, WithoutTheSettingTheImageCheckRefusesTheSchemesPage)
{
    JobSpec job = LoadJob(std::string(EXAMPLES_DIR) + "/" + GetParam().file);
    job.settings.erase(std::remove_if(job.settings.begin(), job.settings.end(),
                                      [](const SettingSpec& s) { return s.name == "Check BB Marker In DataFile"; }),
                       job.settings.end());
    const JobReport r = RunJob(job);
    EXPECT_TRUE(std::any_of(r.event_log.begin(), r.event_log.end(), [&](const std::string& l) {
        return l.find(GetParam().refused) != std::string::npos;
    })) << FormatText(r);
    EXPECT_EQ(r.ExitCode(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, SchemeExample,
    ::testing::Values(Example{"lexmark-rba.toml", 222, "Datafile has invalid bad block mark: blk=0, page=0"},
                      Example{"rba-lge14.toml", 277, "Datafile has invalid bad block mark: blk=0, page=0"},
                      Example{"bbm-zimg.toml", 75, "Datafile has invalid bad block mark: blk=1023, page=0"},
                      Example{"skip-ecc-bl.toml", 261, "Datafile has invalid bad block mark: blk=0, page=0"}),
    [](const auto& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

}  // namespace
