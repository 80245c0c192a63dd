// The engine's process-wide debug log.
//
// One text file is open at a time; each host entry point selects its own with
// init() before it writes anything. The first selection of a name in the
// process creates the file empty; a later selection of a name already used
// appends to it, so one file gathers every call of one kind. Whether files
// are written at all is decided once per process: RTM_WRITE_LOG_FILE must be
// on and the host debug channel "rtm" enabled at the first init() or msg().
//
// Every line also goes to the host debug channel (tag "RTM", level 2) while
// RTM_DUP_LOG_TO_MSG is on, whether or not a file is open.
//
// msg(), msg_v() and msg_if() may run on worker threads: the text is
// formatted outside the lock and one line is written and flushed under
// s_file_mutex, so lines never interleave. init() and basic_init() run only
// on the host's calling thread, before any parallel section.
#pragma once

#include <atomic>
#include <cstdarg>
#include <fstream>
#include <string>

#include <oneapi/tbb/mutex.h>

#include "host/msg/msg.h"
#include "ktl_hash_set_lite_sys.h"

class RTM_DBG;

// The process-wide use counter of one capped debug-message site; sites keep
// it in a static. Safe on worker threads.
class RTM_DBG_CAP
{
public:
    explicit constexpr RTM_DBG_CAP(int limit) : m_limit(limit) {}
    RTM_DBG_CAP(const RTM_DBG_CAP&) = delete;
    RTM_DBG_CAP& operator=(const RTM_DBG_CAP&) = delete;

    // Counts a use whose line is not written (for a site that counts while
    // its debug channel is off).
    void skip() { (void)next(); }

private:
    friend class RTM_DBG;
    // The number of this use while RTM_DBG_MSG_LIMIT_ENFORCED is on (it
    // stops past the limit, so it never wraps); 0 with the option off.
    int next();

    const int m_limit;
    std::atomic<int> m_count{0};
};

class RTM_DBG
{
public:
    RTM_DBG() = delete;

    // Makes the once-per-process decision whether files are written; later
    // calls do nothing.
    static void basic_init();

    // Selects the log file. A null name keeps the current file. Selecting the
    // current file again does nothing. `truncate_reopened` makes a name used
    // before in this process start empty again; `append` appends even on the
    // first use of the name.
    static void init(const char* file_name, bool truncate_reopened = false, bool append = false);

    // Writes one line: the formatted text and a newline.
    static void msg(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void msg_v(const char* format, va_list args);
    static void msg_if(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Whether a line written now goes anywhere (a log file is open, or the
    // host's "RTM" channel takes it): callers skip formatting costly
    // arguments when it does not.
    static bool writes();
    // A line of a capped site: with RTM_DBG_MSG_LIMIT_ENFORCED on, written
    // for the site's first `limit` uses in the process only, the last one
    // followed by "WARNING: message limit (%d) reached for %s, %d" (the
    // limit, `file`, `line`); with the option off, always written.
    static void msg_capped(RTM_DBG_CAP& cap, const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // The name of the file opened last; empty until a file is opened. Read by
    // entry points that decide whether to reopen their log.
    static std::string s_file_name;
    // The current file's stream, or null. A stream whose file could not be
    // opened stays current in its failed state and drops every line. Never
    // closed at unload: every line is flushed as it is written.
    static std::ofstream* s_file_stream;
    static tbb::mutex s_file_mutex;
    // Every name selected in this process (also when its open failed).
    static KTL_HASH_SET_LITE<std::string> s_opened_files;
    // Read by worker threads that write lines; set once by basic_init.
    static std::atomic<bool> s_should_write_debug_logs;
    static std::atomic<bool> s_called_basic_init;
};

// Posts one printf-style line to the host debug channel under the tag "RTM".
void msg_vdebug_impl(MSG_D_LEVEL level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The four-line banner of a known workaround on the channel "RTM": where it
// stands (FILE(LINE)), the case that tracks it and what it does.
void rtm_hack_warning(const char* file, int line, unsigned int case_id, const char* description);
