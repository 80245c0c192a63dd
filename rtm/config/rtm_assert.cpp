#include "rtm/config/rtm_assert.h"

#include <cstdarg>
#include <cstdio>

#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

void rtm_dev_assert_failed(const char* file, int line, const char* format, ...)
{
    char message[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (!RTM_CFG::is_dev_ie_disabled()) MSG_INTERNAL_ERROR::report(message, "RTM", file, line);
    RTM_DBG::msg("Internal Warning: Sub-system: %s, File: %s, Line: %d\n%s", "RTM", file, line, message);
}
