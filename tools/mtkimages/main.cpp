// mtkimages: writes the example images of the MediaTek formats that the
// example jobs in examples/ program.
//
//   mtkimages DIR
//
// writes into DIR:
//   mtk-im-file.bin  the IM file of "MTK WCT/SE2/CS5 Style V310"
//   mtk-wct.bin      the FMD 5 image of "MTK WCT/SE2/CS5 Style" and its V306
//   mtk-fdm.bin      the FMD 4 image of "MTK NAND FDM 4.5" and "MTK File Trans format"
//
// Exit codes: 0 every image written, 1 an image could not be written, 2 the
// command line is wrong.
#include "mtkimages/mtk_images.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool Write(const std::string& path, const mtkimages::Bytes& image)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    if (!out) {
        std::fprintf(stderr, "mtkimages: %s: cannot be written\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Writes the example images of the MediaTek formats that the example jobs in examples/ program",
                 "mtkimages"};
    std::string dir;
    app.add_option("dir", dir,
                   std::string("directory to write ") + mtkimages::kExampleFiles[0] + ", " +
                       mtkimages::kExampleFiles[1] + " and " + mtkimages::kExampleFiles[2] +
                       " into (examples, for the example jobs)")
        ->type_name("DIR")
        ->required();
    app.footer("Exit codes: 0 every image written, 1 an image could not be written, 2 the command line is wrong.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "%s (mtkimages --help lists the options)\n", e.what());
        return 2;
    }
    const bool ok = Write(dir + "/" + mtkimages::kExampleFiles[0], mtkimages::ImFile().Build()) &&
                    Write(dir + "/" + mtkimages::kExampleFiles[1], mtkimages::WctImage().Build()) &&
                    Write(dir + "/" + mtkimages::kExampleFiles[2], mtkimages::FdmImage().Build());
    return ok ? 0 : 1;
}
