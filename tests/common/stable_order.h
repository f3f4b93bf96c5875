// Stable ordering of a vector for the tests' packet traces: equal keys keep
// the order they were made in (a packet sent first arrives first on a tie).
// std::stable_sort and std::stable_partition of the installed libstdc++
// (12) call std::get_temporary_buffer, deprecated since C++17, and clang 19
// reports that use from inside the header under -Werror; these order
// through an index instead.
#ifndef DODADA_TESTS_COMMON_STABLE_ORDER_H
#define DODADA_TESTS_COMMON_STABLE_ORDER_H

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace dodada_test {

// Sorts items by less; items that compare equal keep their order.
template <typename T, typename Less>
void StableSort(std::vector<T> &items, Less less)
{
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (less(items[a], items[b])) {
            return true;
        }
        if (less(items[b], items[a])) {
            return false;
        }
        return a < b;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (size_t i : order) {
        sorted.push_back(std::move(items[i]));
    }
    items = std::move(sorted);
}

// Moves the items for which pred holds to the front; both groups keep
// their order.
template <typename T, typename Pred>
void StablePartition(std::vector<T> &items, Pred pred)
{
    StableSort(items, [&](const T &a, const T &b) { return pred(a) && !pred(b); });
}

}  // namespace dodada_test

#endif
