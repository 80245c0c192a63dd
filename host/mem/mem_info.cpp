#include <malloc.h>
#include <sys/mman.h>

#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <string>

#include "host/mem/mem.h"

namespace {

struct MEM_INFO_STATE
{
    std::mutex mutex;
    bool test_usage = false;
    unsigned long long base = 0;
    unsigned long long peak = 0;
    std::map<std::string, unsigned long long> owners;
    int flush_count = 0;
};

MEM_INFO_STATE& l_state()
{
    static MEM_INFO_STATE* state = new MEM_INFO_STATE();  // used from other libraries' teardown
    return *state;
}

// A "Vm...:  N kB" line of /proc/self/status, in bytes; 0 when absent.
unsigned long long l_proc_status_bytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::istringstream fields(line.substr(prefix.size()));
        unsigned long long kb = 0;
        fields >> kb;
        return kb * 1024ull;
    }
    return 0;
}

unsigned long long l_test_current(const MEM_INFO_STATE& s)
{
    unsigned long long bytes = s.base;
    for (const auto& owner : s.owners) bytes += owner.second;
    return bytes;
}

}  // namespace

unsigned long long mem_info_get_process_current_virtual_used()
{
    MEM_INFO_STATE& s = l_state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.test_usage) return l_test_current(s);
    }
    return l_proc_status_bytes("VmSize");
}

unsigned long long mem_info_get_process_peak_virtual_used()
{
    MEM_INFO_STATE& s = l_state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.test_usage) {
            const unsigned long long current = l_test_current(s);
            return current > s.peak ? current : s.peak;
        }
    }
    return l_proc_status_bytes("VmPeak");
}

void mem_tbb_tracking_flush_peak()
{
    MEM_INFO_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.flush_count;
}

int mem_tbb_tracking_flush_count()
{
    MEM_INFO_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.flush_count;
}

void mem_dump_tbb_fileline_tracking(std::ostream& out)
{
    out << "Per-source-line allocation tracking: no allocations tracked\n";
}

void mem_info_set_test_usage(unsigned long long base, unsigned long long peak)
{
    MEM_INFO_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.test_usage = true;
    s.base = base;
    s.peak = peak;
}

void mem_info_set_owner_bytes(const std::string& owner, unsigned long long bytes)
{
    MEM_INFO_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.owners[owner] = bytes;
}

void mem_info_clear_test_usage()
{
    MEM_INFO_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.test_usage = false;
    s.base = 0;
    s.peak = 0;
    s.owners.clear();
}

bool mem_info_is_test_usage()
{
    MEM_INFO_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.test_usage;
}

void mem_release_free_heap() { malloc_trim(0); }

namespace {
// The reserve is address space mapped but never touched: it takes no
// memory, only room under an address-space limit.
std::mutex l_reserve_lock;
bool l_reserve_held = false;
void* l_reserve = nullptr;  // null once given back
size_t l_reserve_bytes = 0;
bool l_reserve_used = false;
std::new_handler l_previous_handler = nullptr;

void l_on_allocation_failure()
{
    {
        const std::lock_guard<std::mutex> guard(l_reserve_lock);
        if (l_reserve != nullptr) {
            ::munmap(l_reserve, l_reserve_bytes);
            l_reserve = nullptr;
            l_reserve_used = true;
        }
    }
    throw std::bad_alloc();
}
}  // namespace

MEM_FAILURE_RESERVE::MEM_FAILURE_RESERVE(size_t bytes)
{
    const std::lock_guard<std::mutex> guard(l_reserve_lock);
    if (l_reserve_held) return;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    l_reserve_held = true;
    l_reserve = p;
    l_reserve_bytes = bytes;
    l_reserve_used = false;
    l_previous_handler = std::set_new_handler(&l_on_allocation_failure);
    m_owner = true;
}

MEM_FAILURE_RESERVE::~MEM_FAILURE_RESERVE()
{
    if (!m_owner) return;
    const std::lock_guard<std::mutex> guard(l_reserve_lock);
    if (l_reserve != nullptr) ::munmap(l_reserve, l_reserve_bytes);
    l_reserve = nullptr;
    l_reserve_held = false;
    std::set_new_handler(l_previous_handler);
}

bool MEM_FAILURE_RESERVE::used() const
{
    const std::lock_guard<std::mutex> guard(l_reserve_lock);
    return l_reserve_used;
}
