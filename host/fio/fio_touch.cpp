/*
 * Creates or stamps a file through one descriptor: O_CREAT without O_TRUNC keeps existing
 * contents, and futimens with null times means now.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/fio/fio_file_system.h"

int FIO_FILE_SYSTEM::touch(const std::string& path)
{
    if (path.empty()) return ENOENT;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    const int rc = ::futimens(fd, nullptr) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}
