#include "tools/rtm_host/rtm_host_outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <oneapi/tbb/task_group.h>

#include "host/fio/fio_file_system.h"
#include "host/fio/fio_temporaries.h"
#include "host/design/design_session.h"
#include "host/gen/gen_path.h"
#include "tools/rtm_host/rtm_host_common.h"

namespace {

std::string l_dir_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string l_base_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string l_real(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// The file a path names: links and relative parts resolved; for a name
// that does not exist yet, its resolved directory and its own name. Empty
// when the directory does not exist.
std::string l_resolve(const std::string& path)
{
    const std::string whole = l_real(path);
    if (!whole.empty()) return whole;
    const std::string dir = l_real(l_dir_of(path));
    if (dir.empty()) return std::string();
    return (dir == "/" ? dir : dir + "/") + l_base_of(path);
}

bool l_same_file(const std::string& a, const std::string& ra, const std::string& b, const std::string& rb)
{
    if (!ra.empty() && ra == rb) return true;
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string l_quote(const std::string& s) { return "'" + s + "'"; }

// The file a name leads to: links in its last part followed (a relative
// link from the link's own directory). False for a loop.
bool l_follow_links(const std::string& path, std::string& target)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), buffer, sizeof buffer - 1);
        if (n <= 0) return true;
        const std::string next(buffer, static_cast<size_t>(n));
        const std::string dir = l_dir_of(target);
        target = next[0] == '/' || (dir == "." && target.find('/') == std::string::npos) ? next : dir + "/" + next;
    }
    return false;
}

[[noreturn]] void l_write_failed(const std::string& path, int error)
{
    throw RTM_HOST_WRITE_ERROR{"rtm-host: cannot write " + path + ": " + std::strerror(error)};
}

// A new empty file beside `path`, open for writing; its name in `name`,
// removed by a signal until it is renamed or removed (fio_drop_temporary).
int l_make_temporary(const std::string& path, std::string& name) { return fio_make_temporary(path, name); }

struct L_FILE
{
    std::string name;    // as given
    std::string target;  // the file it leads to (links followed)
    std::string temporary;
    std::string backup;  // the target kept under a second name, when it existed
    bool replaced = false;
};

void l_write_temporary(L_FILE& f, const RTM_HOST_OUTPUT_FILE& output)
{
    if (!l_follow_links(f.name, f.target)) l_write_failed(f.name, ELOOP);
    const int fd = l_make_temporary(f.target, f.temporary);
    if (fd < 0) l_write_failed(f.name, errno);
    if (!output.write) {
        const int error = FIO_FILE_SYSTEM::write_replacement(fd, f.target, output.text.data(), output.text.size());
        if (error != 0) l_write_failed(f.name, error);
        return;
    }
    // The pieces go straight to the file; the first error ends the writing,
    // and the file is then given up.
    int error = 0;
    try {
        output.write([fd, &error](const char* data, size_t size) {
            if (error == 0) error = FIO_FILE_SYSTEM::write_all(fd, data, size);
        });
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (error != 0) {
        ::close(fd);
        l_write_failed(f.name, error);
    }
    // Nothing left to write: the mode, the flush to disk and the close.
    error = FIO_FILE_SYSTEM::write_replacement(fd, f.target, nullptr, 0);
    if (error != 0) l_write_failed(f.name, error);
}

std::atomic<bool> s_watch_closing{false};

sigset_t l_stop_signals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// A child process starts with the signals it would have outside the host.
void l_unblock_in_child()
{
    const sigset_t set = l_stop_signals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void l_watch(sigset_t set)
{
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    if (s_watch_closing) return;
    // The lock is kept: nothing more is made or renamed before the end.
    fio_temporaries_mutex().lock();
    fio_remove_temporaries();
    const char* text = signal == SIGINT ? "rtm-host: interrupted\n" : "rtm-host: terminated\n";
    const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)written;
    ::_exit(128 + signal);
}

// An exit() before the watch ends (a script's "exit") removes them too.
void l_remove_created_at_exit() { fio_remove_temporaries(); }

}  // namespace

RTM_HOST_SIGNAL_WATCH::RTM_HOST_SIGNAL_WATCH()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork(nullptr, nullptr, l_unblock_in_child);
        std::atexit(l_remove_created_at_exit);
    });
    const sigset_t set = l_stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, &m_old_mask);
    s_watch_closing = false;
    m_thread = std::thread(l_watch, set);
    design_set_work_directory_maker(rtm_host_make_work_directory);
}

