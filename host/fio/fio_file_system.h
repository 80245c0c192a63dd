// Host file-system operations.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct FIO_FILE_SYSTEM
{
    // Creates one directory (its parent must exist) with the usual access
    // rights. Returns 0 on success, else the system's error number (EEXIST
    // for an existing entry, ENOENT for an empty name or a missing parent).
    static int mkdir(const std::string& path);
    // Creates the file empty when it does not exist, else updates its
    // modification time (fio_touch.cpp). Returns 0 on success, else the
    // system's error number.
    static int touch(const std::string& path);
    // Writes the bytes to an open temporary file meant to replace `target`,
    // gives it the target's access rights (an existing target's, else what
    // the umask leaves of 0666), syncs and closes it. Returns 0 on success,
    // else the system's error number; `fd` is closed in every case.
    static int write_replacement(int fd, const std::string& target, const char* data, size_t size);
    // Writes all the bytes to the open file, again after an interruption.
    // Returns 0 on success, else the system's error number; `fd` stays open.
    static int write_all(int fd, const char* data, size_t size);
    // Opens the file as the C library does (mode as for std::fopen); null
    // when it cannot be opened.
    static FILE* fopen(const std::string& path, const char* mode);
};
