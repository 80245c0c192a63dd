// A generated BLIF netlist of `luts` 4-input LUTs, a quarter of them
// registered: each LUT reads earlier signals mostly from the `reach` LUTs
// before it in file order and now and then from anywhere, with `ports`
// inputs and outputs. The same arguments give the same text.
#pragma once

#include <algorithm>
#include <fstream>
#include <string>

inline void rtm_test_write_generated_blif(const std::string& path, int luts, int ports, int reach)
{
    std::ofstream out(path);
    unsigned long long s = 0x9E3779B97F4A7C15ull;
    auto rnd = [&](int n) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((s >> 33) % static_cast<unsigned long long>(n));
    };
    out << ".model gen\n.inputs clk";
    for (int i = 0; i < ports; ++i) out << " i" << i;
    out << "\n.outputs";
    for (int i = 0; i < ports; ++i) out << " n" << luts - 1 - i * 7;
    out << "\n";
    for (int i = 0; i < luts; ++i) {
        out << ".names";
        for (int k = 0; k < 4; ++k) {
            const int j = rnd(16) == 0 ? rnd(std::max(1, i)) : i - 1 - rnd(std::min(i, reach) + 1);
            if (j < 0 || i == 0)
                out << " i" << rnd(ports);
            else
                out << (j % 4 == 0 ? " q" : " n") << j;
        }
        out << " n" << i << "\n1-1- 1\n-1-1 1\n";
        if (i % 4 == 0) out << ".latch n" << i << " q" << i << " re clk 0\n";
    }
    out << ".end\n";
}
