// Host primitive descriptions: the printable names of primitive types.
#pragma once

struct WYS_INFO
{
    // The name of a primitive type in the given implementation (1: the
    // physical primitive). "UNKNOWN" for a type outside the table.
    static const char* get_string_name(short prim_type, int implementation);
};
