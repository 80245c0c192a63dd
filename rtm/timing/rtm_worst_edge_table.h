// The worst edge of each timing node and direction within one endpoint
// bucket, kept while a constraint pass visits that bucket.
//
// The worst-path walks of a bucket step through the same nodes many times;
// the table answers a repeated (node, direction) query with the edge and
// slack the first scan found. Entries are filled on first use by whichever
// thread asks: a thread that finds an entry being written scans for itself
// and leaves the entry alone, so no thread ever waits. Opening the next
// bucket invalidates every entry at once by advancing a generation count.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "host/tdb/tdb_netlist.h"
#include "rtm/netlist/rtm_slack.h"

class RTM_WORST_EDGE_TABLE
{
public:
    using EDGE_SLACK = std::pair<const TDB_EDGE*, RTM_SLACK>;

    // Starts answering for (sct, requirement, setup) with room for node ids
    // below `num_nodes`, whose edges are `netlist`'s; answers of an earlier
    // bucket no longer count. Calling thread only, outside parallel sections.
    void open(unsigned int sct, int requirement, bool setup, size_t num_nodes, const TDB_NETLIST* netlist)
    {
        m_netlist = netlist;
        const size_t needed = 2 * num_nodes;
        if (needed > m_size) {
            m_entries.reset(new ENTRY[needed]);
            m_size = needed;
        }
        if (m_generation >= s_last_generation) {
            for (size_t i = 0; i < m_size; ++i) m_entries[i].m_stamp.store(0, std::memory_order_relaxed);
            m_generation = 0;
        }
        ++m_generation;
        m_sct = sct;
        m_requirement = requirement;
        m_setup = setup;
        m_open = true;
    }
    void close() { m_open = false; }

    // Whether the open bucket is the one asked about.
    bool covers(unsigned int sct, int requirement, bool setup) const
    {
        return m_open && sct == m_sct && requirement == m_requirement && setup == m_setup;
    }

    // The answer stored for (node id, direction 0 or 1), else `scan()`,
    // stored for later queries unless another thread is storing it. Ids the
    // table has no room for are scanned every time.
    template <class SCAN>
    EDGE_SLACK find_or_scan(int node_id, int direction, SCAN scan) const
    {
        const size_t index = 2 * static_cast<size_t>(node_id) + static_cast<size_t>(direction);
        if (node_id < 0 || index >= m_size) return scan();
        ENTRY& entry = m_entries[index];
        const uint32_t done = 2 * m_generation;
        uint32_t stamp = entry.m_stamp.load(std::memory_order_acquire);
        if (stamp == done)
            return EDGE_SLACK(entry.m_edge_id < 0 ? nullptr : m_netlist->get_edge(entry.m_edge_id), entry.m_slack);
        const EDGE_SLACK found = scan();
        if (stamp < done && entry.m_stamp.compare_exchange_strong(stamp, done + 1, std::memory_order_acquire)) {
            entry.m_edge_id = found.first == nullptr ? -1 : found.first->get_id();
            entry.m_slack = found.second;
            entry.m_stamp.store(done, std::memory_order_release);
        }
        return found;
    }

private:
    // m_stamp is 2g once the entry holds generation g's answer, 2g + 1 while
    // a thread writes it; anything below 2g is stale. The edge is kept by
    // id (-1: none), so that an entry takes 16 bytes.
    struct ENTRY
    {
        std::atomic<uint32_t> m_stamp{0};
        int32_t m_edge_id = -1;
        RTM_SLACK m_slack;
    };
    static_assert(sizeof(ENTRY) == 16, "an entry takes 16 bytes");
    static constexpr uint32_t s_last_generation = 0x7FFFFFFEu;

    const TDB_NETLIST* m_netlist = nullptr;
    std::unique_ptr<ENTRY[]> m_entries;
    size_t m_size = 0;
    uint32_t m_generation = 0;
    unsigned int m_sct = 0;
    int m_requirement = 0;
    bool m_setup = true;
    bool m_open = false;
};
