// Small algorithms over the engine's sequence containers.
#pragma once

#include <algorithm>

namespace KTL {

// Sorts the container with `less` (not stable) and erases every element equal
// (by `equal`) to the one kept before it, so one element of each run remains.
template <class CONTAINER, class LESS, class EQUAL>
void sort_and_remove_duplicates(CONTAINER& container, LESS less, EQUAL equal)
{
    if (container.empty()) return;
    std::sort(container.begin(), container.end(), less);
    container.erase(std::unique(container.begin(), container.end(), equal), container.end());
}

}  // namespace KTL
