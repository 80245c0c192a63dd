// A user's timing constraints file: the commands of the constraints format
// that the design's clocks, exceptions and I/O delays can hold, applied to
// a design.
//
// Commands, one per line (a backslash at the end of a line continues it;
// `;` separates commands; `#` at a command's start comments out the line):
//   create_clock -period T [-name N] [-waveform {RISE FALL}] [PORT]
//       sets the period and waveform of the clock whose source is PORT
//       (renaming it to N), or without a port of the clock named N; a name
//       that is no clock makes a virtual clock (no source, for I/O delays)
//   set_input_delay  -clock C [-max] [-min] [-add_delay] T PORTS
//   set_output_delay -clock C [-max] [-min] [-add_delay] T PORTS
//       the external delay at input (output) pins against clock C: without
//       -max or -min it is both; without -add_delay it replaces the pins'
//       delays of that side against other clocks
//   set_false_path [-from OBJECTS] [-to OBJECTS]
//   set_multicycle_path [-setup | -hold] [-end] N [-from OBJECTS] [-to OBJECTS]
//       -setup (the default) moves the setup edge by N - 1 latch periods,
//       -hold moves the hold edge back by N; a second command with the same
//       -from and -to sets the other multiplier of the same multicycle
// Objects: [get_ports PATTERNS], [all_inputs] (clock inputs left out),
// [all_outputs], [get_clocks PATTERNS], [all_clocks], [get_cells PATTERNS]
// (registers, latches and RAMs), or a bare name: a clock, else a port, else
// a register. Patterns take * and ?; a braced list holds several. An output
// port's name is the output's name (its pad atom's name without "~out").
// Times are in ns, as the format's default unit, and kept in whole ps.
#pragma once

#include <string>

#include "host/design/design.h"

// Applies the commands of `text` to the design's clocks, exceptions and I/O
// delays. Anything the design cannot hold (an unknown command, option, port
// or clock, a bad value) is a DESIGN_INPUT_ERROR "FILE:LINE: problem", FILE
// being `file_name`, and then the design is left as it was.
void design_apply_sdc(DESIGN& design, const std::string& text, const std::string& file_name);
// The same for a file; a file that cannot be read is a DESIGN_INPUT_ERROR.
void design_read_sdc(DESIGN& design, const std::string& path);

// The design's clocks, I/O delays and exceptions as commands of the format
// above, which design_apply_sdc reads back to the same constraints: every
// clock with its period and waveform (by its input port when it has one),
// each I/O delay side as its own command, the exceptions in order with one
// -from (-to) per clock list, port or register. The latency-insensitive mark
// of a false path is the design file's alone and is not written. A clock,
// port or register whose name no pattern can name alone (blanks, braces,
// or a * or ? matching others) is a std::runtime_error naming it.
std::string design_sdc_text(const DESIGN& design);
// Writes design_sdc_text to `path` through a temporary beside it and a
// rename, so a failure leaves no partial file; a path that cannot be written
// is a std::runtime_error naming it.
void design_write_sdc(const DESIGN& design, const std::string& path);
