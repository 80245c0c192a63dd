// The files and directories a process makes for a while only: temporary
// files that are renamed over their targets, and work directories. Each
// writer registers what it makes and unregisters it once it is renamed or
// removed, so that whoever ends the process early (rtm-host on SIGINT or
// SIGTERM) can remove what is left.
#pragma once

#include <mutex>
#include <string>
#include <vector>

// A new empty file beside `target`, named ".BASE.tmp.XXXXXX", open for
// writing; its name in `name`. Made and registered in one step. -1 (errno
// set) when it cannot be made.
int fio_make_temporary(const std::string& target, std::string& name);
// Registers a path made by other means (a work directory, say). Register
// before making it: removing a path that is not there yet is harmless.
void fio_register_temporary(const std::string& path);
void fio_unregister_temporary(const std::string& path);
// Removes the file and unregisters it.
void fio_drop_temporary(const std::string& path);
// Renames a registered temporary over `target` and unregisters it, as one
// step for fio_remove_temporaries. 0 on success, else the error number
// (the temporary stays registered).
int fio_rename_temporary(const std::string& temporary, const std::string& target);

// Held, nothing is registered, unregistered or removed by another thread:
// a caller renaming several files keeps fio_remove_temporaries waiting
// until all are in place. The functions above may be called while holding it.
std::recursive_mutex& fio_temporaries_mutex();

// Removes every registered path (a directory with all it holds), newest
// first, and forgets them.
void fio_remove_temporaries();
// The registered paths, oldest first.
std::vector<std::string> fio_registered_temporaries();
