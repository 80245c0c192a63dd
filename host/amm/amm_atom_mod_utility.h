// Host atom-modification utility: the object through which a run's atom
// edits are checked against the host's modification rules. The stand-in
// utility has no rules of its own; the engine only holds it, and releases it
// through its virtual destructor when the run made it.
#pragma once

class AMM_ATOM_MOD_UTILITY
{
public:
    AMM_ATOM_MOD_UTILITY() = default;
    virtual ~AMM_ATOM_MOD_UTILITY() = default;
    AMM_ATOM_MOD_UTILITY(const AMM_ATOM_MOD_UTILITY&) = delete;
    AMM_ATOM_MOD_UTILITY& operator=(const AMM_ATOM_MOD_UTILITY&) = delete;
};
