/*
 * Keeps one process-wide list of temporary paths, oldest first, so that whatever is left over can
 * be deleted in one call. A path enters it through fio_make_temporary or fio_register_temporary
 * and leaves it when renamed, dropped, unregistered or swept. A recursive mutex guards the list,
 * and making, renaming or unlinking a file happens under the same hold as the change to the list,
 * so a sweep on another thread cannot fall between the two.
 */
#include "host/fio/fio_temporaries.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

// Never destroyed: exit handlers remove what is left after static
// destruction has begun.
std::vector<std::string>& l_paths()
{
    static auto* paths = new std::vector<std::string>();
    return *paths;
}

void l_forget(const std::string& path)
{
    std::vector<std::string>& paths = l_paths();
    // Searches from the newest entry and removes one match, so a path registered twice stays
    // listed once; an unknown path changes nothing.
    for (size_t i = paths.size(); i-- > 0;)
        if (paths[i] == path) {
            paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

}  // namespace

std::recursive_mutex& fio_temporaries_mutex()
{
    // Recursive, so a caller holding it over several renames can still call the functions below,
    // which lock it again.
    static auto* mutex = new std::recursive_mutex();
    return *mutex;
}

int fio_make_temporary(const std::string& target, std::string& name)
{
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // "out/a.txt" gives "out/.a.txt.tmp.XXXXXX" and a bare "a.txt" gives "./.a.txt.tmp.XXXXXX".
    // Staying in the target's directory matters because rename does not work across file systems.
    std::string pattern = (slash == 0 ? std::string() : dir) + "/." + base + ".tmp.XXXXXX";
    std::lock_guard<std::recursive_mutex> hold(fio_temporaries_mutex());
    // Room first: once made, the file is on the list.
    l_paths().reserve(l_paths().size() + 1);
    // mkstemp replaces the X's in place, so afterwards pattern holds the real name.
    const int fd = ::mkstemp(&pattern[0]);
    if (fd >= 0) {
        name = pattern;
        l_paths().push_back(pattern);
    }
    return fd;
}

void fio_register_temporary(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> hold(fio_temporaries_mutex());
    l_paths().push_back(path);
}

void fio_unregister_temporary(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> hold(fio_temporaries_mutex());
    l_forget(path);
}

void fio_drop_temporary(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> hold(fio_temporaries_mutex());
    ::unlink(path.c_str());
    l_forget(path);
}

int fio_rename_temporary(const std::string& temporary, const std::string& target)
{
    std::lock_guard<std::recursive_mutex> hold(fio_temporaries_mutex());
    // Returns before l_forget, so a later drop or sweep still finds the file.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) return errno;
    l_forget(temporary);
    return 0;
}

void fio_remove_temporaries()
{
    std::lock_guard<std::recursive_mutex> hold(fio_temporaries_mutex());
    std::vector<std::string>& paths = l_paths();
    for (size_t i = paths.size(); i-- > 0;) {
        // A directory that takes a new file while it is removed is tried
        // again; once gone, nothing can be made in it.
        std::error_code ec;
        for (int tries = 0; tries < 100; ++tries) {
            std::filesystem::remove_all(paths[i], ec);
            if (!ec) break;
        }
    }
    // The list ends empty even if a path could not be removed in its 100 tries.
    paths.clear();
}

std::vector<std::string> fio_registered_temporaries()
{
    std::lock_guard<std::recursive_mutex> hold(fio_temporaries_mutex());
    return l_paths();
}
