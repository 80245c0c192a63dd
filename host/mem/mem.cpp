#include "host/mem/mem.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace {

struct MEM_STATE
{
    std::mutex mutex;
    std::map<std::string, int> registrations;
    std::vector<std::pair<std::string, std::string>> debug_lines;
};

// Built on first use: registrations come from other libraries' static
// initialisers, in any order.
MEM_STATE& l_state()
{
    static MEM_STATE* state = new MEM_STATE();  // never destroyed: unload may still register
    return *state;
}

}  // namespace

MEM_INITIALIZER::MEM_INITIALIZER(const char* sub_system)
{
    MEM_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.registrations[sub_system ? sub_system : ""];
}

int mem_registration_count(const std::string& sub_system)
{
    MEM_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.registrations.find(sub_system);
    return it == s.registrations.end() ? 0 : it->second;
}

void mem_local_vdebug(const char* sub_system, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format ? format : "", copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, args);
    MEM_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.debug_lines.emplace_back(sub_system ? sub_system : "", std::move(text));
}

void mem_local_debug(const char* sub_system, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    mem_local_vdebug(sub_system, format, args);
    va_end(args);
}

std::vector<std::pair<std::string, std::string>> mem_local_debug_lines()
{
    MEM_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.debug_lines;
}

void mem_clear_local_debug_lines()
{
    MEM_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.debug_lines.clear();
}
