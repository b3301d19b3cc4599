// A file of the job (the job file, the image) opened once and judged by
// the open descriptor, so that what is read is what was checked.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace nandjob {

class OpenFile {
public:
    // Opens `path` for reading, with `flags` besides O_RDONLY | O_CLOEXEC.
    explicit OpenFile(const std::filesystem::path& path, int flags = 0)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags))
    {
        if (m_fd < 0 || ::fstat(m_fd, &m_stat) != 0)
            m_error = errno;
    }
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // The errno of a failed open or fstat; 0: the file is open.
    int error() const { return m_error; }
    // What fstat says of the open file.
    const struct stat& status() const { return m_stat; }

    // Reads up to `most` bytes from where the last read ended, to the
    // file's end; false with the errno in error() on a read error.
    bool Read(std::uint64_t most, std::vector<std::uint8_t>& out)
    {
        out.resize(std::size_t(most));
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(m_fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                m_error = errno;
                return false;
            }
            if (n == 0)
                break;
            got += std::size_t(n);
        }
        out.resize(got);
        return true;
    }

private:
    int m_fd;
    int m_error = 0;
    struct stat m_stat {};
};

}  // namespace nandjob
