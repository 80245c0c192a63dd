// Host paths and environment: the project's database directory and whether
// the host runs its interactive shell.
//
// Thread-safe. The stand-in has no project on disk: the database directory
// is the system's temporary directory until the host sets another one.
#pragma once

#include <string>

// The directory where the project's database files go.
std::string gen_get_db_dir_path_string();
// The project's directory, ending in '/': the current directory until the
// host sets another one.
std::string gen_get_project_dir_path();
// Whether the host runs its interactive (GUI) shell; false unless set.
bool gen_get_is_qt();

// ---------------------------------------------------------------------------
// Host-side API
// ---------------------------------------------------------------------------

// An empty path restores the temporary directory.
void gen_set_db_dir_path_string(const std::string& path);
void gen_set_is_qt(bool on);
// An empty path restores the current directory; a missing final '/' is
// added.
void gen_set_project_dir_path(const std::string& path);
