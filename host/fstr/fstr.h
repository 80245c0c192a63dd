// Host executable identity: which of the host's programs the process is.
#pragma once

enum FSTR_MODULE_ENUM
{
    FSTR_EXECUTABLE_UNKNOWN = 0,
    FSTR_EXECUTABLE_KFIT = 1,  // the fitter (the default of the stand-in)
    FSTR_EXECUTABLE_KSTA = 2,  // the stand-alone timing analyzer
    FSTR_EXECUTABLE_KSHELL = 3,
};

FSTR_MODULE_ENUM fstr_get_module_enum();

// Host-side API.
void fstr_set_module_enum(FSTR_MODULE_ENUM module);
