#include "host/gen/gen_profile_bins.h"

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "host/gen/gen_stopwatch.h"
#include "host/msg/msg.h"

namespace {

using CLOCK = std::chrono::steady_clock;

struct SINCE
{
    CLOCK::time_point wall;
    double cpu;
};

struct BIN
{
    GEN_PROFILE_BIN_RECORD record;
    std::vector<SINCE> open_since;
};

struct STATE
{
    std::mutex mutex;
    std::map<std::string, BIN> bins;
};

STATE& l_state()
{
    static STATE s;
    return s;
}

void l_open(const char* name, const char* tag)
{
    MSG_CHECK_IN(name != nullptr, "RTM", __FILE__);
    STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    BIN& b = s.bins[name];
    if (tag != nullptr) b.record.tag = tag;
    ++b.record.opened;
    b.open_since.push_back(SINCE{CLOCK::now(), gen_process_cpu_seconds()});
}

}  // namespace

void GEN_PROFILE_BINS::open_with_tag(const char* name, const char* tag, unsigned int, const char*)
{
    l_open(name, tag);
}

void GEN_PROFILE_BINS::open(const char* name, unsigned int) { l_open(name, nullptr); }

namespace {

// The bin's open entry; the caller holds the lock.
BIN& l_open_bin(STATE& s, const char* name)
{
    MSG_CHECK_IN(name != nullptr, "RTM", __FILE__);
    auto it = s.bins.find(name);
    if (it == s.bins.end() || it->second.open_since.empty())
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Profile bin %s is not open", name);
    return it->second;
}

}  // namespace

void GEN_PROFILE_BINS::close(const char* name)
{
    STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    BIN& b = l_open_bin(s, name);
    b.record.seconds += std::chrono::duration<double>(CLOCK::now() - b.open_since.back().wall).count();
    b.record.cpu_seconds += gen_process_cpu_seconds() - b.open_since.back().cpu;
    b.open_since.pop_back();
    ++b.record.closed;
}

void GEN_PROFILE_BINS::get_open_seconds(const char* name, double& wall_seconds, double& cpu_seconds)
{
    STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const BIN& b = l_open_bin(s, name);
    wall_seconds = std::chrono::duration<double>(CLOCK::now() - b.open_since.back().wall).count();
    cpu_seconds = gen_process_cpu_seconds() - b.open_since.back().cpu;
}

GEN_PROFILE_BIN_RECORD GEN_PROFILE_BINS::get_record(const std::string& name)
{
    STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.bins.find(name);
    return it == s.bins.end() ? GEN_PROFILE_BIN_RECORD() : it->second.record;
}

void GEN_PROFILE_BINS::clear_records()
{
    STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.bins.clear();
}
