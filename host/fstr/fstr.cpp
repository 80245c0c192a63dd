/*
 * Keeps the program identity in one atomic, so threads can read and set it without a lock.
 */
#include "host/fstr/fstr.h"

#include <atomic>

namespace {
std::atomic<FSTR_MODULE_ENUM> s_module{FSTR_EXECUTABLE_KFIT};
}

FSTR_MODULE_ENUM fstr_get_module_enum() { return s_module.load(); }

void fstr_set_module_enum(FSTR_MODULE_ENUM module) { s_module.store(module); }
