/*
 * Thin wrappers over the system calls that hand failures back as error numbers, or as a null
 * stream from fopen. write_replacement builds on write_all and leaves the rename over the target
 * to its caller.
 */
#include "host/fio/fio_file_system.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>

int FIO_FILE_SYSTEM::mkdir(const std::string& path)
{
    if (path.empty()) return ENOENT;
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

FILE* FIO_FILE_SYSTEM::fopen(const std::string& path, const char* mode)
{
    if (path.empty() || mode == nullptr) return nullptr;
    return std::fopen(path.c_str(), mode);
}

int FIO_FILE_SYSTEM::write_all(int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        // A write may take fewer bytes than asked, so the next pass resumes at data + done; after
        // EINTR the same bytes are tried again.
        if (n < 0 && errno != EINTR) return errno;
        if (n > 0) done += static_cast<size_t>(n);
    }
    return 0;
}

int FIO_FILE_SYSTEM::write_replacement(int fd, const std::string& target, const char* data, size_t size)
{
    struct stat st;
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is put back at once; a mask of 022 gives
        // 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int error = write_all(fd, data, size);
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // Closed even after a failure, but the first error is the one returned.
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}
