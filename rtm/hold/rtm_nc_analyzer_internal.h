// Helpers shared by the sources of the negative-cycle analyzer.
#pragma once

#include <initializer_list>
#include <string>

class RBF_EDGE;

// printf-style text of any length.
std::string rtm_nc_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The constraint is present and of one of the kinds.
bool rtm_nc_is_kind(const RBF_EDGE* e, std::initializer_list<int> kinds);
// A setup or h_setup constraint of negative weight.
bool rtm_nc_is_negative_setup(const RBF_EDGE* e);
// arch, s_hold, d_hold or restrict.
bool rtm_nc_is_short_kind(const RBF_EDGE* e);
// The kinds whose netlist path is a stretch between two keepers: basic,
// setup, h_setup, arch, s_hold, d_hold, ram_latency and restrict.
bool rtm_nc_is_path_kind(int type);
// The kinds that constrain one node: !touch, backward, forward, bounded,
// power_up, vlat and synch_fw_only.
bool rtm_nc_is_node_kind(int type);
// RTM_NC_ANALYZER_VERBOSE with the host's "RTM" debug messages at level 2.
bool rtm_nc_verbose();
