// A generated BLIF test design around one single-port RAM on one clock, for
// the cycle simulator's equivalence checks.
#pragma once

#include <random>
#include <sstream>
#include <string>
#include <vector>

// The design, with A address and D data bits (A, D >= 1):
//   - inputs a<k>, b<k> (k < A), d<j> (j < D), w, e and clk;
//   - a first stage of LUTs on the inputs and the toggle register t (below),
//     each registered: ru<k> of (a<k> & !b<k>) ^ t, rv<k> of (a<k> | b<k>) ^ t,
//     rg<j> of d<j> ^ d<j+1 mod D> ^ t (d0 ^ w ^ t for one bit), rh of
//     (w & !e) ^ t and rk of (w | e) ^ t;
//   - the RAM's address bit k is ru<k> ^ rv<k>, its data bit j is !rg<j>, its
//     write enable rh & rk: LUTs fed only by registers that retiming may
//     move forward;
//   - behind the RAM, its output o<j> | rg<j> is registered as q<j>; the
//     outputs are y<j> = q<j> ^ q<j+1 mod D>, and z, a toggle register t
//     read through a buffer: t <= t ^ q0 ^ the parity of the RAM's inputs.
//     Through t the registers before the RAM reach, and are reached from,
//     a register that is no pin's or RAM's, so retiming may move them;
//   - power-ups 0 and 1 drawn from `seed`, the first register 0 and the
//     second 1 so both always occur.
inline std::string rtm_test_ram_design_blif(int address_bits, int data_bits, unsigned seed)
{
    std::mt19937 rng(seed);
    int drawn = 0;
    const auto init = [&] {
        const int k = drawn++;
        if (k < 2) return k;
        return static_cast<int>(rng() & 1u);
    };
    std::ostringstream b;
    b << ".model ram_design\n.inputs clk";
    for (int k = 0; k < address_bits; ++k) b << " a" << k << " b" << k;
    for (int j = 0; j < data_bits; ++j) b << " d" << j;
    b << " w e\n.outputs";
    for (int j = 0; j < data_bits; ++j) b << " y" << j;
    b << " z\n";
    // out = f(x, y) ^ t by its on-set rows, registered as r<out>.
    const auto stage = [&](const std::string& x, const std::string& y, const std::string& out, const char* rows) {
        b << ".names " << x << " " << y << " t " << out << "\n" << rows;
        b << ".latch " << out << " r" << out << " re clk " << init() << "\n";
    };
    const char* const x_and_not_y_xor_t = "100 1\n001 1\n011 1\n111 1\n";
    const char* const x_or_y_xor_t = "1-0 1\n-10 1\n001 1\n";
    const char* const x_xor_y_xor_t = "100 1\n010 1\n001 1\n111 1\n";
    const char* const x_or_y = "1- 1\n-1 1\n";
    const char* const x_xor_y = "10 1\n01 1\n";
    for (int k = 0; k < address_bits; ++k) {
        const std::string a = "a" + std::to_string(k), bb = "b" + std::to_string(k), n = std::to_string(k);
        stage(a, bb, "u" + n, x_and_not_y_xor_t);
        stage(a, bb, "v" + n, x_or_y_xor_t);
        b << ".names ru" << n << " rv" << n << " addr" << n << "\n" << x_xor_y;
    }
    for (int j = 0; j < data_bits; ++j) {
        const std::string n = std::to_string(j);
        stage("d" + n, data_bits > 1 ? "d" + std::to_string((j + 1) % data_bits) : "w", "g" + n, x_xor_y_xor_t);
        b << ".names rg" << n << " data" << n << "\n0 1\n";
    }
    stage("w", "e", "h", x_and_not_y_xor_t);
    stage("w", "e", "k", x_or_y_xor_t);
    b << ".names rh rk we\n11 1\n";
    b << ".subckt single_port_ram clk=clk we=we";
    for (int k = 0; k < address_bits; ++k) b << " addr[" << k << "]=addr" << k;
    for (int j = 0; j < data_bits; ++j) b << " data[" << j << "]=data" << j;
    for (int j = 0; j < data_bits; ++j) b << " out[" << j << "]=o" << j;
    b << "\n";
    for (int j = 0; j < data_bits; ++j) {
        const std::string n = std::to_string(j);
        b << ".names o" << n << " rg" << n << " m" << n << "\n" << x_or_y;
        b << ".latch m" << n << " q" << n << " re clk " << init() << "\n";
    }
    for (int j = 0; j < data_bits; ++j)
        b << ".names q" << j << " q" << (j + 1) % data_bits << " y" << j << "\n" << x_xor_y;
    // The parity of the RAM's inputs, chained through 2-input LUTs, goes
    // into the toggle register too.
    std::vector<std::string> inputs{"we"};
    for (int k = 0; k < address_bits; ++k) inputs.push_back("addr" + std::to_string(k));
    for (int j = 0; j < data_bits; ++j) inputs.push_back("data" + std::to_string(j));
    std::string parity = inputs[0];
    for (size_t i = 1; i < inputs.size(); ++i) {
        const std::string next = "p" + std::to_string(i);
        b << ".names " << parity << " " << inputs[i] << " " << next << "\n" << x_xor_y;
        parity = next;
    }
    b << ".names q0 " << parity << " c\n" << x_xor_y;
    b << ".names t c tn\n" << x_xor_y;
    b << ".latch tn t re clk " << init() << "\n";
    b << ".names t z\n1 1\n.end\n";
    return b.str();
}
