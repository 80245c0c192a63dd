// The disk copy of a timing netlist: one binary file (host byte order) with
// every field of the netlist, so that reading it gives back the netlist as
// it was written:
//   - node and edge ids with their holes, flags, names, fan-in and fan-out
//     links (so list order), per-corner delays, micro delays, worst-case
//     slacks, the edit counters;
//   - corners, the current corner and which corners are loaded;
//   - cells (node lists and register timing), the term maps, the gid
//     registry, hops (parents, gids, unateness, own delays, overrides, the
//     input-term leaf hops), the hop of each interconnect edge and the
//     retimer-mode flag.
// Atoms, terms and instance names are kept by reference (atom id; port type
// and index; hierarchy path) and resolved against the atom netlist when read.
// Observers are not part of the copy.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

class CDB_ATOM_NETLIST;
class TDB_NETLIST;

// The message names the file and the problem.
class TDB_DISK_COPY_ERROR : public std::runtime_error
{
public:
    explicit TDB_DISK_COPY_ERROR(const std::string& message) : std::runtime_error(message) {}
};

class TDB_DISK_COPY
{
public:
    // Writes atomically (a temporary file beside it, then a rename).
    static void write(const TDB_NETLIST& netlist, const std::string& path);
    // A new netlist from the file; nothing is kept when the file is missing,
    // truncated, of another format or version, inconsistent, or names an
    // atom, term or instance the atom netlist does not have (null `atoms`:
    // the netlist may reference none).
    static std::unique_ptr<TDB_NETLIST> read(const std::string& path, const CDB_ATOM_NETLIST* atoms);
};
