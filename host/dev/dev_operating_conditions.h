// Host operating conditions of the device's timing-model corners.
//
// On the stand-in a timing model's corner enum is its corner index; the
// corner runs at its model's voltage and temperature (the part's models,
// TDB_MANAGER::get_part_timing_models). An enum the part has no model for
// runs at DEV_OPERATING_CONDITIONS_VOLTAGE_MV and 85 - 85 * i degrees
// Celsius. Tests may set others.
#pragma once

constexpr int DEV_OPERATING_CONDITIONS_VOLTAGE_MV = 900;

struct DEV_OPERATING_CONDITIONS
{
    // The voltage (mV) and temperature (degrees Celsius) of a corner enum;
    // false, leaving both as they are, for a negative enum.
    static bool get_vt_from_timing_model_enum(int corner, int& voltage, int& temperature);

    // Host-side API: the conditions of one corner enum; clear restores the
    // defaults of every corner.
    static void set_vt_for_timing_model_enum(int corner, int voltage, int temperature);
    static void clear_vt_overrides();
};
