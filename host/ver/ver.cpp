#include "host/ver/ver.h"

std::string ver_get_full_version(bool with_build)
{
    std::string text = "Version 1.0.0";
    if (with_build) text += " Build 1 (stand-in host)";
    return text;
}
