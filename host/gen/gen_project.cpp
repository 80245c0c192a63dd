#include "host/gen/gen_project.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

std::mutex s_mutex;
std::string s_output_dir;  // empty: the current directory
std::atomic<bool> s_is_telvora_exe{false};

}  // namespace

std::string gen_get_project_output_directory()
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_output_dir.empty()) return s_output_dir;
    }
    std::error_code error;
    std::string dir = std::filesystem::current_path(error).string();
    if (error || dir.empty()) dir = ".";
    return dir.back() == '/' ? dir : dir + "/";
}

bool gen_get_is_telvora_exe() { return s_is_telvora_exe.load(); }

void gen_set_project_output_directory(const std::string& path)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_output_dir = path.empty() || path.back() == '/' ? path : path + "/";
}

void gen_set_is_telvora_exe(bool on) { s_is_telvora_exe.store(on); }
