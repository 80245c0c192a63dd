// Host version texts.
#pragma once

#include <string>

// The tool's full version text; with `with_build`, followed by the build
// description. The stand-in's text is fixed.
std::string ver_get_full_version(bool with_build);
