// Host memory tracker: sub-system registration.
//
// Each engine source file registers its sub-system when it is loaded (one
// static MEM_INITIALIZER per file). The tracker only counts registrations;
// the count is what the command-line host and the tests read back.
#pragma once

#include <string>

class MEM_INITIALIZER
{
public:
    explicit MEM_INITIALIZER(const char* sub_system);
    MEM_INITIALIZER(const MEM_INITIALIZER&) = delete;
    MEM_INITIALIZER& operator=(const MEM_INITIALIZER&) = delete;
};

// ---------------------------------------------------------------------------
// Host-side API
// ---------------------------------------------------------------------------

// How many times `sub_system` was registered in this process (0 if never).
int mem_registration_count(const std::string& sub_system);
