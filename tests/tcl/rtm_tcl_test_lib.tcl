# Shared checks of the Tcl-level tests, run by a stock tclsh.
#
# The paths of the two libraries come from the environment:
#   RTM_TEST_RTMHOST_LIB  the stand-in host (librtmhost.so)
#   RTM_TEST_RTM_LIB      the engine (librtm.so)
# A script sources this file, runs its checks and ends with `finish`, which
# prints the closing line and exits non-zero when a check failed.

foreach var {RTM_TEST_RTMHOST_LIB RTM_TEST_RTM_LIB} {
    if {![info exists ::env($var)] || ![file exists $::env($var)]} {
        puts stderr "[file tail [info script]]: set $var to the library's path"
        exit 2
    }
}
set ::host_lib $::env(RTM_TEST_RTMHOST_LIB)
set ::engine_lib $::env(RTM_TEST_RTM_LIB)
set ::checks 0
set ::failures 0

proc fail {name text} {
    incr ::failures
    puts "FAIL: $name: $text"
}

# Runs `script` at the caller's level and compares its return code (0 ok,
# 1 error) and result. `match` is "exact", "glob" or "tail" (the result ends
# with `expected`).
proc check {name script code expected {match exact}} {
    incr ::checks
    set got_code [catch {uplevel 1 $script} got]
    if {$got_code != $code} {
        fail $name "code $got_code, expected $code; result: $got"
        return
    }
    switch -- $match {
        exact { set ok [string equal $got $expected] }
        glob  { set ok [string match $expected $got] }
        tail  { set ok [string equal [string range $got end-[expr {[string length $expected] - 1}] end] $expected] }
        default { error "unknown match $match" }
    }
    if {!$ok} { fail $name "result \"$got\", expected ($match) \"$expected\"" }
}

proc check_true {name condition} {
    incr ::checks
    if {![uplevel 1 [list expr $condition]]} { fail $name "not true: $condition" }
}

# Runs a script in a fresh tclsh; returns {exit-code output}. Output holds
# stdout and stderr.
proc run_child {script {env_changes {}}} {
    set file [file tempfile path rtm_tcl_child.tcl]
    puts $file $script
    close $file
    # Whole-array operations on env would drop its link to the process
    # environment: change and restore single entries only.
    set saved {}
    foreach {k v} $env_changes {
        if {[info exists ::env($k)]} { lappend saved $k [list 1 $::env($k)] } else { lappend saved $k {0 {}} }
        if {$v eq ""} { unset -nocomplain ::env($k) } else { set ::env($k) $v }
    }
    set code [catch {exec [info nameofexecutable] $path 2>@1} output options]
    foreach {k old} $saved {
        if {[lindex $old 0]} { set ::env($k) [lindex $old 1] } else { unset -nocomplain ::env($k) }
    }
    file delete $path
    if {$code == 0} { return [list 0 $output] }
    set status 1
    set error_code [dict get $options -errorcode]
    if {[lindex $error_code 0] eq "CHILDSTATUS"} { set status [lindex $error_code 2] }
    return [list $status $output]
}

proc finish {} {
    set name [file tail [info script]]
    if {$::failures > 0} {
        puts "$name: $::failures of $::checks checks FAILED"
        exit 1
    }
    puts "$name: all $::checks checks passed"
    exit 0
}
