/*
 * Loads a design file's text either as a private read-only mapping or, when mapping is not
 * possible, into an owned string. Either way m_data and m_size describe the text, and a non-null
 * m_map tells which storage is behind them. Loading starts by releasing the previous text, so
 * views into it must not outlive the next load. Parts of a mapped text can be given back to the
 * system once they have been used.
 */
#include "host/design/design_file_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/design/design.h"

void DESIGN_FILE_TEXT::release()
{
    // Only a mapping is unmapped; otherwise m_data points into m_read or at a literal.
    if (m_map != nullptr) ::munmap(m_map, m_size);
    m_map = nullptr;
    m_data = "";
    m_size = 0;
    // Swapping with a temporary frees the buffer, where clear() could keep its capacity.
    std::string().swap(m_read);
}

void DESIGN_FILE_TEXT::drop(std::string_view part) const
{
    if (m_map == nullptr || part.empty()) return;
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The start rounds up and the end rounds down, so pages shared with neighbouring text stay.
    // With 4096-byte pages, a part at address 4100 of 10000 bytes drops just 8192 to 12288.
    const uintptr_t b = (reinterpret_cast<uintptr_t>(part.data()) + page - 1) & ~(page - 1);
    const uintptr_t e = (reinterpret_cast<uintptr_t>(part.data()) + part.size()) & ~(page - 1);
    // Dropped pages of a file mapping are read from the file again if touched later.
    if (e > b) ::madvise(reinterpret_cast<void*>(b), e - b, MADV_DONTNEED);
}

namespace {

// "PATH:LINE: problem", the line the one after the text before.
[[noreturn]] void l_fail(const std::string& path, std::string_view before, const std::string& problem)
{
    const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    throw DESIGN_INPUT_ERROR(path + ":" + std::to_string(line) + ": " + problem);
}

}  // namespace

void DESIGN_FILE_TEXT::load(const std::string& path, size_t max_line)
{
    release();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw DESIGN_INPUT_ERROR(path + ": cannot open");
    struct stat st;
    // Pipes and files that report size 0 go to the read loop, since an empty mapping is an error.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // A text that starts with a NUL byte (a sparse file's) is not mapped.
        char head[1 << 12];
        // pread leaves the file offset at 0, so the read loop still sees the whole text if mapping
        // fails.
        const ssize_t got = ::pread(fd, head, sizeof head, 0);
        if (const void* nul = got > 0 ? std::memchr(head, 0, static_cast<size_t>(got)) : nullptr) {
            ::close(fd);
            l_fail(path, std::string_view(head, static_cast<size_t>(static_cast<const char*>(nul) - head)),
                   "NUL byte in the text");
        }
        void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
            m_map = map;
            m_size = static_cast<size_t>(st.st_size);
            m_data = static_cast<const char*>(map);
            ::close(fd);
            // The mapping stays valid after its descriptor is closed.
            return;
        }
    }
    char buffer[1 << 16];
    size_t line_start = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            throw DESIGN_INPUT_ERROR(path + ": cannot read");
        }
        if (got == 0) break;
        const size_t before = m_read.size();
        m_read.append(buffer, static_cast<size_t>(got));
        const void* nul = std::memchr(buffer, 0, static_cast<size_t>(got));
        if (nul != nullptr) {
            ::close(fd);
            const size_t at = before + static_cast<size_t>(static_cast<const char*>(nul) - buffer);
            l_fail(path, std::string_view(m_read).substr(0, at), "NUL byte in the text");
        }
        if (const void* eol = ::memrchr(buffer, '\n', static_cast<size_t>(got)))
            line_start = before + static_cast<size_t>(static_cast<const char*>(eol) - buffer) + 1;
        // Measures the unfinished line at the end of the text so far, which stops a line without
        // end from filling memory; 0 means no limit.
        if (max_line != 0 && m_read.size() - line_start > max_line) {
            ::close(fd);
            l_fail(path, std::string_view(m_read).substr(0, line_start),
                   "line longer than " + std::to_string(max_line) + " bytes");
        }
    }
    ::close(fd);
    // Set only now because appending may move the string's buffer.
    m_data = m_read.data();
    m_size = m_read.size();
}