RTM_HOST_SIGNAL_WATCH::~RTM_HOST_SIGNAL_WATCH()
{
    design_set_work_directory_maker(nullptr);
    s_watch_closing = true;
    pthread_kill(m_thread.native_handle(), SIGTERM);
    m_thread.join();
    fio_remove_temporaries();
    pthread_sigmask(SIG_SETMASK, &m_old_mask, nullptr);
}

std::string rtm_host_make_work_directory()
{
    std::lock_guard<std::recursive_mutex> hold(fio_temporaries_mutex());
    std::string dir = design_make_work_directory();
    fio_register_temporary(dir);
    return dir;
}

void rtm_host_check_outputs(const std::string& input, const std::vector<RTM_HOST_OUTPUT>& outputs)
{
    const std::string real_input = l_resolve(input);
    std::vector<std::pair<const RTM_HOST_OUTPUT*, std::string>> seen;
    for (const RTM_HOST_OUTPUT& o : outputs) {
        if (o.path.empty()) continue;
        if (!o.extension.empty() &&
            (!rtm_host_ends_with(o.path, o.extension) || l_base_of(o.path).size() <= o.extension.size()))
            throw RTM_HOST_USAGE_ERROR{o.option + " needs a file name ending in " + o.extension + ", not " +
                                       l_quote(o.path)};
        // A link is written through: its target is the file checked.
        std::string target;
        if (!l_follow_links(o.path, target))
            throw RTM_HOST_USAGE_ERROR{o.option + " " + l_quote(o.path) + " is a loop of links"};
        const std::string named = o.option + " " + l_quote(o.path) + (target == o.path ? "" : " (a link to " + l_quote(target) + ")");
        const std::string dir = l_dir_of(target);
        struct stat st;
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw RTM_HOST_USAGE_ERROR{named + ": the directory " + l_quote(dir) + " does not exist"};
        if (::lstat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) throw RTM_HOST_USAGE_ERROR{named + " is a directory"};
            if (!S_ISREG(st.st_mode)) throw RTM_HOST_USAGE_ERROR{named + " is not a regular file"};
        }
        const std::string real = l_resolve(target);
        if (l_same_file(o.path, real, input, real_input))
            throw RTM_HOST_USAGE_ERROR{o.option + " " + l_quote(o.path) + " names the input " + l_quote(input)};
        for (const auto& other : seen)
            if (l_same_file(o.path, real, other.first->path, other.second))
                throw RTM_HOST_USAGE_ERROR{o.option + " " + l_quote(o.path) + " and " + other.first->option + " " +
                                           l_quote(other.first->path) + " name the same file"};
        seen.emplace_back(&o, real);
        // Root passes every permission check: only creating a file shows
        // that the directory takes one.
        std::string probe;
        const int fd = l_make_temporary(target, probe);
        if (fd < 0)
            throw RTM_HOST_USAGE_ERROR{named + ": the directory " + l_quote(dir) + " is not writable (" +
                                       std::strerror(errno) + ")"};
        ::close(fd);
        fio_drop_temporary(probe);
    }
}

