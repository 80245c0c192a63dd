// The engine library exports only the symbols marked RTM_EXPORT; rtm/librtm.map
// lists them for the linker and a test keeps the two in step.
#pragma once

#define RTM_EXPORT __attribute__((visibility("default")))
