// Wirelength- and timing-driven placement of an imported design on the
// stand-in device.
//
// Logic atoms are packed into logic blocks by connectivity and by the
// criticality of a delay estimate (a LUT whose only sink is a flip-flop's
// data input shares that flip-flop's site pair); the blocks are placed by a
// quadratic placement over the block-level nets (driver-to-sink springs for
// larger nets), spread by recursive bisection into the grid and refined by
// swaps that weigh the critical connections of the estimate; then units on
// critical connections swap into the blocks of their timed neighbours. The estimate is the stand-in's slow-corner delay model
// over register-to-register and RAM paths. I/O atoms go to the I/O column,
// RAMs to the RAM column, each ordered by the blocks they connect to.
// Deterministic: parallel steps work in fixed chunks.
#pragma once

#include <memory>
#include <string>

#include "host/cdb/cdb_atom.h"
#include "host/dev/dev_device.h"

class DESIGN_PLACER
{
public:
    // Packs the LUTs, flip-flops and latches of `atoms` into logic blocks of
    // `sites_per_block` site pairs.
    DESIGN_PLACER(CDB_ATOM_NETLIST& atoms, int sites_per_block);
    ~DESIGN_PLACER();
    DESIGN_PLACER(const DESIGN_PLACER&) = delete;
    DESIGN_PLACER& operator=(const DESIGN_PLACER&) = delete;

    // The logic blocks the packing fills.
    int get_num_logic_blocks() const;
    // Sets the location of every atom. A device with fewer logic blocks, I/O
    // pads or RAM sites than the design needs gets DESIGN_INPUT_ERROR
    // "WHAT: ...".
    void place(const DEV_DEVICE& device, const std::string& what);

private:
    struct IMPL;
    std::unique_ptr<IMPL> m;
};

// Total half-perimeter wirelength, in blocks, of the data nets of placed
// atoms (clock inputs left out: they use the clock network).
long long design_placement_wirelength(const CDB_ATOM_NETLIST& atoms, const DEV_DEVICE& device);
