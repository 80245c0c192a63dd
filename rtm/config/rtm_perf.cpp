/*
 * Wraps one perf_event descriptor per object. The constructor fixes the thread and the attributes
 * before it opens the counter, and a negative descriptor then makes the other operations return
 * early. Failed control calls and short reads go to the developer assertion and are not returned
 * to the caller.
 */
#include "rtm/config/rtm_perf.h"

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

std::atomic<bool> RTM_PERF::m_warned{false};

namespace {

// The attribute layout the counter is opened with (PERF_ATTR_SIZE_VER5),
// whatever the size of the installed header's record.
constexpr uint32_t s_attr_size = 112;
// The kernel is told that the record has s_attr_size bytes, so a shorter m_attr would be read past
// its end.
static_assert(sizeof(perf_event_attr) >= s_attr_size, "perf_event_attr too small");

}  // namespace

RTM_PERF::RTM_PERF() : m_tid(static_cast<int>(syscall(SYS_gettid)))
{
    // The kernel also reads the fields not set below, so they must be zero. A cleared disabled bit
    // is what makes counting begin at the open.
    std::memset(&m_attr, 0, sizeof m_attr);
    m_attr.type = PERF_TYPE_HARDWARE;
    m_attr.size = s_attr_size;
    m_attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    m_attr.inherit = 1;
    m_attr.exclude_kernel = 1;
    m_attr.exclude_hv = 1;
    m_attr.exclude_idle = 1;

    m_fd = init_perf_event();
    // Counters are created inside parallel loops: one thread wins the warning.
    if (m_fd < 0 && !m_warned.exchange(true)) RTM_DBG::msg("WARNING: No perf_event support on this node");
}

RTM_PERF::~RTM_PERF()
{
    if (m_fd >= 0) close(m_fd);
}

int RTM_PERF::init_perf_event()
{
    // A thread id with processor -1 follows the thread across processors; group -1 opens the
    // counter on its own.
    return static_cast<int>(syscall(SYS_perf_event_open, &m_attr, m_tid, m_cpu, m_group_fd, m_flags));
}

void RTM_PERF::enable()
{
    if (m_fd < 0) return;
    const int status = ioctl(m_fd, PERF_EVENT_IOC_ENABLE, 0);
    RTM_DEV_ASSERT(status == 0, "Failed to enable perf_event: %d / %d", status, errno);
}

void RTM_PERF::disable()
{
    if (m_fd < 0) return;
    const int status = ioctl(m_fd, PERF_EVENT_IOC_DISABLE, 0);
    RTM_DEV_ASSERT(status == 0, "Failed to disable perf_event: %d / %d", status, errno);
}

// Clears only the kernel's count; m_base is kept and still added to later readings.
void RTM_PERF::reset()
{
    if (m_fd < 0) return;
    const int status = ioctl(m_fd, PERF_EVENT_IOC_RESET, 0);
    RTM_DEV_ASSERT(status == 0, "Failed to reset perf_event: %d / %d", status, errno);
}

uint64_t RTM_PERF::get_value()
{
    if (m_fd < 0) return 0;
    uint64_t count = 0;
    // With read_format zero the kernel delivers a single 64-bit count. Any other length counts as
    // a failure and gives 0, without the base.
    const ssize_t status = read(m_fd, &count, sizeof count);
    if (status != static_cast<ssize_t>(sizeof count)) {
        rtm_dev_assert_failed(__FILE__, __LINE__, "Failed to read perf_event: %d / %d", static_cast<int>(status),
                              errno);
        return 0;
    }
    return count + m_base;
}
