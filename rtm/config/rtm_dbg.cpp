#include "rtm/config/rtm_dbg.h"

#include <cstdio>
#include <iostream>
#include <mutex>

#include "host/cfg/cfg.h"
#include "host/mem/mem.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"

RTM_FILE_INIT();

std::string RTM_DBG::s_file_name;
std::ofstream* RTM_DBG::s_file_stream = nullptr;
tbb::mutex RTM_DBG::s_file_mutex;
KTL_HASH_SET_LITE<std::string> RTM_DBG::s_opened_files;
std::atomic<bool> RTM_DBG::s_should_write_debug_logs{false};
std::atomic<bool> RTM_DBG::s_called_basic_init{false};

void msg_vdebug_impl(MSG_D_LEVEL level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    msg_local_vdebug("RTM", level, format, args);
    va_end(args);
}

void rtm_hack_warning(const char* file, int line, unsigned int case_id, const char* description)
{
    msg_vdebug_impl(MSG_D_LEVEL_2, "****** HACK WARNING ******");
    msg_vdebug_impl(MSG_D_LEVEL_2, "\t%s(%d) contains a hack by %s and is tracked by case %u", file, line, "rtm",
                    case_id);
    msg_vdebug_impl(MSG_D_LEVEL_2, "\tDescription: %s.", description);
    msg_vdebug_impl(MSG_D_LEVEL_2, "**** END HACK WARNING ****");
}

void RTM_DBG::basic_init()
{
    if (s_called_basic_init.load(std::memory_order_acquire)) return;
    // The first line of a process may come from several worker threads at
    // once; the decision is still made once.
    static std::mutex s_decision_mutex;
    std::lock_guard<std::mutex> lock(s_decision_mutex);
    if (s_called_basic_init.load(std::memory_order_relaxed)) return;
    // The host channel is not asked when the option is off.
    const bool write = RTM_CFG::RTM_WRITE_LOG_FILE.m_value && MSG_D::debug_messages_enabled("rtm");
    s_should_write_debug_logs.store(write, std::memory_order_relaxed);
    s_called_basic_init.store(true, std::memory_order_release);
}

void RTM_DBG::init(const char* file_name, bool truncate_reopened, bool append)
{
    basic_init();
    if (file_name == nullptr) {
        msg_vdebug_impl(MSG_D_LEVEL_2, "Initializing RTM DEBUG with no file");
        return;
    }
    if (s_file_stream != nullptr) {
        if (s_file_name == file_name) return;
        s_file_stream->close();
        delete s_file_stream;
        s_file_stream = nullptr;
    }
    if (!s_should_write_debug_logs.load(std::memory_order_relaxed)) return;

    msg_vdebug_impl(MSG_D_LEVEL_2, "Initializing RTM DEBUG with filename %s", file_name);
    const std::string name(file_name);
    std::ios::openmode mode = std::ios::out | std::ios::trunc;
    if (append || (s_opened_files.exists(name) && !truncate_reopened)) {
        msg_vdebug_impl(MSG_D_LEVEL_2, "RTM DEBUG reinitializing with same filename; appending");
        mode = std::ios::out | std::ios::app;
    }
    auto* stream = new std::ofstream(name, mode);
    // The stream stays current in its failed state and drops every line; say
    // so once, naming the file.
    if (!stream->is_open())
        msg_vdebug_impl(MSG_D_LEVEL_2, "RTM DEBUG cannot open %s; its lines are dropped", file_name);
    s_file_stream = stream;
    s_file_name = name;
    s_opened_files.insert(name);
}

void RTM_DBG::msg(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    msg_v(format, args);
    va_end(args);
}

bool RTM_DBG::writes()
{
    basic_init();
    return s_file_stream != nullptr ||
           (RTM_CFG::RTM_DUP_LOG_TO_MSG.m_value && MSG_D::debug_messages_enabled("RTM", MSG_D_LEVEL_2));
}

void RTM_DBG::msg_if(bool condition, const char* format, ...)
{
    if (!condition) return;
    va_list args;
    va_start(args, format);
    msg_v(format, args);
    va_end(args);
}

int RTM_DBG_CAP::next()
{
    if (!RTM_CFG::RTM_DBG_MSG_LIMIT_ENFORCED.m_value) return 0;
    if (m_count.load(std::memory_order_relaxed) > m_limit) return m_limit + 1;
    return m_count.fetch_add(1, std::memory_order_relaxed) + 1;
}

void RTM_DBG::msg_capped(RTM_DBG_CAP& cap, const char* file, int line, const char* format, ...)
{
    const int n = cap.next();
    if (n > cap.m_limit) return;
    va_list args;
    va_start(args, format);
    msg_v(format, args);
    va_end(args);
    if (n == cap.m_limit) msg("WARNING: message limit (%d) reached for %s, %d", cap.m_limit, file, line);
}

void RTM_DBG::msg_v(const char* format, va_list args)
{
    basic_init();
    va_list channel_args;
    va_copy(channel_args, args);

    // With logging on and no file selected yet (a line written before any
    // entry point chose its log) the line goes to the host channel only.
    // Without a file the line is not formatted here.
    if (s_file_stream != nullptr) {
        const std::string text = rtm_vformat(format, args);
        std::lock_guard<tbb::mutex> lock(s_file_mutex);
        *s_file_stream << text << '\n';
        s_file_stream->flush();
    }
    if (RTM_CFG::RTM_DUP_LOG_TO_MSG.m_value) msg_local_vdebug("RTM", MSG_D_LEVEL_2, format, channel_args);
    va_end(channel_args);
}
