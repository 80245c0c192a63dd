#include "host/ksym/ksym.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

struct KSYM_STATE
{
    std::mutex mutex;
    // (namespace, text) -> interned copy; the strings never move or go away.
    std::map<std::pair<int, std::string>, std::unique_ptr<std::string>> symbols;
};

KSYM_STATE& l_state()
{
    static KSYM_STATE* state = new KSYM_STATE();  // symbols outlive every static user
    return *state;
}

}  // namespace

KSYM KSYM::use(int name_space, const char* text)
{
    if (text == nullptr) return KSYM();
    KSYM_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto& slot = s.symbols[{name_space, text}];
    if (!slot) slot = std::make_unique<std::string>(text);
    return KSYM(name_space, slot->c_str());
}
