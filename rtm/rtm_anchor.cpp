// The engine library's first translation unit; the components join beside it.
#include "rtm/rtm_export.h"