void rtm_host_use_db_dir(const std::string& dir)
{
    if (dir.empty()) throw RTM_HOST_USAGE_ERROR{"--db needs a directory name"};
    struct stat st;
    std::string probe_in = dir;
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw RTM_HOST_USAGE_ERROR{"--db " + l_quote(dir) + " is not a directory"};
    } else {
        std::string trimmed = dir;
        while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
        probe_in = l_dir_of(trimmed);
        if (::stat(probe_in.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw RTM_HOST_USAGE_ERROR{"--db " + l_quote(dir) + ": the directory " + l_quote(probe_in) +
                                       " does not exist"};
    }
    // Root passes every permission check: only creating a file shows that
    // the directory takes one.
    std::string probe;
    const int fd = l_make_temporary(probe_in + "/db_probe", probe);
    if (fd < 0)
        throw RTM_HOST_USAGE_ERROR{"--db " + l_quote(dir) + ": the directory " + l_quote(probe_in) +
                                   " is not writable (" + std::strerror(errno) + ")"};
    ::close(fd);
    fio_drop_temporary(probe);
    const std::string real = l_resolve(dir);
    gen_set_db_dir_path_string(real.empty() ? dir : real);
}

void rtm_host_write_all(const std::vector<std::pair<std::string, std::string>>& files,
                        const std::function<void()>& before_rename)
{
    std::vector<RTM_HOST_OUTPUT_FILE> outputs;
    outputs.reserve(files.size());
    for (const auto& file : files) outputs.push_back(RTM_HOST_OUTPUT_FILE{file.first, file.second, nullptr});
    rtm_host_write_outputs(outputs, before_rename);
}

void rtm_host_write_outputs(const std::vector<RTM_HOST_OUTPUT_FILE>& files, const std::function<void()>& before_rename)
{
    std::vector<L_FILE> list;
    list.reserve(files.size());
    auto drop_temporaries = [&list] {
        for (const L_FILE& f : list)
            if (!f.replaced && !f.temporary.empty()) fio_drop_temporary(f.temporary);
    };
    try {
        for (const auto& file : files) {
            list.push_back(L_FILE{file.path, std::string(), std::string(), std::string(), false});
            l_write_temporary(list.back(), file);
        }
        if (before_rename) before_rename();
    } catch (...) {
        drop_temporaries();
        throw;
    }
    // A signal waits until every target is replaced or put back.
    std::lock_guard<std::recursive_mutex> hold(fio_temporaries_mutex());
    // Puts every replaced target back and removes every file this call made.
    auto undo = [&list] {
        for (L_FILE& f : list) {
            if (f.replaced) {
                if (!f.backup.empty())
                    ::rename(f.backup.c_str(), f.target.c_str());
                else
                    ::unlink(f.target.c_str());
            } else if (!f.temporary.empty()) {
                ::unlink(f.temporary.c_str());
            }
            if (!f.backup.empty()) ::unlink(f.backup.c_str());
            fio_unregister_temporary(f.temporary);
        }
    };
    try {
        for (L_FILE& f : list) {
            // Only a regular file is replaced (the check before the work
            // refused anything else; this is what is there now).
            struct stat st;
            if (::lstat(f.target.c_str(), &st) != 0) continue;
            if (!S_ISREG(st.st_mode))
                throw RTM_HOST_WRITE_ERROR{"rtm-host: cannot write " + f.name + ": not a regular file"};
            const std::string backup = f.temporary + ".old";
            if (::link(f.target.c_str(), backup.c_str()) != 0) l_write_failed(f.name, errno);
            f.backup = backup;
        }
        for (L_FILE& f : list) {
            if (::rename(f.temporary.c_str(), f.target.c_str()) != 0) l_write_failed(f.name, errno);
            f.replaced = true;
        }
    } catch (...) {
        undo();
        throw;
    }
    for (const L_FILE& f : list) {
        if (!f.backup.empty()) ::unlink(f.backup.c_str());
        fio_unregister_temporary(f.temporary);
    }
}

const char* const RTM_HOST_DB_LOCK_NAME = "rtm-host.lock";

RTM_HOST_DB_LOCK::RTM_HOST_DB_LOCK(int wait_seconds)
    : m_dir(gen_get_db_dir_path_string()),
      m_path(m_dir + "/" + RTM_HOST_DB_LOCK_NAME)
{
    auto refuse = [this](const std::string& why) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        if (m_made_dir) ::rmdir(m_dir.c_str());
        throw RTM_HOST_USAGE_ERROR{"--db " + l_quote(m_dir) + ": " + why};
    };
    bool announced = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds < 0 ? 0 : wait_seconds);
    // The holder may remove the lock file and the directory as it lets go:
    // the lock counts only on the file that is still at the path.
    for (;;) {
        if (::mkdir(m_dir.c_str(), 0777) == 0)
            m_made_dir = true;
        else if (errno != EEXIST)
            refuse("cannot make the directory (" + std::string(std::strerror(errno)) + ")");
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno == ENOENT) continue;
        if (m_fd < 0) refuse("cannot open the lock " + l_quote(m_path) + " (" + std::strerror(errno) + ")");
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK)
                refuse("cannot lock " + l_quote(m_path) + " (" + std::strerror(errno) + ")");
            if (wait_seconds >= 0 && std::chrono::steady_clock::now() >= deadline)
                refuse("in use by another run (the lock " + l_quote(m_path) + " is held)");
            if (!announced) {
                std::fprintf(stderr, "rtm-host: waiting for the lock %s held by another run\n", m_path.c_str());
                std::fflush(stderr);
                announced = true;
            }
            if (wait_seconds < 0) {
                while (::flock(m_fd, LOCK_EX) != 0)
                    if (errno != EINTR) refuse("cannot lock " + l_quote(m_path) + " (" + std::strerror(errno) + ")");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        struct stat held, named;
        if (::fstat(m_fd, &held) == 0 && ::stat(m_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            break;
        ::close(m_fd);
        m_fd = -1;
    }
    // Temporary model files of a run that was killed before its renames.
    if (DIR* d = ::opendir(m_dir.c_str())) {
        std::vector<std::string> stale;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 1 && name[0] == '.' && name.find(".tmp.") != std::string::npos) stale.push_back(name);
        }
        ::closedir(d);
        for (const std::string& name : stale) ::unlink((m_dir + "/" + name).c_str());
    }
}

