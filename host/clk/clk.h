// Host clock-block database of the stand-in device: the sector clock
// regions. A sector is a fixed rectangle of SECTOR_COLUMNS x SECTOR_ROWS
// blocks of the grid, counted from block (0, 0); sector (sx, sy) holds the
// blocks with x / SECTOR_COLUMNS == sx and y / SECTOR_ROWS == sy, and its
// region id is sy * (number of sector columns) + sx.
//
// Queries are safe from several threads at once; the sector size is set by
// the host (and tests) while no query runs.
#pragma once

#include <utility>

class CDB_ATOM_NODE;
class DEV_DEVICE;

namespace CLK {

constexpr int INVALID_CLOCK_REGION_ID = -1;

// Directions of a clock node (the spine tap's side of the spine).
enum NODE_DIRECTION
{
    NODE_DIRECTION_LEFT = 0,
    NODE_DIRECTION_RIGHT = 1,
    NODE_DIRECTION_UP = 2,
    NODE_DIRECTION_DOWN = 3,
    NODE_DIRECTION_NONE = 4,
};
constexpr int NODE_TYPE_NONE = 14;
// Node types of an SCLKMUX_RE mux: 18 the buffer, 21 a row clock, 25 a
// tap-off, 19, 20, 22, 23 and 24 no clock-network stage.
constexpr int NODE_TYPE_SCLKMUX_FIRST = 18;
constexpr int NODE_TYPE_SCLKMUX_LAST = 25;
constexpr int BLOCK_TYPE_NONE = 6;
// The block type of a tap-off block, and of a spine tap's block.
constexpr int BLOCK_TYPE_TAPOFF = 0;
constexpr int BLOCK_TYPE_SPINE = 1;
constexpr int DEFAULT_SECTOR_COLUMNS = 4;
constexpr int DEFAULT_SECTOR_ROWS = 4;

// The sector size in blocks (both at least 1).
int get_sector_columns();
int get_sector_rows();
// Host-side API: a size below 1 is a host internal error.
void set_sector_size(int columns, int rows);

// The clock-block view of one device.
class BLOCK_DB
{
public:
    explicit BLOCK_DB(const DEV_DEVICE* device) : m_device(device) {}

    const DEV_DEVICE* get_device() const { return m_device; }
    int get_num_sector_columns() const;
    int get_num_sector_rows() const;
    // The sector of block (x, y); INVALID_CLOCK_REGION_ID off the grid.
    int get_sclk_region_for_block(int x, int y) const;
    // The sector of the block an atom is placed in (placement site,
    // logic-block register site or routing element); INVALID_CLOCK_REGION_ID
    // for a null or unplaced atom or a location that names no block.
    int get_sclk_region_for_atom(const CDB_ATOM_NODE* atom) const;
    // The sector coordinates (sx, sy) of a region; (-1, -1) for an invalid
    // region.
    std::pair<int, int> get_sector_coordinates(int region) const;

    // Clock nodes: every element of the device's generated clock network
    // (spine taps, buffers, row-clock stages, tap-offs) has a node; the
    // tap-offs, buffers and stages of one sector row share a block, the
    // spine tap has a block of its own. Register-location clock muxes and
    // test-made elements have none unless a test sets one.
    int get_node_id(unsigned int gid) const;  // -1 none
    int get_block_id(int node) const;         // -1 none
    int get_node_direction(int node) const;   // NODE_DIRECTION_NONE none
    int get_node_type(int node) const;        // NODE_TYPE_NONE none
    int get_block_type(int block) const;      // BLOCK_TYPE_NONE none

    // Host-side API (tests): a node of a gid with its block, direction and
    // type, and the type of a block; they win over the generated records
    // until reset_block_db_overrides().
    static void set_node(unsigned int gid, int node, int block, int direction, int node_type);
    static void set_block_type(int block, int type);

private:
    const DEV_DEVICE* m_device;
};

// The database of a device, made on first use and kept for the process
// (null for a null device). It reads the device and the sector size at each
// query, so there is never anything to rebuild: `rebuild` changes nothing.
const BLOCK_DB* obtain_block_db(const DEV_DEVICE* device, bool rebuild);
// Host-side API: drops every set_node / set_block_type record.
void reset_block_db_overrides();

}  // namespace CLK
