/*
 * Holds the mode switch in one atomic flag, false at start.
 */
#include "host/sta/sta_tdc_mode.h"

#include <atomic>

namespace {

std::atomic<bool> s_in_tdc_mode{false};

}  // namespace

void sta_set_in_tdc_mode(bool on) { s_in_tdc_mode.store(on); }

bool sta_is_in_tdc_mode() { return s_in_tdc_mode.load(); }
