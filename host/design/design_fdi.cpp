// The device timing models of a design's corners: the corner's picosecond
// delays in seconds, under the cell-delay types and element kinds the
// stand-in device has.
#include "host/design/design.h"
#include "host/fdi/fdi.h"

namespace {

float l_seconds(int ps) { return static_cast<float>(ps) * 1e-12f; }

// A cell delay from (minimum rise, minimum fall, maximum rise, maximum fall).
FDI_CELL_DELAY l_cell(int min_rise, int min_fall, int max_rise, int max_fall)
{
    FDI_CELL_DELAY d;
    d.set_delay(FDI_CELL_DELAY::EDGE_RISE, FDI_CELL_DELAY::POINT_MIN, 0, l_seconds(min_rise));
    d.set_delay(FDI_CELL_DELAY::EDGE_FALL, FDI_CELL_DELAY::POINT_MIN, 0, l_seconds(min_fall));
    d.set_delay(FDI_CELL_DELAY::EDGE_RISE, FDI_CELL_DELAY::POINT_MAX, 0, l_seconds(max_rise));
    d.set_delay(FDI_CELL_DELAY::EDGE_FALL, FDI_CELL_DELAY::POINT_MAX, 0, l_seconds(max_fall));
    return d;
}

// A design hop (max rise, min rise, max fall, min fall) as a cell delay.
FDI_CELL_DELAY l_hop_cell(const std::array<int, 4>& h) { return l_cell(h[1], h[3], h[0], h[2]); }

FDI_CELL_DELAY l_tco_cell(const TDB_STA_REGISTER_TIMING& r)
{
    return l_cell(r.tco_min, r.tco_min, r.tco_max, r.tco_max);
}

// A setup arc: setup in the maximum entries, minus hold in the minimum ones.
FDI_CELL_DELAY l_setup_cell(const TDB_STA_REGISTER_TIMING& r) { return l_cell(-r.th, -r.th, r.tsu, r.tsu); }

// The wire delay of an element without its register: hop minus bypass.
FDI_WIRE_DELAY l_wire_record(const std::array<int, 4>& hop, const std::array<int, 4>& bypass)
{
    FDI_WIRE_DELAY w{};
    w[0] = l_seconds(hop[0] - bypass[0]);  // max rise
    w[1] = l_seconds(hop[2] - bypass[2]);  // max fall
    w[2] = l_seconds(hop[1] - bypass[1]);  // min rise
    w[3] = l_seconds(hop[3] - bypass[3]);  // min fall
    return w;
}

}  // namespace

std::shared_ptr<FDI_TIMING_MODEL> design_fdi_timing_model(const DESIGN_CORNER_TIMING& t)
{
    auto m = std::make_shared<FDI_TIMING_MODEL>();
    // Flip-flops: clock to output, and the setup arcs of data, clear and enable.
    m->set_cell_delay(64, l_tco_cell(t.reg));
    for (FDI_CELL_DELAY_TYPE type : {66, 67, 70, 216, 217}) m->set_cell_delay(type, l_setup_cell(t.reg));
    // Register sites of routing elements (wire 133/134, block input mux
    // 193/194) and of logic blocks (clear 187/188, enable 189/190, carry
    // 191/192).
    for (FDI_CELL_DELAY_TYPE type : {133, 187, 189, 191, 193}) m->set_cell_delay(type, l_tco_cell(t.drix));
    for (FDI_CELL_DELAY_TYPE type : {134, 188, 190, 192, 194}) m->set_cell_delay(type, l_setup_cell(t.drix));
    // Hops of the two register-capable element kinds.
    m->set_cell_delay(135, l_hop_cell(t.wire));
    m->set_cell_delay(195, l_hop_cell(t.local));
    m->set_wire_delay(DEV_ELEMENT_WIRE, l_wire_record(t.wire, t.drix_bypass));
    m->set_wire_delay(DEV_ELEMENT_LEIM, l_wire_record(t.local, t.drix_bypass));
    // A bypassed flip-flop.
    m->set_cell_delay(205, l_hop_cell(t.ff_bypass));
    m->set_scaling_factor({l_seconds(t.wire[1]), l_seconds(t.wire[3]), l_seconds(t.wire[0]), l_seconds(t.wire[2])});
    return m;
}
