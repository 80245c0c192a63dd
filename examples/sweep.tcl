# Retimes the design at two targets above its fmax, with power-ups kept and
# with power-ups don't care, and prints one line per request:
#   rtm-host -q tcl examples/sweep.tcl examples/iscas89/s5378.blif
# Every request starts from the design file as it was read and gets a
# project database of its own (sweep_db/N), so no request reuses another's
# models.
file mkdir sweep_db
set n 0
dict for {clock figures} [dict get [rtmhost_analyze] clocks] {
    set fmax [dict get $figures fmax_mhz]
    # A clock without paths of its own has no fmax to aim above.
    if {![string is double -strict $fmax]} continue
    foreach dont_care {OFF ON} {
        rtm_cfg ALLOW_POWER_UP_DONT_CARE $dont_care
        foreach factor {1.5 3.0} {
            set target [format %.0fMHz [expr {$fmax * $factor}]]
            set r [rtmhost_retime --clock $clock=$target --db sweep_db/[incr n]]
            set k [dict get $r clocks $clock]
            puts [format "sweep: clock %s target %s dont_care %s: fmax %s -> %s MHz (%s%%), setup WNS %s ps, %d moves, limit %s" \
                      $clock $target $dont_care [dict get $k fmax_before_mhz] [dict get $k fmax_after_mhz] \
                      [dict get $k gain_percent] [dict get $k setup_wns_ps] [dict get $r registers moves] \
                      [dict get $k limit]]
        }
    }
}
