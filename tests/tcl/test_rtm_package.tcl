# The engine's internal package "::telvora::rtm_internal" in a stock tclsh,
# loaded after the stand-in host as the host's start-up does it.
source [file join [file dirname [info script]] rtm_tcl_test_lib.tcl]

check "host loads" {load $::host_lib Rtmhost} 0 ""
check "engine loads" {load $::engine_lib Rtm_internal} 0 ""
check "package" {package require ::telvora::rtm_internal 1.0} 0 "1.0"
# The shell loads packages dynamically: no static package was declared.
check_true "no static package" {[lsearch -exact [info loaded] [list {} Rtm_internal]] < 0}
check_true "engine listed" {[lsearch -exact [info loaded] [list $::engine_lib Rtm_internal]] >= 0}

set commands {
    rtm_set_in_tdc_mode rtm_run_beneficial_skew_analysis rtm_cfg rtm_dump_atom_netlist
    rtm_dump_drix_reg_timing_data rtm_dump_wire_timing_data rtm_dump_re_clock_trees
    rtm_is_skyhop_enabled rtm_get_db_dir_path_string
}
check "nine commands" {lsort [info commands rtm_*]} 0 [lsort $commands]

# Help: the full options and every abbreviation, on every command; nothing
# else happens (no error, empty result). Help wins over other words.
set help_words {-h -help -long_help -he -hel -l -lo -lon -long -long_ -long_h -long_he -long_hel}
foreach cmd $commands {
    foreach word $help_words {
        check "$cmd $word" [list $cmd $word] 0 ""
    }
    check "$cmd -help extra" [list $cmd extra -help] 0 ""
}

# Words that are no option of the commands.
foreach {script tail} {
    {rtm_set_in_tdc_mode -config}        {Unknown option "-config" for command rtm_set_in_tdc_mode
Usage: rtm_set_in_tdc_mode}
    {rtm_is_skyhop_enabled -HELP}        {Unknown option "-HELP" for command rtm_is_skyhop_enabled
Usage: rtm_is_skyhop_enabled}
    {rtm_get_db_dir_path_string -helpx}  {Unknown option "-helpx" for command rtm_get_db_dir_path_string
Usage: rtm_get_db_dir_path_string}
    {rtm_dump_atom_netlist netlist}      {Too many arguments for command rtm_dump_atom_netlist: "netlist"
Usage: rtm_dump_atom_netlist}
    {rtm_cfg -value RTM_RETIME_RAMS on}  {Unknown option "-value" for command rtm_cfg
Usage: rtm_cfg <config> <value>}
    {rtm_cfg RTM_RETIME_RAMS}            {Missing argument <value> for command rtm_cfg
Usage: rtm_cfg <config> <value>}
} {
    check $script $script 1 $tail
}

# rtm_cfg NAME VALUE sets the setting and refreshes the options.
check "rtm_cfg NAME VALUE" {rtm_cfg RTM_RETIME_RAMS on} 0 ""
check "rtm_cfg negative value" {rtm_cfg RTM_UNLOAD_ATOM_THRESHOLD -1} 0 ""
check "rtm_cfg dashed value" {rtm_cfg -- some_key -text} 0 ""

check "rtm_set_in_tdc_mode" {rtm_set_in_tdc_mode} 0 ""
check "rtm_get_db_dir_path_string" {file isdirectory [rtm_get_db_dir_path_string]} 0 1
# Before any design is opened the project holds an empty design.
check "rtm_is_skyhop_enabled without a project" {rtm_is_skyhop_enabled} 0 0
# The timing-data dumps look the design objects up first: the empty design
# has an empty timing netlist, whose register-site dump is the corner list
# and a header per corner; its compile stage is no stage of the wire dump.
set old_dir [pwd]
set dump_dir [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] rtm_tcl_package_[pid]]
file mkdir $dump_dir
cd $dump_dir
check "rtm_dump_drix_reg_timing_data of the empty design" {rtm_dump_drix_reg_timing_data} 0 ""
check "rtm_dump_wire_timing_data of the empty design" {rtm_dump_wire_timing_data} 1 \
    "Internal Error: Sub-system: RTM, File: *\nrtm_is_kfit_finalize()" glob
cd $old_dir
file delete -force $dump_dir

# The clock-tree dump needs an opened design.
check "rtm_dump_re_clock_trees without a design" {rtm_dump_re_clock_trees} 1 \
    "no design is open; use rtmhost_open_design FILE"

check "rtm_run_beneficial_skew_analysis without a design" {rtm_run_beneficial_skew_analysis} 1 \
    "no design is open; use rtmhost_open_design FILE"

check "rtmhost_open_design missing file" {rtmhost_open_design no_such.design.json} 1 "no_such.design.json: cannot open" tail
check "project kept after a failed open" {rtm_is_skyhop_enabled} 0 0
# With a design open the project exists: the engine's commands see it.
check "rtmhost_open_design" {rtmhost_open_design [file join $::env(RTM_TEST_SOURCE_DIR) examples iscas89 s27.blif]} 0 ""
check "rtm_is_skyhop_enabled with a project" {rtm_is_skyhop_enabled} 0 0
check "rtmhost_open_design again" {rtmhost_open_design [file join $::env(RTM_TEST_SOURCE_DIR) examples iscas89 s298.blif]} 0 ""
check "rtmhost_open_design usage" {rtmhost_open_design} 1 {wrong # args: should be "rtmhost_open_design FILE"}

# The atom-netlist dump of the open design: the revision's file in the
# current directory.
set home [pwd]
set dump_dir [file join [file normalize /tmp] rtm_package_dump_[pid]]
file mkdir $dump_dir
cd $dump_dir
check "rtm_dump_atom_netlist" {rtm_dump_atom_netlist} 0 ""
set dumps [glob -nocomplain *.atom_dump]
check_true "one atom netlist dump" {[llength $dumps] == 1}
if {[llength $dumps] == 1} {
    set in [open [lindex $dumps 0]]
    set text [read $in]
    close $in
    check_true "the dump lists the design's atoms" {[string first "atom " $text] == 0}
}
cd $home
file delete -force $dump_dir

# Unloading from the interpreter removes the commands and the package.
check "unload" {unload -keeplibrary $::engine_lib Rtm_internal} 0 ""
check "no commands after unload" {info commands rtm_*} 0 ""
check "no package after unload" {package provide ::telvora::rtm_internal} 0 ""

finish
