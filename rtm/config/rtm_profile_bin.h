// A host profile bin with the engine's tag "RTM", opened for a scope and
// closed on every way out of it.
#pragma once

#include "host/gen/gen_profile_bins.h"

class RTM_PROFILE_BIN
{
public:
    explicit RTM_PROFILE_BIN(const char* name, unsigned int level = 0x7FFFFFFFu, const char* description = nullptr)
        : m_name(name)
    {
        GEN_PROFILE_BINS::open_with_tag(name, "RTM", level, description);
    }
    ~RTM_PROFILE_BIN() { GEN_PROFILE_BINS::close(m_name); }
    RTM_PROFILE_BIN(const RTM_PROFILE_BIN&) = delete;
    RTM_PROFILE_BIN& operator=(const RTM_PROFILE_BIN&) = delete;

private:
    const char* m_name;
};
