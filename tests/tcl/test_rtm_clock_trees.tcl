# rtm_dump_re_clock_trees in a stock tclsh: the two files in the current
# directory, the errors of a missing design and of files that cannot be
# written, and the gid self-check that replaces the dump.
source [file join [file dirname [info script]] rtm_tcl_test_lib.tcl]

set ::tmp_dir [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] rtm_tcl_trees_[pid]]
file mkdir $::tmp_dir
set ::s27 [file join $::env(RTM_TEST_SOURCE_DIR) examples iscas89 s27.blif]

proc read_file {path} {
    set f [open $path r]
    set text [read $f]
    close $f
    return $text
}

load $::host_lib Rtmhost
load $::engine_lib Rtm_internal
set old_dir [pwd]
cd $::tmp_dir

check "without a design" {rtm_dump_re_clock_trees} 1 "no design is open; use rtmhost_open_design FILE"
check_true "nothing written without a design" {![file exists re_forest.dot] && ![file exists re_hop.dump]}

check "open s27" [list rtmhost_open_design $::s27] 0 ""
check "dump" {rtm_dump_re_clock_trees} 0 ""
set dot [read_file re_forest.dot]
check "dot header" {join [lrange [split $dot \n] 0 3] |} 0 "digraph drc \{|size=\"7.5,10\"|fontsize=30|center=true"
check "dot end" {string range $dot end-1 end} 0 "\}\n"
# Every line between the header and the end is one quoted parent -> child edge.
set edges [lrange [split [string trimright $dot \n] \n] 4 end-1]
check_true "the clock trees have edges" {[llength $edges] > 0}
set bad {}
foreach line $edges {
    if {![regexp {^"([^"\\]|\\.)+" -> "([^"\\]|\\.)+"$} $line]} { lappend bad $line }
}
check "edge lines" {set bad} 0 {}
check_true "hop dump written" {[file size re_hop.dump] > 0}

# A dot file that cannot be created: an error naming it; the old hop dump stays.
file delete re_forest.dot
file mkdir re_forest.dot
check "open failed" {rtm_dump_re_clock_trees} 1 "dump_re_clock_trees: open failed: [file join [pwd] re_forest.dot]"
file delete re_forest.dot

# A dot file whose writes fail: an error, and the file is taken away again.
file link -symbolic re_forest.dot /dev/full
check "dot write failed" {rtm_dump_re_clock_trees} 1 "dump_re_clock_trees: write failed: [file join [pwd] re_forest.dot]"
check_true "dot file removed" {[catch {file lstat re_forest.dot st}]}

# A hop dump that cannot be written: an error, and no file of this dump stays.
file delete re_hop.dump
file link -symbolic re_hop.dump /dev/full
check "write failed" {rtm_dump_re_clock_trees} 1 "dump_re_clock_trees: write failed: [file join [pwd] re_hop.dump]"
check_true "no partial files" {![file exists re_forest.dot] && [catch {file lstat re_hop.dump st}]}

# With the self-check key on the command checks the device's gids instead.
set ini [file join $::tmp_dir check.ini]
set f [open $ini w]
puts $f "rtm_clock_map_check_all_valid_gids=on"
close $f
lassign [run_child "
    load [list $::host_lib] Rtmhost
    load [list $::engine_lib] Rtm_internal
    rtmhost_open_design [list $::s27]
    cd [list $::tmp_dir]
    puts \[catch rtm_dump_re_clock_trees result\]|\$result
    puts \[file exists re_forest.dot\]
" [list RTMHOST_INI $ini]] status output
# (reader warnings come first)
check "self-check instead of the dump" {join [lrange [split $output \n] end-1 end] " / "} 0 "0| / 0"

cd $old_dir
file delete -force $::tmp_dir
finish
