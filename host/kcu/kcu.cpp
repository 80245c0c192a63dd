/*
 * Builds the one framework object on the first call to get_kcu_instance.
 */
#include "host/kcu/kcu.h"

KCU_FRAMEWORK* KCU_FRAMEWORK::get_kcu_instance()
{
    static KCU_FRAMEWORK s_instance;
    return &s_instance;
}
