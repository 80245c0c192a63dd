#include "host/msg/msg.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <set>

namespace {

struct MSG_STATE
{
    std::mutex mutex;
    std::map<std::string, int> channel_levels;
    std::vector<MSG_DEBUG_LINE> debug_lines;
    std::vector<MSG_POSTED> posted;
    std::set<unsigned int> suppressed;
    std::map<unsigned int, MSG_POST_TYPE> registered;
    bool echo = false;
};

MSG_STATE& l_state()
{
    static MSG_STATE state;
    return state;
}

std::string l_lower(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string l_vformat(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

// One "%N!fmt!" placeholder of a catalogue string.
struct PLACEHOLDER
{
    size_t begin;
    size_t end;  // one past the closing '!'
    int index;   // 1-based argument number
    std::string conversion;
};

std::vector<PLACEHOLDER> l_placeholders(const std::string& text)
{
    std::vector<PLACEHOLDER> out;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%' || !std::isdigit(static_cast<unsigned char>(text[i + 1]))) continue;
        size_t j = i + 1;
        int index = 0;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            index = index * 10 + (text[j++] - '0');
        if (j >= text.size() || text[j] != '!') continue;
        const size_t close = text.find('!', j + 1);
        if (close == std::string::npos || close == j + 1) continue;
        out.push_back({i, close + 1, index, text.substr(j + 1, close - j - 1)});
        i = close;
    }
    return out;
}

// An argument fetched from a va_list according to its conversion.
struct ARG
{
    char kind = 0;  // 'i' signed, 'u' unsigned, 'f' double, 's' string, 'p' pointer
    long long i = 0;
    unsigned long long u = 0;
    double f = 0.0;
    std::string s;
    const void* p = nullptr;
};

ARG l_fetch(const std::string& conversion, va_list& args)
{
    ARG arg;
    const char c = conversion.empty() ? 's' : conversion.back();
    const bool is_long_long = conversion.find("ll") != std::string::npos;
    const bool is_long =
        !is_long_long && (conversion.find('l') != std::string::npos || conversion.find('z') != std::string::npos);
    switch (c) {
        case 'd':
        case 'i':
        case 'c':
            arg.kind = 'i';
            arg.i = is_long_long ? va_arg(args, long long) : is_long ? va_arg(args, long) : va_arg(args, int);
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            arg.kind = 'u';
            arg.u = is_long_long ? va_arg(args, unsigned long long)
                    : is_long    ? va_arg(args, unsigned long)
                                 : va_arg(args, unsigned int);
            break;
        case 'f':
        case 'e':
        case 'g':
        case 'E':
        case 'G':
            arg.kind = 'f';
            arg.f = va_arg(args, double);
            break;
        case 'p':
            arg.kind = 'p';
            arg.p = va_arg(args, const void*);
            break;
        default: {
            arg.kind = 's';
            const char* s = va_arg(args, const char*);
            arg.s = s ? s : "(null)";
            break;
        }
    }
    return arg;
}

std::string l_render(const ARG& arg, const std::string& conversion)
{
    // Drop length modifiers: the value was widened when fetched.
    std::string conversion_spec = "%";
    for (char ch : conversion)
        if (ch != 'l' && ch != 'z' && ch != 'h') conversion_spec += ch;
    char buffer[512];
    switch (arg.kind) {
        case 'i': {
            const std::string f = conversion_spec.substr(0, conversion_spec.size() - 1) + "ll" + conversion_spec.back();
            std::snprintf(buffer, sizeof buffer, f.c_str(), arg.i);
            return buffer;
        }
        case 'u': {
            const std::string f = conversion_spec.substr(0, conversion_spec.size() - 1) + "ll" + conversion_spec.back();
            std::snprintf(buffer, sizeof buffer, f.c_str(), arg.u);
            return buffer;
        }
        case 'f':
            std::snprintf(buffer, sizeof buffer, conversion_spec.c_str(), arg.f);
            return buffer;
        case 'p':
            std::snprintf(buffer, sizeof buffer, "%p", arg.p);
            return buffer;
        default:
            return arg.s;
    }
}

void l_echo_locked(const char* kind, unsigned int id, const std::string& text)
{
    if (l_state().echo) std::cerr << kind << " (" << id << "): " << text << '\n';
}

}  // namespace

// ---------------------------------------------------------------------------

MSG_INTERNAL_ERROR_EXCEPTION::MSG_INTERNAL_ERROR_EXCEPTION(std::string expression, std::string sub_system,
                                                           std::string file, int line)
    : m_expression(std::move(expression)),
      m_sub_system(std::move(sub_system)),
      m_file(std::move(file)),
      m_line(line)
{
    m_what = "Internal Error: Sub-system: " + m_sub_system + ", File: " + m_file + ", Line: " + std::to_string(m_line) +
             "\n" + m_expression;
}

void MSG_INTERNAL_ERROR::report(const char* expression, const char* sub_system, const char* file, int line)
{
    throw MSG_INTERNAL_ERROR_EXCEPTION(expression ? expression : "", sub_system ? sub_system : "", file ? file : "",
                                       line);
}

void MSG_INTERNAL_ERROR::report_varg(const char* sub_system, const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = l_vformat(format, args);
    va_end(args);
    throw MSG_INTERNAL_ERROR_EXCEPTION(std::move(text), sub_system ? sub_system : "", file ? file : "", line);
}

// ---------------------------------------------------------------------------

void msg_local_vdebug(const char* sub_system, MSG_D_LEVEL level, const char* format, va_list args)
{
    if (!MSG_D::debug_messages_enabled(sub_system)) return;
    const std::string tag = l_lower(sub_system);
    std::string text = l_vformat(format, args);
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.channel_levels.find(tag);
    if (it == s.channel_levels.end() || static_cast<int>(level) > it->second) return;
    if (s.echo) std::cerr << "debug " << tag << "[" << level << "]: " << text << '\n';
    s.debug_lines.push_back({tag, static_cast<int>(level), std::move(text)});
}

void msg_local_debug(const char* sub_system, MSG_D_LEVEL level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    msg_local_vdebug(sub_system, level, format, args);
    va_end(args);
}

bool MSG_D::debug_messages_enabled(const char* channel)
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.channel_levels.find(l_lower(channel));
    return it != s.channel_levels.end() && it->second >= 0;
}

