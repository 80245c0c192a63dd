// Internal-error checks of the engine: a broken invariant is reported with the
// failed expression, the sub-system tag "RTM", the source file and the line,
// and ends the operation (the host's report throws).
//
// Developer assertions either end the operation the same way or, when the
// process-wide switch RTM_CFG::is_dev_ie_disabled() turns them off, only
// write a warning to the debug log.
#pragma once

#include "host/msg/msg.h"

#define RTM_ASSERT(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)

// A failed developer assertion at file:line with a printf-style message: an
// internal error while developer assertions are on, else the debug-log line
// "Internal Warning: Sub-system: RTM, File: F, Line: N" followed by the
// message on the next line, and the caller carries on. The message is cut at
// 4095 characters.
void rtm_dev_assert_failed(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Checks `expr`; on failure reports the message (a printf format and its
// arguments) as a developer assertion. Returns only when the assertion merely
// warned, so the code after it must cope with `expr` being false.
#define RTM_DEV_ASSERT(expr, ...)                                                                                      \
    ((expr) ? static_cast<void>(0) : rtm_dev_assert_failed(__FILE__, __LINE__, __VA_ARGS__))
