// A host setting for a scope.
#pragma once

#include <string>

#include "host/cfg/cfg.h"
#include "rtm/config/rtm_cfg.h"

// Sets `key` to `value` for the object's lifetime, then back to what it was
// (unset when it was unset or empty). With `refresh`, the engine's options
// are read again after each change; the run-state builds read the settings
// themselves.
class RTM_TEST_SCOPED_SETTING
{
public:
    RTM_TEST_SCOPED_SETTING(const std::string& key, const std::string& value, bool refresh = false)
        : m_key(key),
          m_old(cfg_get_value(key)),
          m_refresh(refresh)
    {
        cfg_set_value(key, value);
        if (m_refresh) RTM_CFG::refresh_all_cfgs();
    }
    ~RTM_TEST_SCOPED_SETTING()
    {
        if (m_old.empty())
            cfg_unset_value(m_key);
        else
            cfg_set_value(m_key, m_old);
        if (m_refresh) RTM_CFG::refresh_all_cfgs();
    }
    RTM_TEST_SCOPED_SETTING(const RTM_TEST_SCOPED_SETTING&) = delete;
    RTM_TEST_SCOPED_SETTING& operator=(const RTM_TEST_SCOPED_SETTING&) = delete;

private:
    std::string m_key;
    std::string m_old;
    bool m_refresh;
};
