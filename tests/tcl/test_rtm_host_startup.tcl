# The stand-in host's start-up inside a stock tclsh (`load librtmhost.so
# Rtmhost`): its settings file, and the engine loaded without it. Each case
# runs in a child tclsh of its own.
source [file join [file dirname [info script]] rtm_tcl_test_lib.tcl]

proc write_file {name text} {
    set path [file join $::tmp_dir $name]
    set f [open $path w]
    puts -nonewline $f $text
    close $f
    return $path
}
set ::tmp_dir [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] \
    rtm_tcl_startup_[pid]]
file mkdir $::tmp_dir

# The engine loaded into a shell that never started the host: a clear error,
# no hang.
lassign [run_child "
    set code \[catch {load [list $::engine_lib] Rtm_internal} result\]
    puts \"\$code|\$result\"
" {RTMHOST_INI ""}] status output
check_true "engine without host: child exits" {$status == 0}
check "engine without host" {set output} 0 \
    "1|Internal Error: Sub-system: RTM, File: *\nA Tcl interpreter must exist before registering ::telvora::rtm_internal!" glob

# A settings file with a malformed line fails the host's start-up, naming
# FILE:LINE; nothing is registered, so the engine cannot register either.
set bad [write_file bad.ini "# settings\nRTM_RETIME_RAMS=on\nno equals sign here\n"]
lassign [run_child "
    set code \[catch {load [list $::host_lib] Rtmhost} result\]
    puts \"\$code|\$result\"
    puts \[catch {load [list $::engine_lib] Rtm_internal}\]
" [list RTMHOST_INI $bad]] status output
check "bad settings file" {lindex [split $output \n] 0} 0 "1|$bad:3:*" glob
check "engine after failed start-up" {lindex [split $output \n] 1} 0 1

# A good settings file: the start-up succeeds and the engine's package works.
set good [write_file good.ini "RTM_RETIME_RAMS=on\nrtm_some_key = some value\n"]
lassign [run_child "
    load [list $::host_lib] Rtmhost
    load [list $::engine_lib] Rtm_internal
    puts \[package require ::telvora::rtm_internal\]
    puts \[rtm_get_db_dir_path_string -h\]
    puts done
" [list RTMHOST_INI $good]] status output
check_true "good settings file: child exits" {$status == 0}
check "good settings file" {lindex [split $output \n] 0} 0 "1.0"
check "help prints the usage" {lindex [split $output \n] 1} 0 "Usage: rtm_get_db_dir_path_string"
check "child finished" {lindex [split $output \n] end} 0 "done"

# A missing settings file is bad input too.
lassign [run_child "
    puts \[catch {load [list $::host_lib] Rtmhost} result\]|\$result
" [list RTMHOST_INI [file join $::tmp_dir missing.ini]]] status output
check "missing settings file" {set output} 0 "1|*missing.ini*" glob

# Exiting the shell with the package loaded is clean.
lassign [run_child "
    load [list $::host_lib] Rtmhost
    load [list $::engine_lib] Rtm_internal
    rtm_cfg RTM_RETIME_RAMS on
    exit 0
" {RTMHOST_INI ""}] status output
check_true "clean exit" {$status == 0}
check "nothing printed at exit" {set output} 0 ""

# The libraries find each other by their own folder, wherever it is: a copy
# of the folder loads its own copies, from any working directory.
set copy [file join $::tmp_dir moved]
file mkdir $copy
set program [file join [file dirname $::host_lib] rtm-host]
foreach file [list $::host_lib $::engine_lib $program] { file copy $file $copy }
set resolved {}
foreach line [split [exec ldd [file join $copy rtm-host]] \n] {
    if {[regexp {^\s*(librtm\S*)\s+=>\s+(\S+)} $line -> name where]} { lappend resolved $name $where }
}
check "a moved rtm-host finds the libraries beside it" {set resolved} 0 \
    [list [file tail $::host_lib] [file join $copy [file tail $::host_lib]]]
set here [pwd]
cd $::tmp_dir
lassign [run_child "
    load [list [file join $copy [file tail $::host_lib]]] Rtmhost
    load [list [file join $copy [file tail $::engine_lib]]] Rtm_internal
    puts \[package require ::telvora::rtm_internal\]
    set f \[open /proc/self/maps\]
    set maps \[read \$f\]
    close \$f
    foreach name {[file tail $::host_lib] [file tail $::engine_lib]} {
        foreach line \[split \$maps \n\] {
            if {\[string match *\$name \$line\]} { puts \[lindex \$line end\] }
        }
    }
" {RTMHOST_INI ""}] status output
cd $here
check_true "moved libraries: child exits" {$status == 0}
check "moved libraries load" {lindex [split $output \n] 0} 0 "1.0"
check "only the copies are mapped" {lsort -unique [lrange [split $output \n] 1 end]} 0 \
    [lsort [list [file join $copy [file tail $::host_lib]] [file join $copy [file tail $::engine_lib]]]]

file delete -force $::tmp_dir
finish
