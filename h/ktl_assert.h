// Internal-error check of the container library: a failed check reports the
// expression, the sub-system "RTM" and the container's header name.
#pragma once

#include "host/msg/msg.h"

#define KTL_ASSERT(expr, header) MSG_CHECK_IN(expr, "RTM", header)
