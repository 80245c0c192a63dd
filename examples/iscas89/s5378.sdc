# Timing constraints of s5378.blif (times in ns): the pins talk to a registered
# neighbour chip on an ideal board, clocked by the design's clock clk. The
# period is the design's, or the one rtm-host --clock gives.
set_input_delay -clock [get_clocks clk] 0 [all_inputs]
set_output_delay -clock [get_clocks clk] 0 [all_outputs]
