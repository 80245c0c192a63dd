// Host profile bins: named timers that the engine opens and closes around
// its phases, grouped under a tag.
//
// The stand-in keeps, per bin name, how often it was opened and closed and
// the total wall-clock and process CPU seconds (all threads) between the
// two; a bin may be open several times at once (nested or re-entered), each
// open matched by one close. Thread-safe.
#pragma once

#include <string>

struct GEN_PROFILE_BIN_RECORD
{
    std::string tag;
    long opened = 0;
    long closed = 0;
    double seconds = 0.0;
    double cpu_seconds = 0.0;
};

struct GEN_PROFILE_BINS
{
    static void open_with_tag(const char* name, const char* tag, unsigned int level = 0x7FFFFFFF,
                              const char* description = nullptr);
    static void open(const char* name, unsigned int level = 0x7FFFFEFF);
    // Closes the most recent open of the name; closing a bin that is not
    // open is an internal error.
    static void close(const char* name);
    // The wall-clock and CPU seconds since the most recent open of the bin
    // that is still open; reading a bin that is not open is an internal
    // error.
    static void get_open_seconds(const char* name, double& wall_seconds, double& cpu_seconds);
    // Closes every open bin, as the host does before it
    // ends the process early; `top` names the flow whose bins they are and
    // is recorded as their tag when they had none.
    static void finalize(const char* top);

    // Host side: the record of a bin (a zero record when never opened), and
    // forgetting every record.
    static GEN_PROFILE_BIN_RECORD get_record(const std::string& name);
    static void clear_records();
};

// Opens a bin and closes it on every way out of the scope.
class GEN_SCOPED_PROFILE_BIN
{
public:
    GEN_SCOPED_PROFILE_BIN(const char* name, const char* tag) : m_name(name)
    {
        GEN_PROFILE_BINS::open_with_tag(name, tag);
    }
    ~GEN_SCOPED_PROFILE_BIN() { GEN_PROFILE_BINS::close(m_name); }
    GEN_SCOPED_PROFILE_BIN(const GEN_SCOPED_PROFILE_BIN&) = delete;
    GEN_SCOPED_PROFILE_BIN& operator=(const GEN_SCOPED_PROFILE_BIN&) = delete;

private:
    const char* m_name;
};
