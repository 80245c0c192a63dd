// Symbols of the engine's shared library are hidden unless marked RTM_EXPORT.
#pragma once

#define RTM_EXPORT __attribute__((visibility("default")))
