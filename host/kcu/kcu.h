// Host compiler-utility framework: the process-wide handle on the running
// compile, from which engine code outside a request (its Tcl commands) takes
// the current project facade.
//
// Set up by the host (and by tests); read on the host's Tcl thread.
#pragma once

#include <string>
#include <vector>

#include "host/hdb/hdb.h"

class CMP_FACADE;

class KCU_FRAMEWORK
{
public:
    // The process-wide instance.
    static KCU_FRAMEWORK* get_kcu_instance();

    // The facade of the open project; null while none is open.
    CMP_FACADE* get_facade() const { return m_facade; }

    // Host-side API: the facade is not owned (null closes the project).
    void set_facade(CMP_FACADE* facade) { m_facade = facade; }

private:
    KCU_FRAMEWORK() = default;

    CMP_FACADE* m_facade = nullptr;
};

// ---------------------------------------------------------------------------
// Report panels of the compile (kcu_panels.cpp)
// ---------------------------------------------------------------------------

class RDB_TABLE_OBJECT;

// A new settings panel titled `title`: header {"Option", "Setting"}, then one
// row per project assignment of the facade whose variable is registered
// (kcu_register_setting) with one of the file categories, in the order of
// registration. The stand-in has one panel layout for every report type;
// `report_types` is not read. Null without a facade.
RDB_TABLE_OBJECT* kcu_create_compiler_settings_panel(CMP_FACADE* facade, const char* title,
                                                     const std::vector<unsigned char>& file_categories,
                                                     const std::vector<int>& report_types);
// A new panel titled "INI Usage": header {"Setting", "Value"}, then the INI
// settings the process has read (cfg_get_read_settings), by name, with their
// current text ("(not set)" for an unset or empty one). Null without a framework.
RDB_TABLE_OBJECT* kcu_collect_ini_usage(KCU_FRAMEWORK* framework);

// Host-side API: the settings panels' names and file categories of the
// assignment variables (a later registration of a variable replaces its
// name and category, keeping its place); kcu_clear_settings forgets them.
void kcu_register_setting(ACF_VARIABLE_TYPE_ENUM variable, const std::string& name, unsigned char file_category);
void kcu_clear_settings();
