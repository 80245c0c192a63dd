/*
 * Keeps one process-wide table of text settings under lower-case names, filled by settings files
 * or setter calls and parsed to a bool, int or double anew at each read. The value getters go
 * through l_lookup, which also records the name asked for, so that file settings no code has read
 * can be listed later. Values and origins are guarded by `mutex`, the read names by `read_mutex`;
 * where both are held, `mutex` is taken first. Queries about the table itself, such as
 * cfg_has_value, do not count as reads.
 */
#include "host/cfg/cfg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

struct CFG_STORE
{
    std::shared_mutex mutex;
    std::map<std::string, std::string> values;  // lower-case name -> text
    // The names read so far: lower-case name -> the name as first read.
    std::shared_mutex read_mutex;
    std::map<std::string, std::string> read_names;
    // Where a settings file set a name last (guarded by `mutex`): lower-case
    // name -> load order, line, file and the name as written.
    struct ORIGIN
    {
        // `load` counts files in load order, so settings of several files sort by file first and
        // by line within it.
        int load = 0, line = 0;
        std::string file, name;
    };
    std::map<std::string, ORIGIN> origins;
    int loads = 0;
};

// Built on the first call, which C++ makes thread-safe, so static initialisers elsewhere may use
// settings too.
CFG_STORE& l_store()
{
    static CFG_STORE store;
    return store;
}

std::string l_key(const std::string& name)
{
    std::string key = name;
    // The cast matters: std::tolower is undefined for negative char values.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::string l_trim(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

void l_record_read(CFG_STORE& s, const std::string& key, const std::string& name)
{
    {
        // The shared lock comes first so that repeated reads of a known name do not block each
        // other.
        std::shared_lock<std::shared_mutex> lock(s.read_mutex);
        if (s.read_names.count(key) != 0) return;
    }
    std::unique_lock<std::shared_mutex> lock(s.read_mutex);
    // Another thread may have added the key between the two locks; emplace then keeps its
    // spelling.
    s.read_names.emplace(key, name);
}

bool l_lookup(const std::string& name, std::string* text)
{
    CFG_STORE& s = l_store();
    const std::string key = l_key(name);
    // Recorded before the lookup, so a name that is not set counts as read too.
    l_record_read(s, key, name);
    std::shared_lock<std::shared_mutex> lock(s.mutex);
    auto it = s.values.find(key);
    if (it == s.values.end()) return false;
    *text = it->second;
    return true;
}

}  // namespace

bool cfg_is_on(const std::string& name, bool fallback)
{
    std::string text;
    if (!l_lookup(name, &text)) return fallback;
    // l_key serves here to fold the case of the value: " Yes " becomes "yes".
    const std::string v = l_key(l_trim(text));
    if (v == "on" || v == "true" || v == "yes" || v == "1") return true;
    if (v == "off" || v == "false" || v == "no" || v == "0") return false;
    return fallback;
}

namespace {
// The trimmed value of a set key parsed whole by parse(text, end), or the
// fallback when the key is unset, empty, out of range or not a number.
template <class T, class PARSE>
T l_get_number(const std::string& name, T fallback, PARSE parse)
{
    std::string text;
    if (!l_lookup(name, &text)) return fallback;
    text = l_trim(text);
    // Needed because strtoll and strtod take empty text as 0 with `end` at its terminator, which
    // would pass the test below.
    if (text.empty()) return fallback;
    // The strto functions set errno on a range error but never reset it, so an old error would
    // reject a good value.
    errno = 0;
    char* end = nullptr;
    T value = fallback;
    // The whole text must be used up: "12ms" stops at the 'm' and gives the fallback.
    if (!parse(text.c_str(), &end, value) || errno != 0 || *end != '\0') return fallback;
    return value;
}
}  // namespace

int cfg_get_int_value(const std::string& name, int fallback)
{
    return l_get_number<int>(name, fallback, [](const char* text, char** end, int& value) {
        // Base 0 takes the prefix into account: "0x10" is 16 and "010" is 8.
        const long long v = std::strtoll(text, end, 0);
        // Checked before narrowing: 2147483648 gives the fallback instead of wrapping to a
        // negative int.
        if (v < -2147483648LL || v > 2147483647LL) return false;
        value = static_cast<int>(v);
        return true;
    });
}

