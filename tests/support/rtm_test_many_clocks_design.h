// A BLIF design of `clocks` clock domains, one register each: the register
// r<k> on clock clk<k> holds itself through a chain of `luts` LUTs that also
// reads the input x<k> (a feedback loop of one register, a transfer of its
// clock to itself). Every tenth domain's chain also reads the register of the
// domain before it, so that a few clock pairs have a path and all others none.
#pragma once

#include <sstream>
#include <string>

inline std::string rtm_test_many_clocks_blif(int clocks, int luts)
{
    std::ostringstream out;
    out << ".model clocks\n.inputs";
    for (int k = 0; k < clocks; ++k) out << " clk" << k << " x" << k;
    out << "\n.outputs";
    for (int k = 0; k < clocks; ++k) out << " y" << k;
    out << "\n";
    for (int k = 0; k < clocks; ++k) {
        const std::string n = std::to_string(k);
        const std::string other = k % 10 == 9 ? "r" + std::to_string(k - 1) : "x" + n;
        out << ".latch d" << n << " r" << n << " re clk" << n << " 0\n";
        out << ".names r" << n << " " << other << " c" << n << "_0\n10 1\n01 1\n";
        for (int i = 1; i < luts; ++i)
            out << ".names c" << n << "_" << i - 1 << " x" << n << " c" << n << "_" << i << "\n10 1\n";
        out << ".names c" << n << "_" << luts - 1 << " d" << n << "\n0 1\n";
        out << ".names r" << n << " y" << n << "\n1 1\n";
    }
    out << ".end\n";
    return out.str();
}
