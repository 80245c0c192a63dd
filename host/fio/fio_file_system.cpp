#include "host/fio/fio_file_system.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

int FIO_FILE_SYSTEM::mkdir(const std::string& path)
{
    if (path.empty()) return ENOENT;
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}
