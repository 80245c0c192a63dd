/*
 * Loads nothing: a non-null facade is the whole test, whatever the flag.
 */
#include "host/kcu/kcu_ddb.h"

bool kcu_require_ddb(CMP_FACADE* facade, bool) { return facade != nullptr; }
