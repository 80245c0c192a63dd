// A generated BLIF test design with two clock domains, each with a register
// that retiming can move to balance its stages, and a path from one domain
// to the other; and two designs whose paths end at a RAM's inputs.
#pragma once

#include <string>

// Six inverters from `prev`, each followed in file order by `block_sites` - 1
// LUTs of the buffer chain that ends in `filler`; `prev` ends as the last
// inverter's output.
inline void rtm_test_inverters_with_fillers(std::string& text, const std::string& prefix, std::string& prev,
                                            std::string& filler, int& fillers, int block_sites)
{
    for (int k = 0; k < 6; ++k) {
        const std::string next = prefix + "l" + std::to_string(k);
        text += ".names " + prev + " " + next + "\n0 1\n";
        prev = next;
        for (int s = 0; s + 1 < block_sites; ++s) {
            const std::string g = "g" + std::to_string(++fillers);
            text += ".names " + filler + " " + g + "\n1 1\n";
            filler = g;
        }
    }
}

// Per domain p on clock c (p "a" on clka, "b" on clkb):
//   p_i -> p_r0 -> six inverters -> p_r1 -> (p_r1 & p_x) -> p_r2 -> p_y.
// The long first stage and the short second one make p_r1 move backward.
// Each inverter is followed, in file order, by `block_sites` - 1 LUTs of an
// unrelated buffer chain from f to z, so that file-order placement gives
// every inverter a logic block of its own and every link of the stage a
// routing wire with register sites. The cross-clock path: a_r2 & b_r0 into
// the register c_r on clkb, read as c_y.
inline std::string rtm_test_two_clock_blif(int block_sites = 10)
{
    std::string text = ".model two_clocks\n.inputs clka clkb a_i a_x b_i b_x f\n.outputs a_y b_y c_y z\n";
    std::string filler = "f";
    int fillers = 0;
    for (const char* p : {"a", "b"}) {
        const std::string d = p;
        const std::string clk = "clk" + d;
        text += ".latch " + d + "_i " + d + "_r0 re " + clk + " 0\n";
        std::string prev = d + "_r0";
        rtm_test_inverters_with_fillers(text, d + "_", prev, filler, fillers, block_sites);
        text += ".latch " + prev + " " + d + "_r1 re " + clk + " 0\n";
        text += ".names " + d + "_r1 " + d + "_x " + d + "_s\n11 1\n";
        text += ".latch " + d + "_s " + d + "_r2 re " + clk + " 0\n";
        text += ".names " + d + "_r2 " + d + "_y\n1 1\n";
    }
    text += ".names a_r2 b_r0 c_d\n11 1\n.latch c_d c_r re clkb 0\n.names c_r c_y\n1 1\n";
    text += ".names " + filler + " z\n1 1\n.end\n";
    return text;
}

// Two registers feed a chain of five inverters into a single-port RAM's
// address: the longest path of the design ends at the RAM, which has no
// register slot. The RAM's output is registered as q and read as y.
inline std::string rtm_test_ram_endpoint_blif()
{
    std::string text = ".model ram_end\n.inputs clk a b\n.outputs y\n";
    text += ".latch a r0 re clk 0\n.latch b r1 re clk 0\n.names r0 r1 n0\n11 1\n";
    for (int k = 1; k < 6; ++k) text += ".names n" + std::to_string(k - 1) + " n" + std::to_string(k) + "\n0 1\n";
    text += ".subckt single_port_ram clk=clk we=r1 addr[0]=n5 data[0]=r0 out[0]=o0\n";
    text += ".latch o0 q re clk 0\n.names q y\n1 1\n.end\n";
    return text;
}

// a -> s0 -> six inverters -> s1, and s1 drives a single-port RAM's address
// directly and, with b, the register k (read as z); the RAM's output is
// registered as q (read as y). The long stage makes s1 move backward into
// the chain, and the register it leaves there drives the RAM through the
// rest of the chain. As in the two-clock design, `block_sites` - 1 LUTs of a
// buffer chain from f to w follow each inverter, so that file-order
// placement gives the chain's links routing wires with register sites.
inline std::string rtm_test_ram_after_stage_blif(int block_sites = 10)
{
    std::string text = ".model ram_after_stage\n.inputs clk a b f\n.outputs y z w\n.latch a s0 re clk 0\n";
    std::string prev = "s0";
    std::string filler = "f";
    int fillers = 0;
    rtm_test_inverters_with_fillers(text, "", prev, filler, fillers, block_sites);
    text += ".latch " + prev + " s1 re clk 0\n.names s1 b j\n11 1\n.latch j k re clk 0\n.names k z\n1 1\n";
    text += ".subckt single_port_ram clk=clk we=b addr[0]=s1 data[0]=s0 out[0]=o0\n";
    text += ".latch o0 q re clk 0\n.names q y\n1 1\n.names " + filler + " w\n1 1\n.end\n";
    return text;
}
