// Host design-database access of the compiler-utility framework.
#pragma once

class CMP_FACADE;

// Makes sure the facade's design database is loaded (with `load`, loading it
// when it is not). The stand-in keeps the design database in memory for the
// life of the facade, so this only answers whether there is one: false for a
// null facade.
bool kcu_require_ddb(CMP_FACADE* facade, bool load);
