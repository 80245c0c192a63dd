#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "host/hdb/hdb.h"
#include "host/msg/msg.h"

namespace {

bool l_read_long(const std::string& text, long& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

[[noreturn]] void l_bad_text(const std::string& value)
{
    MSG_INTERNAL_ERROR::report_varg("HDB", __FILE__, __LINE__, "Assignment value '%s' does not read as its type",
                                    value.c_str());
}

}  // namespace

void HDB_ASSIGNMENT::set_value(const std::string& value, const char* /*name_space*/)
{
    if (auto* text = dynamic_cast<HDB_DERIVED_OPTION<std::string>*>(this)) {
        text->set_stored_value(value);
        return;
    }
    if (auto* flag = dynamic_cast<HDB_DERIVED_OPTION<bool>*>(this)) {
        if (value == "on" || value == "true" || value == "1")
            flag->set_stored_value(true);
        else if (value == "off" || value == "false" || value == "0")
            flag->set_stored_value(false);
        else
            l_bad_text(value);
        return;
    }
    long number = 0;
    if (!l_read_long(value, number)) l_bad_text(value);
    if (auto* integer = dynamic_cast<HDB_DERIVED_OPTION<int>*>(this)) {
        if (number < INT_MIN || number > INT_MAX) l_bad_text(value);
        integer->set_stored_value(static_cast<int>(number));
        return;
    }
    if (auto* enumerated = dynamic_cast<HDB_DERIVED_OPTION<ACF_ENUM_VALUE_ENUM>*>(this)) {
        if (number < 0 || number > 0xFFFF) l_bad_text(value);
        enumerated->set_stored_value(static_cast<ACF_ENUM_VALUE_ENUM>(number));
        return;
    }
    MSG_INTERNAL_ERROR::report("known assignment type", "HDB", __FILE__, __LINE__);
}

HDB_ASSIGNMENT* HDB_ASGN_INSTANCE::create_assignment(const HDB_ASGN_DESCRIPTION& description)
{
    long number = 0;
    if (description.m_kind != HDB_ASGN_DESCRIPTION::KIND_GLOBAL_VARIABLE || m_options == nullptr ||
        !l_read_long(description.m_value, number) || number < INT_MIN || number > INT_MAX)
        return nullptr;
    m_options->set_int(description.m_variable, static_cast<int>(number));
    return const_cast<HDB_ASSIGNMENT*>(m_options->find_assignment(description.m_variable));
}