bool MSG_D::debug_messages_enabled(const char* channel, int level)
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.channel_levels.find(l_lower(channel));
    return it != s.channel_levels.end() && it->second >= 0 && it->second >= level;
}

void MSG_D::post() { msg_local_debug("msg", MSG_D_LEVEL_1, "%s", get_text().c_str()); }

// ---------------------------------------------------------------------------

void MSG_BASE::fill_args(const char* catalogue, va_list args)
{
    std::string text = catalogue ? catalogue : "";
    const size_t slash = text.rfind('/');
    if (slash != std::string::npos) text.resize(slash);

    const std::vector<PLACEHOLDER> holders = l_placeholders(text);
    int max_index = 0;
    std::map<int, std::string> conversion_of;
    for (const PLACEHOLDER& p : holders) {
        max_index = std::max(max_index, p.index);
        conversion_of.emplace(p.index, p.conversion);
    }
    // Arguments are taken in number order; a number no placeholder uses is
    // read as a string pointer.
    std::map<int, ARG> values;
    va_list copy;
    va_copy(copy, args);
    for (int index = 1; index <= max_index; ++index) {
        auto it = conversion_of.find(index);
        values[index] = l_fetch(it == conversion_of.end() ? std::string("s") : it->second, copy);
    }
    va_end(copy);

    std::string out;
    size_t at = 0;
    for (const PLACEHOLDER& p : holders) {
        out.append(text, at, p.begin - at);
        out += l_render(values[p.index], p.conversion);
        at = p.end;
    }
    out.append(text, at, std::string::npos);
    m_text = std::move(out);
}

void MSG_BASE::post()
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    l_echo_locked(m_type == MSG_POST_TYPE_ERROR ? "Error" : "Info", m_id, m_text);
    s.posted.push_back({m_type, m_id, m_text});
}

MSG_INDEX& MSG_INDEX::get_default_index()
{
    static MSG_INDEX index;
    return index;
}

bool MSG_INDEX::is_suppressed(unsigned int id) const
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.suppressed.count(id) != 0;
}

void MSG_INDEX::suppress(unsigned int id)
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.suppressed.insert(id);
}

void MSG_INDEX::unsuppress(unsigned int id)
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.suppressed.erase(id);
}

MSG_ID_REGISTRAR::MSG_ID_REGISTRAR(const unsigned int* ids, const MSG_POST_TYPE* post_types, unsigned long count)
    : m_ids(ids, ids + count)
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (unsigned long i = 0; i < count; ++i) s.registered[ids[i]] = post_types[i];
}

MSG_ID_REGISTRAR::~MSG_ID_REGISTRAR()
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (unsigned int id : m_ids) s.registered.erase(id);
}

// ---------------------------------------------------------------------------

void msg_set_debug_channel(const std::string& channel, int level)
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (level < 0)
        s.channel_levels.erase(l_lower(channel.c_str()));
    else
        s.channel_levels[l_lower(channel.c_str())] = level;
}

const std::vector<std::string>& msg_known_debug_channels()
{
    // The engine's channel, the host's netlist database, timing analysis and
    // timing-netlist memory channels, and the message service's own.
    static const std::vector<std::string> channels{"kdb", "msg", "rtm", "sta", "tdb_memory"};
    return channels;
}

std::vector<MSG_DEBUG_LINE> msg_debug_lines()
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.debug_lines;
}

std::vector<MSG_POSTED> msg_posted_messages()
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.posted;
}

bool msg_registered_post_type(unsigned int id, MSG_POST_TYPE* type)
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.registered.find(id);
    if (it == s.registered.end()) return false;
    if (type) *type = it->second;
    return true;
}

void msg_clear_records()
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.debug_lines.clear();
    s.posted.clear();
}

void msg_set_echo(bool on)
{
    MSG_STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.echo = on;
}
