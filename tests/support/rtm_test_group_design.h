// A generated BLIF test design whose dual graph has one group (a loop of
// regions joined by empty slots).
#pragma once

#include <string>

// For file-order placement: block A holds x1 = a ^ q and y2 = y1 ^ x1, block
// B holds x2 = !(x1 & b) and y1 = !x2, each block filled up by an unrelated
// buffer chain from b to z. A and B form the group: x1 goes from A to B, y1
// back from B to A, with no combinational loop. The register q (D y2, output
// y) feeds x1: a slot inside the group with one register; the group's only
// other edge leaves it towards y.
//
// With `fed`, registers from outside enter the group: r (clk, D = !d, a LUT
// of block A of its own) instead of a into x1, and p (clk2, D = !c in block
// B) instead of b into x2.
inline std::string rtm_test_group_blif(bool fed = false, int block_sites = 10)
{
    std::string text = fed ? ".model fed_group\n.inputs b c d clk clk2\n.outputs y z\n"
                           : ".model closed_group\n.inputs a b clk\n.outputs y z\n";
    std::string previous = "b";
    int filler = 0;
    const auto fill = [&]() {
        for (int k = 0; k + (fed ? 3 : 2) < block_sites; ++k) {
            const std::string next = "f" + std::to_string(++filler);
            text += ".names " + previous + " " + next + "\n1 1\n";
            previous = next;
        }
    };
    text += std::string(".names ") + (fed ? "r" : "a") + " q x1\n01 1\n10 1\n.names y1 x1 y2\n01 1\n10 1\n";
    if (fed) text += ".names d v\n0 1\n";
    fill();
    text += std::string(".names x1 ") + (fed ? "p" : "b") + " x2\n0- 1\n-0 1\n.names x2 y1\n0 1\n";
    if (fed) text += ".names c u\n0 1\n";
    fill();
    text += ".names " + previous + " z\n1 1\n.latch y2 q re clk 0\n";
    if (fed) text += ".latch v r re clk 0\n.latch u p re clk2 0\n";
    text += ".names q y\n1 1\n.end\n";
    return text;
}
