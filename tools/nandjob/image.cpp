#include "nandjob/image.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace nandjob {

std::uint8_t CounterByte(std::uint32_t block, std::uint32_t page, std::uint32_t i)
{
    if (i < 4)
        return std::uint8_t(block >> (24 - 8 * i));
    if (i < 8)
        return std::uint8_t(page >> (24 - 8 * (i - 4)));
    return std::uint8_t(i + block * 7 + page * 13);
}

std::vector<std::uint8_t> BuildImage(const JobSpec& job)
{
    const DeviceSpec& d = job.device;
    const ImageSpec& im = job.image;
    const std::uint64_t block_bytes = d.block_bytes();
    std::vector<std::uint8_t> image;

    if (!im.file.empty()) {
        std::ifstream in(im.file, std::ios::binary);
        if (!in)
            throw JobError(job.path.string() + ": image.file: expected a readable file (" + im.file.string() +
                           " is not)");
        in.seekg(0, std::ios::end);
        const std::uint64_t file_size = std::uint64_t(in.tellg());
        const std::uint64_t size = im.size ? std::min(im.size, file_size) : file_size;
        if (size > d.size())
            throw JobError(job.path.string() + ": image.file: expected at most the device's size with spare areas, " +
                           std::to_string(d.size()) + " bytes (" + im.file.string() + " has " +
                           std::to_string(file_size) + ")");
        in.seekg(0);
        image.resize(size);
        in.read(reinterpret_cast<char*>(image.data()), std::streamsize(size));
    } else {
        const std::uint64_t size = im.size ? im.size : d.main_size();
        image.assign(size, 0xFF);
        std::mt19937_64 rng(im.seed);
        const std::uint32_t page_bytes = d.page_bytes();
        for (std::uint64_t off = 0; off < size; off += page_bytes) {
            const std::uint64_t page_index = off / page_bytes;
            const auto block = std::uint32_t(page_index / d.pages_per_block);
            const auto page = std::uint32_t(page_index % d.pages_per_block);
            const std::uint64_t n = std::min<std::uint64_t>(d.main_bytes, size - off);
            std::uint8_t* p = image.data() + off;
            switch (im.pattern) {
            case ImageSpec::Pattern::Counter:
                for (std::uint32_t i = 0; i < n; ++i)
                    p[i] = CounterByte(block, page, i);
                break;
            case ImageSpec::Pattern::Random:
                for (std::uint32_t i = 0; i < n; i += 8) {
                    std::uint64_t v = rng();
                    for (std::uint32_t k = 0; k < 8 && i + k < n; ++k)
                        p[i + k] = std::uint8_t(v >> (8 * k));
                }
                break;
            case ImageSpec::Pattern::Ff:
                break;
            }
        }
    }
    // The host hands the image out in whole blocks.
    const std::uint64_t padded = (image.size() + block_bytes - 1) / block_bytes * block_bytes;
    image.resize(padded, 0xFF);
    return image;
}

}  // namespace nandjob