RTM_HOST_DB_LOCK::~RTM_HOST_DB_LOCK()
{
    if (m_fd < 0) return;
    if (m_made_dir) {
        bool only_lock = true;
        if (DIR* d = ::opendir(m_dir.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != ".." && name != RTM_HOST_DB_LOCK_NAME) only_lock = false;
            }
            ::closedir(d);
        }
        if (only_lock && ::unlink(m_path.c_str()) == 0) ::rmdir(m_dir.c_str());
    }
    ::close(m_fd);
}

int rtm_host_parse_wait(const std::string& value)
{
    bool digits = !value.empty() && value.size() <= 9;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    if (!digits) throw RTM_HOST_USAGE_ERROR{"--db-wait needs a whole number of seconds, not " + l_quote(value)};
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

int rtm_host_parse_threads(const std::string& value)
{
    bool digits = !value.empty() && value.size() <= 10;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    const long long n = digits ? std::strtoll(value.c_str(), nullptr, 10) : 0;
    if (n < 1 || n > INT_MAX) throw RTM_HOST_USAGE_ERROR{"--threads needs a positive integer, not " + l_quote(value)};
    return static_cast<int>(n);
}

// --- The compile a project database belongs to --------------------------------

namespace {

const char* const L_RECORD_NAME = "rtm-host.compile";
const char* const L_BEFORE_NAME = "rtm-host.before";
const char* const L_PREVIOUS_NAME = "rtm-host.previous";

// 64-bit FNV-1a, continued over `size` bytes.
uint64_t l_fnv(uint64_t h, const unsigned char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

constexpr uint64_t l_fnv_start = 1469598103934665603ull;

std::string l_fingerprint_text(uint64_t h)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The FNV-1a of a file's bytes as 16 hex digits; empty when unreadable.
std::string l_fingerprint(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::string();
    uint64_t h = l_fnv_start;
    unsigned char buffer[1 << 16];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) h = l_fnv(h, buffer, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::string();
    return l_fingerprint_text(h);
}

// The model files directly in `dir`, sorted.
std::vector<std::string> l_models(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.empty() || name[0] == '.' || name == RTM_HOST_DB_LOCK_NAME || name == L_RECORD_NAME) continue;
            struct stat st;
            if (::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Makes `to` hold what `from` holds: a hard link where the file system
// allows one, else a copy, through a temporary beside `to`. A model is only
// ever replaced whole (a new file renamed over it), so a link keeps the
// content it was made with.
void l_place_file(const std::string& from, const std::string& to)
{
    const std::string temporary = l_dir_of(to) + "/." + l_base_of(to) + ".tmp.place";
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    if (::link(from.c_str(), temporary.c_str()) != 0)
        std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::filesystem::rename(temporary, to, ec);
    if (ec) {
        std::filesystem::remove(temporary);
        throw RTM_HOST_WRITE_ERROR{"--db: cannot place " + l_quote(from) + " at " + l_quote(to) + " (" +
                                   ec.message() + ")"};
    }
}

// Makes `dir` hold `names` of `from` and nothing else.
void l_snapshot(const std::string& from, const std::vector<std::string>& names, const std::string& dir)
{
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!std::filesystem::create_directory(dir, ec) && ec)
        throw RTM_HOST_WRITE_ERROR{"--db: cannot make " + l_quote(dir) + " (" + ec.message() + ")"};
    for (const std::string& name : names) l_place_file(from + "/" + name, dir + "/" + name);
}

bool l_read_record(const std::string& path, std::string& input, std::string& output, std::string& stage)
{
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    char a[64] = {0}, b[64] = {0}, c[64] = {0};
    const int got = std::fscanf(f, "input %63s output %63s stage %63s", a, b, c);
    std::fclose(f);
    if (got < 1) return false;
    input = a;
    output = got >= 2 && std::string(b) != "-" ? b : "";
    stage = got >= 3 ? c : "";
    return true;
}

}  // namespace

RTM_HOST_COMPILE_STEP::RTM_HOST_COMPILE_STEP(const std::string& input, const std::string& stage)
    : m_dir(gen_get_db_dir_path_string()),
      m_input(l_fingerprint(input)),
      m_stage(stage)
{
    // An input that cannot be read is refused when it is loaded.
    if (m_input.empty()) return;
    const std::string before = m_dir + "/" + L_BEFORE_NAME;
    std::string last_input, last_output, last_stage;
    const bool known = l_read_record(m_dir + "/" + L_RECORD_NAME, last_input, last_output, last_stage);
    const std::vector<std::string> models = l_models(m_dir);
    if (!known && models.empty()) return;
    // A run whose output is its input repeats itself in the same stage and
    // hands over to another stage.
    if (known && m_input == last_input && (m_input != last_output || m_stage == last_stage)) {
        // The last run again: from the models as they were before it.
        const std::vector<std::string> kept = l_models(before);
        for (const std::string& name : models)
            if (!std::binary_search(kept.begin(), kept.end(), name)) ::unlink((m_dir + "/" + name).c_str());
        for (const std::string& name : kept) l_place_file(before + "/" + name, m_dir + "/" + name);
        write_record("");
        return;
    }
    if (known && m_input != last_output && !models.empty()) {
        const std::string previous = m_dir + "/" + L_PREVIOUS_NAME;
        std::error_code ec;
        std::filesystem::remove_all(previous, ec);
        if (!std::filesystem::create_directory(previous, ec) && ec)
            throw RTM_HOST_WRITE_ERROR{"--db: cannot make " + l_quote(previous) + " (" + ec.message() + ")"};
        for (const std::string& name : models)
            if (::rename((m_dir + "/" + name).c_str(), (previous + "/" + name).c_str()) != 0)
                throw RTM_HOST_WRITE_ERROR{"--db: cannot move " + l_quote(m_dir + "/" + name) + " to " +
                                           l_quote(previous) + " (" + std::strerror(errno) + ")"};
        std::fprintf(stderr,
                     "rtm-host: --db '%s' held the models of another design; they are moved to '%s' and this run "
                     "starts a new compile\n",
                     m_dir.c_str(), previous.c_str());
        std::fflush(stderr);
    }
    // A new compile or the next step of this one: its models as they are now.
    l_snapshot(m_dir, l_models(m_dir), before);
    write_record("");
}

RTM_HOST_COMPILE_STEP::~RTM_HOST_COMPILE_STEP()
{
    // A first run that wrote models and then failed: a repeat starts from none.
    if (m_finished || m_recorded || m_input.empty()) return;
    try {
        if (l_models(m_dir).empty()) return;
        l_snapshot(m_dir, {}, m_dir + "/" + L_BEFORE_NAME);
        write_record("");
    } catch (...) {
    }
}

struct RTM_HOST_TEXT_FINGERPRINT::IMPL
{
    oneapi::tbb::task_group hashing;
    std::vector<unsigned char> piece;  // the piece being hashed
    uint64_t hash = l_fnv_start;
};

RTM_HOST_TEXT_FINGERPRINT::RTM_HOST_TEXT_FINGERPRINT() : m_impl(std::make_unique<IMPL>()) {}

RTM_HOST_TEXT_FINGERPRINT::~RTM_HOST_TEXT_FINGERPRINT() { m_impl->hashing.wait(); }

void RTM_HOST_TEXT_FINGERPRINT::add(const char* data, size_t size)
{
    IMPL& m = *m_impl;
    m.hashing.wait();
    m.piece.assign(data, data + size);
    m.hashing.run([&m] { m.hash = l_fnv(m.hash, m.piece.data(), m.piece.size()); });
}

std::string RTM_HOST_TEXT_FINGERPRINT::text()
{
    m_impl->hashing.wait();
    return l_fingerprint_text(m_impl->hash);
}

void RTM_HOST_COMPILE_STEP::finish(const std::string& design)
{
    finish(design, [&design] { return l_fingerprint(design); });
}

void RTM_HOST_COMPILE_STEP::finish(const std::string& design, RTM_HOST_TEXT_FINGERPRINT& fingerprint)
{
    finish(design, [&fingerprint] { return fingerprint.text(); });
}

void RTM_HOST_COMPILE_STEP::finish(const std::string& design, const std::function<std::string()>& fingerprint)
{
    m_finished = true;
    if (m_input.empty()) return;
    // A directory with no models keeps no record (it is removed with the lock
    // when the lock made it).
    if (!m_recorded) {
        if (l_models(m_dir).empty()) return;
        l_snapshot(m_dir, {}, m_dir + "/" + L_BEFORE_NAME);
    }
    write_record(design.empty() ? std::string() : fingerprint());
}

void RTM_HOST_COMPILE_STEP::write_record(const std::string& output)
{
    const std::string path = m_dir + "/" + L_RECORD_NAME;
    rtm_host_write_all({{path, "input " + m_input + "\noutput " + (output.empty() ? "-" : output) + "\nstage " +
                                   m_stage + "\n"}});
    m_recorded = true;
}
