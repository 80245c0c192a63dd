/*
 * Reads a time or frequency from text into seconds or hertz and prints it back in a chosen unit.
 * is_legal and the constructor both go through l_parse, so they agree on what is legal for the
 * same allow_frequency. The unit table serves both directions: parsing finds a row by name,
 * printing picks it by number.
 */
#include "host/gen/gen_big_time.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/msg/msg.h"

namespace {

struct UNIT
{
    const char* name;
    long double scale;  // seconds or hertz per unit
    bool frequency;
};

// The row order must match BIG_TIME_UNIT, since l_parse and to_string use the enum's values as
// indices here.
const UNIT s_units[] = {
    {"s", 1.0L, false},    {"ms", 1e-3L, false},  {"us", 1e-6L, false},  {"ns", 1e-9L, false},
    {"ps", 1e-12L, false}, {"fs", 1e-15L, false}, {"as", 1e-18L, false}, {"Hz", 1.0L, true},
    {"kHz", 1e3L, true},   {"MHz", 1e6L, true},   {"GHz", 1e9L, true},   {"THz", 1e12L, true},
};
constexpr int s_num_units = static_cast<int>(sizeof s_units / sizeof s_units[0]);

// Returns the row whose name matches without regard to case, or -1. No two names differ by case
// alone, so at most one row can match.
int l_find_unit(const std::string& name)
{
    for (int u = 0; u < s_num_units; ++u) {
        const std::string known = s_units[u].name;
        if (known.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same =
                std::tolower(static_cast<unsigned char>(known[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return u;
    }
    return -1;
}

// Splits the text into its number and unit; returns the is_legal code.
int l_parse(const std::string& text, bool allow_frequency, long double& number, int& unit)
{
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    if (b == e) return BIG_TIME::ERROR_EMPTY;
    const std::string body = text.substr(b, e - b);

    const char* start = body.c_str();
    char* end = nullptr;
    number = std::strtold(start, &end);
    // strtold gives infinity on overflow, so a text such as "1e9999" is refused here as well.
    if (end == start || !std::isfinite(number)) return BIG_TIME::ERROR_NUMBER;
    // strtold also reads "inf", "nan" and hexadecimal forms: decimals only.
    for (const char* p = start; p != end; ++p)
        if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-' || *p == '+' || *p == 'e' ||
              *p == 'E'))
            return BIG_TIME::ERROR_NUMBER;

    std::string rest(end);
    size_t r = 0;
    while (r < rest.size() && std::isspace(static_cast<unsigned char>(rest[r]))) ++r;
    // Blanks at the end are gone already, so only the unit is left: " 2.5 ns " becomes "2.5 ns",
    // then rest goes from " ns" to "ns".
    rest = rest.substr(r);
    if (rest.empty()) {
        unit = BIG_TIME_UNIT_NS;
        return BIG_TIME::LEGAL;
    }
    unit = l_find_unit(rest);
    if (unit < 0 || (s_units[unit].frequency && !allow_frequency)) return BIG_TIME::ERROR_UNIT;
    return BIG_TIME::LEGAL;
}

}  // namespace

int BIG_TIME::is_legal(const std::string& text, bool allow_frequency)
{
    long double number = 0;
    int unit = 0;
    return l_parse(text, allow_frequency, number, unit);
}

BIG_TIME::BIG_TIME(const std::string& text, bool allow_frequency)
{
    long double number = 0;
    int unit = 0;
    const int legal = l_parse(text, allow_frequency, number, unit);
    // Must come before the table is indexed: unit is -1 after an unknown unit name.
    MSG_CHECK_IN(legal == LEGAL, "GEN", __FILE__);
    // "2.5 ns" is stored as 2.5e-9 and "312.50 MHz" as 3.125e8.
    m_value = number * s_units[unit].scale;
    m_is_frequency = s_units[unit].frequency;
}

std::string BIG_TIME::to_string(int unit, int precision, bool show_unit) const
{
    MSG_CHECK_IN(unit >= 0 && unit < s_num_units, "GEN", __FILE__);
    const UNIT& u = s_units[unit];
    std::string out;
    // Zero has no reciprocal; in a unit of its own kind it prints as an ordinary 0.
    if (u.frequency != m_is_frequency && m_value == 0) {
        out = "INF";
    } else {
        // For 2.5 ns printed in MHz, 1 / 2.5e-9 is 4e8 Hz, and dividing by the scale 1e6 gives
        // 400.
        const long double base = u.frequency == m_is_frequency ? m_value : 1.0L / m_value;
        char buf[128];
        // printf takes a negative precision as omitted and would print six decimals, so it is
        // raised to 0.
        std::snprintf(buf, sizeof buf, "%.*Lf", precision < 0 ? 0 : precision, base / u.scale);
        out = buf;
    }
    if (show_unit) {
        out += ' ';
        out += u.name;
    }
    return out;
}
