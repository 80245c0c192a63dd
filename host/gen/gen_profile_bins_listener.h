// Host side of the profile bins: one listener told of every open and close
// of a bin made on the thread that set it (bins opened on workers are not
// reported, so that what it is told is in one fixed order).
#pragma once

#include <functional>

// `opened` true at an open, false at a close; called after the bin's record
// is updated, with no lock held. An empty function removes the listener.
using GEN_PROFILE_BIN_LISTENER = std::function<void(const char* name, bool opened)>;
void gen_profile_bins_set_listener(GEN_PROFILE_BIN_LISTENER listener);