double cfg_get_double_value(const std::string& name, double fallback)
{
    return l_get_number<double>(name, fallback, [](const char* text, char** end, double& value) {
        // No range test is needed here: "1e999" sets errno, which the caller checks.
        value = std::strtod(text, end);
        return true;
    });
}

std::string cfg_get_value(const std::string& name)
{
    std::string text;
    // An unset name leaves the text empty, the same as a name set to nothing; cfg_has_value tells
    // them apart.
    l_lookup(name, &text);
    return text;
}

void cfg_set_value(const std::string& name, const std::string& text)
{
    CFG_STORE& s = l_store();
    std::unique_lock<std::shared_mutex> lock(s.mutex);
    s.values[l_key(name)] = text;
    // The value no longer comes from a file, so the name also leaves the list of unread file
    // settings.
    s.origins.erase(l_key(name));
}

void cfg_unset_value(const std::string& name)
{
    CFG_STORE& s = l_store();
    std::unique_lock<std::shared_mutex> lock(s.mutex);
    s.values.erase(l_key(name));
    s.origins.erase(l_key(name));
}

// The read names and the load counter stay as they are.
void cfg_clear_all()
{
    CFG_STORE& s = l_store();
    std::unique_lock<std::shared_mutex> lock(s.mutex);
    s.values.clear();
    s.origins.clear();
}

namespace {

constexpr size_t l_max_line = size_t{64} << 20;  // bytes of a line

// The next line of a settings file (its end dropped); false at the end. A
// NUL byte or a line longer than l_max_line ends the read with an error.
bool l_next_line(std::istream& in, const std::string& path, int number, std::string& line)
{
    line.clear();
    char buffer[1 << 12];
    for (;;) {
        // Takes at most 4095 characters and leaves the '\n' in the stream; a longer line is put
        // together over several rounds.
        in.get(buffer, sizeof buffer, '\n');
        const size_t got = static_cast<size_t>(in.gcount());
        // Searches only the characters read, as get() adds a NUL of its own after them.
        if (std::memchr(buffer, 0, got) != nullptr)
            throw CFG_FILE_ERROR(path + ":" + std::to_string(number) + ": NUL byte in the text");
        line.append(buffer, got);
        if (line.size() > l_max_line)
            throw CFG_FILE_ERROR(path + ":" + std::to_string(number) + ": line longer than " +
                                 std::to_string(l_max_line) + " bytes");
        // A last line without a newline still counts; after a final newline there is nothing left
        // and the read ends.
        if (in.eof()) return !line.empty();
        if (in.fail()) in.clear();  // nothing read: at the line's end
        if (in.peek() == '\n') {
            in.ignore();
            return true;
        }
        if (in.eof()) return !line.empty();
    }
}

}  // namespace

