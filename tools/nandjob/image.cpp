#include "nandjob/image.h"

#include "mtkimages/mtk_images.h"
#include "nandjob/file.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

namespace nandjob {

std::uint8_t CounterByte(std::uint32_t block, std::uint32_t page, std::uint32_t i)
{
    if (i < 4)
        return std::uint8_t(block >> (24 - 8 * i));
    if (i < 8)
        return std::uint8_t(page >> (24 - 8 * (i - 4)));
    return std::uint8_t(i + block * 7 + page * 13);
}

namespace {

std::string Bytes(std::uint64_t n)
{
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// What kind of file a descriptor that is not a regular file refers to.
std::string KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Why an image file could not be opened; for the MediaTek example images
// (which are not shipped but written by mtkimages) how to make them.
std::string OpenError(const std::filesystem::path& file, int error)
{
    std::string text = file.string() + " is not: " + std::strerror(error);
    if (error == ENOENT)
        for (const char* name : mtkimages::kExampleFiles)
            if (file.filename() == name) {
                text += "; mtkimages writes the MediaTek example images: ./build/tools/mtkimages examples";
                break;
            }
    return text;
}

// The job's file, as many bytes of it as the job asks for, in whole units
// of the image's layout.  The file is opened once and judged by the open
// descriptor, so that what is read is what was checked; the open does not
// wait for a writer should the name be a FIFO.
std::vector<std::uint8_t> ReadFile(const JobSpec& job)
{
    const ImageSpec& im = job.image;
    const std::string where = job.path.string() + ": image.file: expected ";
    OpenFile file(im.file, O_NONBLOCK);
    if (file.error())
        throw JobError(where + "a readable file (" + OpenError(im.file, file.error()) + ")");
    const struct stat& st = file.status();
    if (!S_ISREG(st.st_mode))
        throw JobError(where + "a regular file (" + im.file.string() + " is " + KindOf(st.st_mode) + ")");
    const auto file_size = std::uint64_t(st.st_size);
    const std::uint64_t size = im.size ? std::min(im.size, file_size) : file_size;
    const std::uint64_t most = std::uint64_t(DeviceSpec::blocks) * DeviceSpec::pages_per_block * im.unit_bytes();
    if (size > most)
        throw JobError(where + "at most the device's " + Bytes(most) + " (" + im.file.string() + " has " +
                       Bytes(file_size) + ")");
    if (size == 0)
        throw JobError(where + "an image of at least one page (" + im.file.string() + " is empty)");
    if (size % im.unit_bytes() != 0) {
        std::string text = where + "a whole number of " + std::to_string(im.unit_bytes()) + "-byte " +
                           (im.spare ? "pages (main then spare area of each)" : "main areas") + "; " +
                           im.file.string() + " has " + Bytes(size);
        if (im.spare && size % DeviceSpec::main_bytes == 0)
            text += ", a whole number of " + std::to_string(DeviceSpec::main_bytes) +
                    "-byte main areas: a main-area-only image takes [image] spare = false";
        throw JobError(text);
    }
    std::vector<std::uint8_t> bytes;
    if (!file.Read(size, bytes))
        throw JobError(where + "a readable file (" + im.file.string() + " could not be read: " +
                       std::strerror(file.error()) + ")");
    if (bytes.size() < size)
        throw JobError(where + "a readable file (" + im.file.string() + " got shorter while it was read)");
    return bytes;
}

// Fills the main area of each page from the pattern, n bytes of it.
void FillPattern(const ImageSpec& im, std::uint8_t* page_data, std::uint32_t block, std::uint32_t page, std::uint32_t n,
                 std::mt19937_64& rng)
{
    switch (im.pattern) {
    case ImageSpec::Pattern::Counter:
        for (std::uint32_t i = 0; i < n; ++i)
            page_data[i] = CounterByte(block, page, i);
        break;
    case ImageSpec::Pattern::Random:
        for (std::uint32_t i = 0; i < n; i += 8) {
            const std::uint64_t v = rng();
            for (std::uint32_t k = 0; k < 8 && i + k < n; ++k)
                page_data[i + k] = std::uint8_t(v >> (8 * k));
        }
        break;
    case ImageSpec::Pattern::Ff:
        break;
    }
}

}  // namespace

std::vector<std::uint8_t> BuildImage(const JobSpec& job)
{
    const DeviceSpec& d = job.device;
    const ImageSpec& im = job.image;
    const std::uint32_t page_bytes = d.page_bytes();
    const std::uint32_t unit = im.unit_bytes();

    // The source: the file's bytes, or the pattern's length, in the image's
    // layout (whole pages, or main areas alone).
    std::vector<std::uint8_t> file;
    std::uint64_t size = 0;
    if (!im.file.empty()) {
        file = ReadFile(job);
        size = file.size();
    } else {
        size = im.size ? im.size : d.main_size();
    }
    const std::uint64_t pages = (size + unit - 1) / unit;
    std::vector<std::uint8_t> image;
    if (!im.file.empty() && im.spare)
        image = std::move(file);
    else
        image.assign(pages * page_bytes, 0xFF);
    if (!im.file.empty() && !im.spare) {
        for (std::uint64_t i = 0; i < pages; ++i)
            std::copy_n(file.begin() + std::ptrdiff_t(i * unit), unit, image.begin() + std::ptrdiff_t(i * page_bytes));
    } else if (im.file.empty()) {
        std::mt19937_64 rng(im.seed);
        for (std::uint64_t i = 0; i < pages; ++i) {
            const auto n = std::uint32_t(std::min<std::uint64_t>(d.main_bytes, size - i * unit));
            FillPattern(im, image.data() + i * page_bytes, std::uint32_t(i / d.pages_per_block),
                        std::uint32_t(i % d.pages_per_block), n, rng);
        }
    }
    // The host hands the image out in whole blocks.
    const std::uint64_t block_bytes = d.block_bytes();
    image.resize((image.size() + block_bytes - 1) / block_bytes * block_bytes, 0xFF);
    return image;
}

}  // namespace nandjob
