// Host primitive descriptions: the printable names of primitive types and
// their port maps.
#pragma once

#include <vector>

// One port of a primitive's port map: its port type, its width in bits and
// its direction.
struct WYS_PORT_MAP_ENTRY
{
    int port_type;
    int size;
    bool is_input;
};

struct WYS_INFO
{
    // The ports of a primitive type in the given implementation (1: the
    // physical primitive), in the host's map order. The flip-flop's map has
    // single-bit inputs (data, clock, enable, the clears and the alternate
    // load) and its register output; other types have an empty map.
    static const std::vector<WYS_PORT_MAP_ENTRY>& get_port_map(short prim_type, int implementation);

    // The name of a primitive type in the given implementation (1: the
    // physical primitive). "UNKNOWN" for a type outside the table.
    static const char* get_string_name(short prim_type, int implementation);
};
