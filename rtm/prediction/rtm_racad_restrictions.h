// Helpers shared by the prediction's restriction passes.
#pragma once

class TDB_NETLIST;
class TDB_NODE;

// A host profile bin with a tag (null: none) and level of its own, open for
// a scope.
class RACAD_PROFILE_BIN
{
public:
    RACAD_PROFILE_BIN(const char* name, const char* tag, unsigned int level);
    ~RACAD_PROFILE_BIN();
    RACAD_PROFILE_BIN(const RACAD_PROFILE_BIN&) = delete;
    RACAD_PROFILE_BIN& operator=(const RACAD_PROFILE_BIN&) = delete;

private:
    const char* m_name;
};

// The node's atom is a DSP block.
bool tdb_node_is_mac(const TDB_NODE* node);

// The node with the id exists and is not deleted (its id is not -1).
bool rtm_racad_is_live_node(const TDB_NETLIST* netlist, int id, const TDB_NODE*& node);
