// The MediaTek example jobs in examples/ run as they stand, each on the
// image the example-image tool makes, and give every setting the image's
// scheme needs with the value the tests use.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "mtkimages/mtk_images.h"
#include "nandjob/runner.h"

namespace {

// One job file with the image it runs on and the settings it must carry. The image is held as a
// function, so it is built when the loop reaches the example.
struct Example {
    const char* file;
    const char* image_file;  // as the tool names it
    std::function<mtkimages::Bytes()> image;
    std::vector<mtkimages::Setting> settings;
};

std::vector<Example> Examples()
{
    // The lambdas below capture v306 and trans by value because they are called after this
    // function has returned and its locals are gone.
    mtkimages::WctImage v306;
    v306.v306 = true;
    mtkimages::FdmImage trans;
    trans.file_trans = true;
    return {
        {"mtk-im-file.toml", "mtk-im-file.bin", [] { return mtkimages::ImFile().Build(); },
         mtkimages::ImFile::Settings()},
        {"mtk-wct.toml", "mtk-wct.bin", [] { return mtkimages::WctImage().Build(); }, mtkimages::WctImage().Settings()},
        {"mtk-wct-v306.toml", "mtk-wct.bin", [v306] { return v306.Build(); }, v306.Settings()},
        {"mtk-fdm45.toml", "mtk-fdm.bin", [] { return mtkimages::FdmImage().Build(); },
         mtkimages::FdmImage().Settings()},
        {"mtk-file-trans.toml", "mtk-fdm.bin", [trans] { return trans.Build(); }, trans.Settings()},
    };
}

TEST(MtkExamples, RunOnTheToolsImages)
{
    for (const Example& e : Examples()) {
        SCOPED_TRACE(e.file);
        // The job as it stands, next to its image.
        std::ifstream in(std::string(EXAMPLES_DIR) + "/" + e.file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The process id keeps parallel test processes apart. Each round reuses the same name, so
        // it also removes the directory again.
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("mtk_examples_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const mtkimages::Bytes image = e.image();
        // The stream is a temporary that closes at the end of the statement, which completes the
        // file before the job is parsed.
        std::ofstream(dir / e.image_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        nandjob::JobSpec job = nandjob::ParseJob(text, dir / e.file);
        for (const mtkimages::Setting& want : e.settings) {
            // Without this flag a setting missing from the job would pass, since the comparison
            // below runs on a matching name.
            bool found = false;
            for (const nandjob::SettingSpec& s : job.settings)
                if (s.name == want.name) {
                    found = true;
                    EXPECT_EQ(std::get<std::uint32_t>(s.value), want.value) << want.name;
                }
            EXPECT_TRUE(found) << want.name;
        }
        nandjob::Runner runner(job);
        // The directory goes before Run, so the image must have been read by the time the Runner
        // is constructed.
        std::filesystem::remove_all(dir);
        const nandjob::JobReport r = runner.Run();
        EXPECT_EQ(r.ExitCode(), 0) << nandjob::FormatText(r);
        for (const auto& o : r.operations)
            EXPECT_TRUE(o.ok) << o.name << ": " << o.error;
    }
}

}  // namespace
