// Host facts about the running project and process: where the project's
// output files go, and whether the process is the host's main GUI
// executable.
//
// Thread-safe.
#pragma once

#include <string>

// The directory of the project's output files, ending in '/': the current
// directory until the host sets another one.
std::string gen_get_project_output_directory();
// Whether the process is the host's main GUI executable; false unless set
// (rtm-host is not).
bool gen_get_is_telvora_exe();

// ---------------------------------------------------------------------------
// Host-side API
// ---------------------------------------------------------------------------

// An empty path restores the current directory; a missing final '/' is
// added.
void gen_set_project_output_directory(const std::string& path);
void gen_set_is_telvora_exe(bool on);
