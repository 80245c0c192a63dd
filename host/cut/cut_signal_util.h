// Host signal comparison of input terms.
#pragma once

class CDB_ATOM_ITERM;

// 0 when both input terms are driven by the same signal: the same driving
// output term (looked up through hierarchy ports) with the same inversion.
// Any other pair, and a pair with a missing or undriven term, differs (1).
int cut_get_signal_difference(const CDB_ATOM_ITERM* first, const CDB_ATOM_ITERM* second);
