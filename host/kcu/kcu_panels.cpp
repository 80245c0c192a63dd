/*
 * Turns registered settings and the INI settings already read into two-column report panels.
 * Registration fills a process-wide list guarded by a mutex; the settings panel copies that list,
 * keeps the entries of the wanted categories and looks each one up among the facade's assignments
 * for its text. Settings must be registered before a panel is built, since unregistered variables
 * do not appear in it.
 */
#include <mutex>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/kcu/kcu.h"
#include "host/rdb/rdb.h"

namespace {

struct L_SETTING
{
    ACF_VARIABLE_TYPE_ENUM variable;
    std::string name;
    unsigned char category;
};

std::mutex s_settings_mutex;
std::vector<L_SETTING> s_settings;

// Finds the value type by trying the option classes in turn: true gives On, 42 gives 42, an enum
// its host text. An assignment of another type gives an empty text, so its row still appears.
std::string l_value_text(const HDB_ASSIGNMENT* assignment)
{
    if (const auto* b = dynamic_cast<const HDB_DERIVED_OPTION<bool>*>(assignment)) return b->get_value() ? "On" : "Off";
    if (const auto* i = dynamic_cast<const HDB_DERIVED_OPTION<int>*>(assignment)) return std::to_string(i->get_value());
    if (const auto* e = dynamic_cast<const HDB_DERIVED_OPTION<ACF_ENUM_VALUE_ENUM>*>(assignment))
        return hdb_get_enum_value_text(e->get_value());
    if (const auto* s = dynamic_cast<const HDB_DERIVED_OPTION<std::string>*>(assignment)) return s->get_value();
    return std::string();
}

}  // namespace

RDB_TABLE_OBJECT* kcu_create_compiler_settings_panel(CMP_FACADE* facade, const char* title,
                                                     const std::vector<unsigned char>& file_categories,
                                                     const std::vector<int>& /*report_types*/)
{
    if (facade == nullptr) return nullptr;
    std::vector<L_SETTING> settings;
    {
        // The copy lets the lock end before the facade and the panel are used; registrations made
        // meanwhile affect only later panels.
        std::lock_guard<std::mutex> lock(s_settings_mutex);
        settings = s_settings;
    }
    RDB_TABLE_OBJECT* panel = rdb_create_rdb_tcl_table(title);
    panel->add_string_row("Option", "Setting", RDB_ROW_END);
    const HDB_OPTION_INTERFACE* options = static_cast<const CMP_FACADE*>(facade)->get_option_interface();
    for (const L_SETTING& setting : settings) {
        bool listed = false;
        for (unsigned char category : file_categories) listed = listed || category == setting.category;
        // Entries outside the categories skip the lookup, so an empty category list leaves just
        // the header row.
        const HDB_ASSIGNMENT* assignment = listed ? options->find_assignment(setting.variable) : nullptr;
        if (assignment != nullptr) panel->add_string_row(setting.name, l_value_text(assignment), RDB_ROW_END);
    }
    return panel;
}

RDB_TABLE_OBJECT* kcu_collect_ini_usage(KCU_FRAMEWORK* framework)
{
    if (framework == nullptr) return nullptr;
    RDB_TABLE_OBJECT* panel = rdb_create_rdb_tcl_table("INI Usage");
    panel->add_string_row("Setting", "Value", RDB_ROW_END);
    for (const auto& [name, value] : cfg_get_read_settings())
        panel->add_string_row(name, value.empty() ? std::string("(not set)") : value, RDB_ROW_END);
    return panel;
}

void kcu_register_setting(ACF_VARIABLE_TYPE_ENUM variable, const std::string& name, unsigned char file_category)
{
    std::lock_guard<std::mutex> lock(s_settings_mutex);
    for (L_SETTING& setting : s_settings) {
        // A match is rewritten in place, so the push below runs only for a new variable and no
        // variable gets two rows.
        if (setting.variable != variable) continue;
        setting.name = name;
        setting.category = file_category;
        return;
    }
    s_settings.push_back({variable, name, file_category});
}

void kcu_clear_settings()
{
    std::lock_guard<std::mutex> lock(s_settings_mutex);
    s_settings.clear();
}
