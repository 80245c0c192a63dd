// Internal-error checks of the engine: a broken invariant is reported with the
// failed expression, the sub-system tag "RTM", the source file and the line,
// and ends the operation (the host's report throws).
#pragma once

#include "host/msg/msg.h"

#define RTM_ASSERT(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)
