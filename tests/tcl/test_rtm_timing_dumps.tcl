# rtm_dump_drix_reg_timing_data and rtm_dump_wire_timing_data in a stock
# tclsh: the files in the current directory, the stage rule of the wire dump,
# and files that cannot be written.
source [file join [file dirname [info script]] rtm_tcl_test_lib.tcl]

set ::tmp_dir [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] rtm_tcl_dumps_[pid]]
file mkdir $::tmp_dir
set ::s27 [file join $::env(RTM_TEST_SOURCE_DIR) examples iscas89 s27.blif]

proc read_lines {path} {
    set f [open $path r]
    set text [read $f]
    close $f
    return [split [string trimright $text \n] \n]
}

load $::host_lib Rtmhost
load $::engine_lib Rtm_internal
set old_dir [pwd]
cd $::tmp_dir

check "open s27" [list rtmhost_open_design $::s27] 0 ""

# Register sites: three corner_list lines and one file per loaded model, each
# opened by the header (s27 places no register at a register site).
check "register-site dump" {rtm_dump_drix_reg_timing_data} 0 ""
set corners [read_lines corner_list]
check "corner_list labels" {lmap line $corners {lindex [split $line] 0}} 0 \
    {FDI_CELL_DELAY_ALL FDI_CELL_DELAY_LAB_ONLY FDI_CELL_DELAY_LRAM_ONLY}
check_true "corner names follow the labels" {[llength [lsearch -all -regexp $corners {^\S+ standin_d0_\d+_\S+c$}]] == 3}
set reg_files [lsort [glob -nocomplain drix_reg_delays.*]]
check_true "one file per loaded model" {[llength $reg_files] >= 1}
set header [format "%10s %45s %9s %9s %9s %9s %10s %45s" "DRIX ENUM" "DRIX LOC" "TSU R/F" "TH R/F" \
    "TCO MIN" "TCO MAX" "PREV ENUM" "PREV LOC"]
foreach name $reg_files {
    check "$name holds the header only" [list read_lines $name] 0 [list $header]
}

# Wire delays: any stage but route and finalize is an error; one run of
# each stage writes the files, every wire in both stages as DELTA.
check "wire dump out of stage" {rtm_dump_wire_timing_data} 1 "*rtm_is_kfit_finalize()*" glob
rtmhost_set_target_snapshot routed
check "route stage" {rtm_dump_wire_timing_data} 0 ""
check_true "nothing written after one stage" {[llength [glob -nocomplain wire_delays.*]] == 0}
rtmhost_set_target_snapshot final
check "finalize stage" {rtm_dump_wire_timing_data} 0 ""
set wire_files [lsort [glob -nocomplain wire_delays.*]]
check "one wire file per model" {llength $wire_files} 0 [llength $reg_files]
set lines [read_lines [lindex $wire_files 0]]
check_true "rows after the header" {[llength $lines] > 1}
check "header" {string trim [lindex $lines 0]} 0 [string trim [format \
    "        %10s %45s  %10s %45s   %20s    %20s    %20s" "SRC ENUM" "SRC LOC" "DST ENUM" "DST LOC" \
    "DELTA MIN RF MAX RF" "ROUTE MIN RF MAX RF" "FINAL MIN RF MAX RF"]]
set bad {}
foreach line [lrange $lines 1 end] {
    if {![string match {\[DELTA\] *} $line]} { lappend bad $line; continue }
    # The same netlist in both stages: no difference.
    set numbers [lrange [regexp -all -inline -- {-?\d+} $line] end-11 end]
    if {[lrange $numbers 0 3] ne {0 0 0 0}} { lappend bad $line }
}
check "every wire a DELTA of zero" {set bad} 0 {}

# A file that cannot be written: an error naming it; the tables stay, so the
# next finalize run writes every file.
rtmhost_set_target_snapshot routed
check "route stage again" {rtm_dump_wire_timing_data} 0 ""
rtmhost_set_target_snapshot final
set blocked [lindex $wire_files 0]
file delete $blocked
file mkdir $blocked
check "open failed" {rtm_dump_wire_timing_data} 1 "dump_wire_timing_data: open failed: [file join [pwd] $blocked]"
file delete $blocked
check "rerun writes the kept tables" {rtm_dump_wire_timing_data} 0 ""
check "same rows as before" [list read_lines $blocked] 0 $lines
check "then the tables are empty: one stage writes nothing" {
    file delete {*}[glob wire_delays.*]
    rtm_dump_wire_timing_data
    llength [glob -nocomplain wire_delays.*]
} 0 0

# The register-site dump reports a corner_list it cannot write.
file delete corner_list
file mkdir corner_list
check "register dump open failed" {rtm_dump_drix_reg_timing_data} 1 \
    "dump_drix_reg_timing_data: open failed: [file join [pwd] corner_list]"
file delete corner_list

cd $old_dir
file delete -force $::tmp_dir
finish
