// The files a command of the command-line host writes: checked before any
// work is done, and written all together or not at all.
#pragma once

#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// One output: the option that names it, its path, and the ending its name
// must have (empty: any name).
struct RTM_HOST_OUTPUT
{
    std::string option;
    std::string path;
    std::string extension;
};

// A write that failed: one line naming the file; exit status 2.
struct RTM_HOST_WRITE_ERROR
{
    std::string text;
};

// Refuses, with one RTM_HOST_USAGE_ERROR line: a name without its ending;
// an output that is the input or another output (after resolving links and
// relative paths, or the same file under two names); an output that is a
// directory or anything else that is not a regular file (a FIFO, a device);
// a directory that is missing or where no file can be created (one is
// created and removed again to find out). A link is followed: its target
// is checked, and written. Outputs with an empty path are not given and
// are skipped.
void rtm_host_check_outputs(const std::string& input, const std::vector<RTM_HOST_OUTPUT>& outputs);

// The project database directory of a request (--db): refused with one
// RTM_HOST_USAGE_ERROR line when it exists and is not a directory where a
// file can be created, or when it does not exist and its parent is missing
// or takes no new entry. The host's database directory is set to it (as an
// absolute path); the directory itself is made on the first model write.
void rtm_host_use_db_dir(const std::string& dir);

// The name of the lock file in the project database directory.
extern const char* const RTM_HOST_DB_LOCK_NAME;

// The host's database directory held for one run: an advisory flock on
// DIR/rtm-host.lock, taken before any model is read. The directory is made
// for it when missing; when the lock is given back and the directory was
// made for it and holds nothing but the lock file, both are removed again.
// Once held, the temporary files a killed run left there are removed.
class RTM_HOST_DB_LOCK
{
public:
    // `wait_seconds` < 0 waits as long as the holder runs (a line on stderr
    // says so first); otherwise a lock still held after that many seconds
    // refuses with one RTM_HOST_USAGE_ERROR line naming the lock file. A
    // directory where the lock file cannot be made is refused the same way.
    explicit RTM_HOST_DB_LOCK(int wait_seconds);
    ~RTM_HOST_DB_LOCK();
    RTM_HOST_DB_LOCK(const RTM_HOST_DB_LOCK&) = delete;
    RTM_HOST_DB_LOCK& operator=(const RTM_HOST_DB_LOCK&) = delete;

    const std::string& get_path() const { return m_path; }

private:
    std::string m_dir;
    std::string m_path;
    int m_fd = -1;
    bool m_made_dir = false;
};

// The fingerprint a compile step takes of a file, of a text given in pieces
// as it is written: each piece is hashed on the host's threads while the
// next one is made.
class RTM_HOST_TEXT_FINGERPRINT
{
public:
    RTM_HOST_TEXT_FINGERPRINT();
    ~RTM_HOST_TEXT_FINGERPRINT();
    RTM_HOST_TEXT_FINGERPRINT(const RTM_HOST_TEXT_FINGERPRINT&) = delete;
    RTM_HOST_TEXT_FINGERPRINT& operator=(const RTM_HOST_TEXT_FINGERPRINT&) = delete;

    void add(const char* data, size_t size);
    // The fingerprint of the pieces added so far.
    std::string text();

private:
    struct IMPL;
    std::unique_ptr<IMPL> m_impl;
};

// The compile a project database belongs to, for the run that holds its
// lock. DIR/rtm-host.compile names the design the last run read and the
// design it wrote (64-bit FNV-1a of the file's bytes); DIR/rtm-host.before
// holds the models as they were before that run. The engine adds each run's
// records to the models (the extra reset cycles), which is right for the
// stages of one compile and wrong for anything else, so:
//   - an input that is the design the last run wrote continues its compile:
//     the models stay;
//   - an input that is the one the last run read repeats that run (also
//     when that run wrote the same bytes back, in the same stage): the
//     models are put back as they were before it;
//   - any other input starts a new compile: the models there are moved to
//     DIR/rtm-host.previous (replacing an older one) and the run starts with
//     none; a line on stderr says so.
// A directory without the record (written before the record existed) keeps
// its models. Models are the regular files directly in DIR, but for the lock,
// the record and temporaries.
class RTM_HOST_COMPILE_STEP
{
public:
    // `stage` names the command's stage ("retime", "early", "depop", ...).
    RTM_HOST_COMPILE_STEP(const std::string& input, const std::string& stage);
    ~RTM_HOST_COMPILE_STEP();
    RTM_HOST_COMPILE_STEP(const RTM_HOST_COMPILE_STEP&) = delete;
    RTM_HOST_COMPILE_STEP& operator=(const RTM_HOST_COMPILE_STEP&) = delete;

