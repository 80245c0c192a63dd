/*
 * Turns project assignments given by name into pairs of engine variable and on/off value, driven
 * by one static table. The table fixes the output order, and lookup, resolution and warnings all
 * go through it. Resolution takes the configuration first and falls back to the design's own map,
 * while the warning pass picks out the names that resolution silently skips.
 */
#include "host/design/design_assignments.h"

#include <cctype>

#include "host/cfg/cfg.h"
#include "host/design/design.h"

namespace {

std::string l_lower(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values other than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string l_trim(const std::string& text)
{
    // Text of nothing but spaces ends with b == e and gives an empty string.
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

}  // namespace

// The table is built on the first call and never changes, so pointers to its entries stay valid
// and can be compared to identify an assignment.
const std::vector<DESIGN_PROJECT_ASSIGNMENT>& design_project_assignments()
{
    // 408: registers may be retimed without keeping their power-up values.
    // 409: the flow without power-up initialisation of the routing
    // registers; retimed registers then need extra reset cycles instead.
    static const std::vector<DESIGN_PROJECT_ASSIGNMENT> s_known = {
        {"ALLOW_POWER_UP_DONT_CARE", ACF_VARIABLE_TYPE_ENUM(408), "Allow Power-Up Don't Care", 6},
        {"IGNORE_REGISTER_POWER_UP_INITIALIZATION", ACF_VARIABLE_TYPE_ENUM(409),
         "Ignore Register Power-Up Initialization", 24},
    };
    return s_known;
}

const DESIGN_PROJECT_ASSIGNMENT* design_find_project_assignment(const std::string& name)
{
    const std::string key = l_lower(name);
    for (const DESIGN_PROJECT_ASSIGNMENT& a : design_project_assignments())
        if (l_lower(a.name) == key) return &a;
    return nullptr;
}

bool design_parse_assignment_value(const std::string& text, bool& value)
{
    // For example " On " becomes "on" and parses as true. On failure `value` keeps what the caller
    // put there.
    const std::string v = l_lower(l_trim(text));
    if (v == "on" || v == "true" || v == "yes" || v == "1") {
        value = true;
        return true;
    }
    if (v == "off" || v == "false" || v == "no" || v == "0") {
        value = false;
        return true;
    }
    return false;
}

std::string design_assignment_value_problem(const std::string& text)
{
    return "'" + text + "' is not ON or OFF";
}

std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, bool>> design_resolve_project_assignments(const DESIGN& design)
{
    std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, bool>> values;
    for (const DESIGN_PROJECT_ASSIGNMENT& a : design_project_assignments()) {
        // Only a setting that is set counts as read: the report's table of
        // the settings read lists no unset assignment.
        std::string file;
        int line = 0;
        const bool from_file = cfg_get_file_origin(a.name, file, line);
        const std::string setting = cfg_has_value(a.name) ? cfg_get_value(a.name) : std::string();
        bool value = false;
        // An empty value from a settings file still enters here and fails to parse, so the user
        // gets its place; an empty value without a file origin counts as unset.
        if (!setting.empty() || from_file) {
            if (!design_parse_assignment_value(setting, value))
                throw CFG_FILE_ERROR((from_file ? file + ":" + std::to_string(line) + ": " : std::string()) +
                                     "setting '" + a.name + "': " + design_assignment_value_problem(setting));
            // The design's text for this name is then not even parsed, so a bad value there raises
            // no error here.
            values.emplace_back(a.variable, value);
            continue;
        }
        for (const auto& [name, text] : design.assignments) {
            // Comparing table entries rather than strings matches names in any case. Design names
            // that differ only in case each add a pair.
            if (design_find_project_assignment(name) != &a) continue;
            if (!design_parse_assignment_value(text, value))
                throw DESIGN_INPUT_ERROR("design '" + design.name + "': assignment '" + name +
                                         "': " + design_assignment_value_problem(text));
            values.emplace_back(a.variable, value);
        }
    }
    return values;
}

void design_warn_unknown_assignments(const DESIGN& design, const std::string& path, std::vector<std::string>& warnings)
{
    std::string known;
    // The names are joined with ", " so that the warning can show what would be accepted.
    for (const DESIGN_PROJECT_ASSIGNMENT& a : design_project_assignments())
        known += (known.empty() ? "" : ", ") + std::string(a.name);
    for (const auto& entry : design.assignments)
        if (design_find_project_assignment(entry.first) == nullptr)
            warnings.push_back(path + ": warning: assignment '" + entry.first +
                               "' is not a project assignment of the host (" + known + "); it has no effect");
}