void cfg_load_file(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw CFG_FILE_ERROR(path + ": cannot open the settings file");

    // Parse everything first: a malformed line leaves the settings untouched.
    std::vector<std::pair<std::string, std::string>> parsed;
    std::vector<int> lines;
    std::string line;
    int number = 0;
    while (l_next_line(in, path, number + 1, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = l_trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        // Splits at the first '=', so "a=b=c" sets a to "b=c".
        const size_t eq = trimmed.find('=');
        if (eq == std::string::npos)
            throw CFG_FILE_ERROR(path + ":" + std::to_string(number) + ": expected KEY=VALUE, found '" + trimmed + "'");
        const std::string key = l_trim(trimmed.substr(0, eq));
        if (key.empty()) throw CFG_FILE_ERROR(path + ":" + std::to_string(number) + ": empty setting name");
        for (char c : key)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/'))
                throw CFG_FILE_ERROR(path + ":" + std::to_string(number) + ": invalid character in setting name '" +
                                     key + "'");
        // '#' starts a comment only at the start of a line: "a=1 # x" stores "1 # x".
        parsed.emplace_back(key, l_trim(trimmed.substr(eq + 1)));
        lines.push_back(number);
    }
    if (in.bad()) throw CFG_FILE_ERROR(path + ": read error");

    CFG_STORE& s = l_store();
    // Held over the whole loop, so no reader finds the file half applied.
    std::unique_lock<std::shared_mutex> lock(s.mutex);
    const int load = ++s.loads;
    for (size_t k = 0; k < parsed.size(); ++k) {
        const std::string lower = l_key(parsed[k].first);
        // A name given twice keeps its last value, and its origin then points to that later line.
        s.values[lower] = parsed[k].second;
        s.origins[lower] = {load, lines[k], path, parsed[k].first};
    }
}

std::vector<CFG_UNREAD_SETTING> cfg_get_unread_file_settings()
{
    CFG_STORE& s = l_store();
    std::vector<std::pair<std::pair<int, int>, CFG_UNREAD_SETTING>> unread;
    {
        std::shared_lock<std::shared_mutex> lock(s.mutex);
        // l_record_read lets go of `read_mutex` before l_lookup takes `mutex`, so this order
        // cannot deadlock with a lookup.
        std::shared_lock<std::shared_mutex> read_lock(s.read_mutex);
        for (const auto& [key, o] : s.origins)
            if (s.read_names.count(key) == 0) unread.push_back({{o.load, o.line}, {o.file, o.line, o.name}});
    }
    // The map yields names alphabetically; this puts them in file order. A line sets one name, so
    // no two entries tie.
    std::sort(unread.begin(), unread.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CFG_UNREAD_SETTING> out;
    for (auto& u : unread) out.push_back(std::move(u.second));
    return out;
}

// Leaves `file` and `line` untouched when it returns false.
bool cfg_get_file_origin(const std::string& name, std::string& file, int& line)
{
    CFG_STORE& s = l_store();
    std::shared_lock<std::shared_mutex> lock(s.mutex);
    const auto it = s.origins.find(l_key(name));
    if (it == s.origins.end()) return false;
    file = it->second.file;
    line = it->second.line;
    return true;
}

bool cfg_has_value(const std::string& name)
{
    CFG_STORE& s = l_store();
    std::shared_lock<std::shared_mutex> lock(s.mutex);
    return s.values.count(l_key(name)) != 0;
}

std::vector<CFG_SETTING> cfg_get_settings()
{
    CFG_STORE& s = l_store();
    std::shared_lock<std::shared_mutex> lock(s.mutex);
    std::vector<CFG_SETTING> out;
    out.reserve(s.values.size());
    for (const auto& [key, text] : s.values) {
        const auto o = s.origins.find(key);
        if (o == s.origins.end())
            out.push_back({key, text, std::string(), 0});
        else
            out.push_back({o->second.name, text, o->second.file, o->second.line});
    }
    return out;
}

// Returns false when the variable is unset or empty; a file that cannot be loaded throws
// CFG_FILE_ERROR from cfg_load_file.
bool cfg_load_from_environment()
{
    const char* path = std::getenv("RTMHOST_INI");
    if (path == nullptr || *path == '\0') return false;
    cfg_load_file(path);
    return true;
}

// Pairs each name as first read with its present text, empty when unset. The locks are taken one
// after the other, so the texts may be newer than the list of names.
std::vector<std::pair<std::string, std::string>> cfg_get_read_settings()
{
    CFG_STORE& s = l_store();
    std::vector<std::pair<std::string, std::string>> read;
    {
        std::shared_lock<std::shared_mutex> lock(s.read_mutex);
        for (const auto& [key, name] : s.read_names) read.emplace_back(key, name);
    }
    std::shared_lock<std::shared_mutex> lock(s.mutex);
    for (auto& [key, name] : read) {
        auto it = s.values.find(key);
        // The pair is reused: it held key and name and now takes name and text, so the lookup has
        // to come before this line.
        key = name;
        name = it == s.values.end() ? std::string() : it->second;
    }
    return read;
}

// File settings count as unread again until their next lookup.
void cfg_clear_read_settings()
{
    CFG_STORE& s = l_store();
    std::unique_lock<std::shared_mutex> lock(s.read_mutex);
    s.read_names.clear();
}
