// A page of an image file as the host holds it: blocks of pages, each page
// its main and spare bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

struct PageLayout {
    std::uint32_t pages_per_block;
    std::uint32_t page_bytes;  // main and spare
};

// Page `page` of block `block` of `image`.
inline std::vector<std::uint8_t> ImagePage(const std::vector<std::uint8_t>& image, PageLayout layout,
                                           std::uint32_t block, std::uint32_t page)
{
    const auto at =
        image.begin() + std::ptrdiff_t((std::size_t(block) * layout.pages_per_block + page) * layout.page_bytes);
    return std::vector<std::uint8_t>(at, at + layout.page_bytes);
}

}  // namespace testsupport
