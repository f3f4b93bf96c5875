// Fixed-length histories with index 0 the newest entry.
#ifndef DODADA_VRTP_HISTORY_LIST_H
#define DODADA_VRTP_HISTORY_LIST_H

#include <cstdint>

namespace vrtp {

// Moves every entry one place back (the oldest drops out); entry 0 keeps
// its value.
template <typename T>
void HistoryShift(T *list, uint32_t length)
{
    for (uint32_t i = length - 1; i > 0; --i) {
        list[i] = list[i - 1];
    }
}

// Shifts, then stores value as the newest entry.
template <typename T>
void HistoryPush(T *list, uint32_t length, T value)
{
    HistoryShift(list, length);
    list[0] = value;
}

}  // namespace vrtp

#endif
