// Host INI settings service: named settings for the whole process.
//
// Settings come from a file of "KEY=VALUE" lines ('#' starts a comment line,
// blank lines are skipped; spaces around key and value are dropped). Names
// match without regard to case. Booleans read "on", "true", "yes", "1" as on
// and "off", "false", "no", "0" as off; any other text, like a number that
// does not parse whole, answers the fallback. Reads are thread-safe.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

bool cfg_is_on(const std::string& name, bool fallback);
int cfg_get_int_value(const std::string& name, int fallback);
double cfg_get_double_value(const std::string& name, double fallback);
// The setting's text; empty when it is not set.
std::string cfg_get_value(const std::string& name);
// Sets `name` to `text` for the rest of the process.
void cfg_set_value(const std::string& name, const std::string& text);

// ---------------------------------------------------------------------------
// Host-side API
// ---------------------------------------------------------------------------

// A settings file that cannot be read: what() is "FILE:LINE: problem" (or
// "FILE: problem" when no line is concerned).
class CFG_FILE_ERROR : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a settings file; its values replace earlier ones of the same names.
// Nothing is applied when the file has a malformed line.
void cfg_load_file(const std::string& path);
// Reads the file named by the environment variable RTMHOST_INI, if set.
// Returns false when the variable is unset or empty.
bool cfg_load_from_environment();
// Removes one setting, or every setting (tests).
void cfg_unset_value(const std::string& name);
void cfg_clear_all();
// The settings read so far in the process (every read counts, also of an
// unset name), by lower-case name: the name as first read and the current
// text (empty when unset). cfg_clear_read_settings forgets them (tests).
std::vector<std::pair<std::string, std::string>> cfg_get_read_settings();
void cfg_clear_read_settings();

// A setting as it stands now: its name (as the settings file wrote it, else
// in lower case), its text, and the file and line that set it last (empty
// and 0 when cfg_set_value did).
struct CFG_SETTING
{
    std::string name;
    std::string text;
    std::string file;
    int line = 0;
};
// Every setting, by lower-case name. Listing them reads none of them.
std::vector<CFG_SETTING> cfg_get_settings();

// A setting that a settings file set and nothing has read so far: where the
// file set it last, and the name as written there.
struct CFG_UNREAD_SETTING
{
    std::string file;
    int line = 0;
    std::string name;
};
// The settings files' settings that no read has asked for, in the order the
// files were loaded and by line; a value set since by cfg_set_value counts
// as the caller's, not the file's.
std::vector<CFG_UNREAD_SETTING> cfg_get_unread_file_settings();
// Where a settings file set `name` (any case), while the value is still the
// file's: true, with the file and line. Does not count as a read.
bool cfg_get_file_origin(const std::string& name, std::string& file, int& line);
// Whether `name` is set (to any text, empty included). Does not count as a
// read.
bool cfg_has_value(const std::string& name);
