/*
 * Holds the process-wide directory settings and the interactive flag. One mutex guards both path
 * strings, while the flag is an atomic of its own. An empty string means not set, and the getters
 * then work out the default anew on each call, so a change of the current directory shows at once.
 */
#include "host/gen/gen_path.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

std::mutex s_path_mutex;
std::string s_db_dir;       // empty: the temporary directory
std::string s_project_dir;  // empty: the current directory
std::atomic<bool> s_is_qt{false};

std::string l_temporary_directory()
{
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : dir.string();
}

}  // namespace

std::string gen_get_db_dir_path_string()
{
    {
        // The inner scope releases the lock before the file system is asked for the default.
        std::lock_guard<std::mutex> lock(s_path_mutex);
        if (!s_db_dir.empty()) return s_db_dir;
    }
    return l_temporary_directory();
}

bool gen_get_is_qt() { return s_is_qt.load(); }

void gen_set_db_dir_path_string(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_path_mutex);
    s_db_dir = path;
}

void gen_set_is_qt(bool on) { s_is_qt.store(on); }

std::string gen_get_project_dir_path()
{
    {
        std::lock_guard<std::mutex> lock(s_path_mutex);
        if (!s_project_dir.empty()) return s_project_dir;
    }
    std::error_code error;
    std::string dir = std::filesystem::current_path(error).string();
    // current_path gives an empty path on error; the "." also keeps back() below from reading an
    // empty string.
    if (error) dir = ".";
    return dir.back() == '/' ? dir : dir + "/";
}

void gen_set_project_dir_path(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_path_mutex);
    // Empty is tested first, both to protect back() and because it must stay empty to restore the
    // default; "/p" is stored as "/p/".
    s_project_dir = path.empty() || path.back() == '/' ? path : path + "/";
}
