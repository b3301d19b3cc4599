// mtkimages: writes the example images of the MediaTek formats that the
// example jobs in examples/ program.
//
//   mtkimages DIR
//
// writes into DIR:
//   mtk-im-file.bin  the IM file of "MTK WCT/SE2/CS5 Style V310"
//   mtk-wct.bin      the FMD 5 image of "MTK WCT/SE2/CS5 Style" and its V306
//   mtk-fdm.bin      the FMD 4 image of "MTK NAND FDM 4.5" and "MTK File Trans format"
#include "mtkimages/mtk_images.h"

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
    if (argc != 2) {
        std::fprintf(stderr, "usage: mtkimages DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = Write(dir + "/mtk-im-file.bin", mtkimages::ImFile().Build()) &&
                    Write(dir + "/mtk-wct.bin", mtkimages::WctImage().Build()) &&
                    Write(dir + "/mtk-fdm.bin", mtkimages::FdmImage().Build());
    return ok ? 0 : 1;
}
