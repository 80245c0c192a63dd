#include "host/mem/mem.h"

#include <map>
#include <mutex>

namespace {

struct MEM_STATE
{
    std::mutex mutex;
    std::map<std::string, int> registrations;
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
