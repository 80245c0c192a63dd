#include "host/design/design_file_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/design/design.h"

void DESIGN_FILE_TEXT::release()
{
    if (m_map != nullptr) ::munmap(m_map, m_size);
    m_map = nullptr;
    m_data = "";
    m_size = 0;
    std::string().swap(m_read);
}

void DESIGN_FILE_TEXT::load(const std::string& path)
{
    release();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw DESIGN_INPUT_ERROR(path + ": cannot open");
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
            m_map = map;
            m_size = static_cast<size_t>(st.st_size);
            m_data = static_cast<const char*>(map);
            ::close(fd);
            return;
        }
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            throw DESIGN_INPUT_ERROR(path + ": cannot read");
        }
        if (got == 0) break;
        m_read.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    m_data = m_read.data();
    m_size = m_read.size();
}
