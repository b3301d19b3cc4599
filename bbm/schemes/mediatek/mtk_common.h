// Helpers shared by the MediaTek schemes: host-memory arrays that return
// themselves to the host, and checked reads of the job's image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FlashProgAPI.h"

namespace mtk {

// An array in host memory (FlashProgAPI::MemAlloc), freed by Free or the
// destructor.
template <class T>
class HostArray {
public:
    HostArray() = default;
    HostArray(const HostArray&) = delete;
    HostArray& operator=(const HostArray&) = delete;
    ~HostArray() { Free(); }

    // Allocates n elements with every byte set to fill; false when the
    // host has no memory left, or when n elements are more bytes than the
    // host's allocator counts (32 bits): such a size is refused, never cut
    // to a smaller block.
    bool Alloc(FlashProgAPI* api, std::size_t n, std::uint8_t fill)
    {
        Free();
        m_api = api;
        if (n > 0xFFFFFFFFu / sizeof(T))
            return false;
        m_p = static_cast<T*>(api->MemAlloc(static_cast<std::uint32_t>(n * sizeof(T))));
        if (!m_p)
            return false;
        m_n = n;
        Fill(fill);
        return true;
    }
    void Fill(std::uint8_t fill)
    {
        if (m_p)
            std::memset(static_cast<void*>(m_p), fill, m_n * sizeof(T));
    }
    void Free()
    {
        if (m_p && m_api)
            m_api->MemFree(m_p);
        m_p = nullptr;
        m_n = 0;
    }
    T* get() const { return m_p; }
    std::size_t size() const { return m_n; }
    T& operator[](std::size_t i) const { return m_p[i]; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    FlashProgAPI* m_api = nullptr;
    T* m_p = nullptr;
    std::size_t m_n = 0;
};

}  // namespace mtk