    // The run ended with its outputs written; `design` (may be empty) is the
    // design file it wrote, which a next run may continue from.
    void finish(const std::string& design);
    // The same with the design file's fingerprint taken as it was written.
    void finish(const std::string& design, RTM_HOST_TEXT_FINGERPRINT& fingerprint);

private:
    void finish(const std::string& design, const std::function<std::string()>& fingerprint);
    void write_record(const std::string& output);

    std::string m_dir;
    std::string m_input;
    std::string m_stage;
    bool m_recorded = false;
    bool m_finished = false;
};

// "N" with N a whole number of seconds (the --db-wait value).
int rtm_host_parse_wait(const std::string& value);

// Writes each (path, text) or none of them:
//   1. every text goes to a new temporary file in its target's directory
//      (for a link, the directory of the file it leads to);
//   2. `before_rename` runs (when given) once all of them are written;
//   3. each target that exists is kept under a second name (a hard link);
//   4. the temporaries are renamed over their targets (a target that is
//      no longer a regular file is a failure).
// Any failure (a throw from `before_rename` included) removes every
// temporary and puts back every target already replaced, so each target is
// as it was; the failure is RTM_HOST_WRITE_ERROR naming the file, or what
// `before_rename` threw. A new file gets the mode the umask gives, a
// replaced one keeps its mode.
void rtm_host_write_all(const std::vector<std::pair<std::string, std::string>>& files,
                        const std::function<void()>& before_rename = nullptr);
// An output of rtm_host_write_outputs: its text, or (when `write` is set) a
// writer that gives the text to its sink piece by piece as it makes it, so
// that a large file is never held whole. A writer that throws fails the
// call as a failed write does.
struct RTM_HOST_OUTPUT_FILE
{
    std::string path;
    std::string text;
    std::function<void(const std::function<void(const char*, size_t)>& sink)> write;
};
// rtm_host_write_all of such outputs.
void rtm_host_write_outputs(const std::vector<RTM_HOST_OUTPUT_FILE>& files,
                            const std::function<void()>& before_rename = nullptr);

// While it lives, SIGINT and SIGTERM end the process: a thread of its own
// waits for them (every other thread started meanwhile blocks them), waits
// for a replacement of the outputs under way to finish, removes this
// run's temporaries (every writer registers them, fio_temporaries.h: the
// outputs, the check's probes, the project database's model files, the
// reports) and work directories (rtm_host_make_work_directory) and ends
// the process with
// 128 + the signal number (130, 143). It makes the design sessions' work
// directories; at its end, or at an exit() before it, it removes those
// still there. One at a time; a
// child process starts with the signals unblocked.
class RTM_HOST_SIGNAL_WATCH
{
public:
    RTM_HOST_SIGNAL_WATCH();
    ~RTM_HOST_SIGNAL_WATCH();
    RTM_HOST_SIGNAL_WATCH(const RTM_HOST_SIGNAL_WATCH&) = delete;
    RTM_HOST_SIGNAL_WATCH& operator=(const RTM_HOST_SIGNAL_WATCH&) = delete;

private:
    sigset_t m_old_mask;
    std::thread m_thread;
};

// A new work directory (design_make_work_directory) that a signal or the
// end of the watch removes with all it holds.
std::string rtm_host_make_work_directory();

// "N" with N a positive integer (the --threads value).
int rtm_host_parse_threads(const std::string& value);
