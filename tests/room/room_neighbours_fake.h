// Test helper of the room session: a recording fake of every neighbour the
// join, keep-alive and leave call through the room's table, installed for
// the lifetime of a RoomNeighboursFake (one at a time). Every call is kept
// as "name:arg:arg..." (texts as they are, other pointers as "ptr"); the
// results are 0 unless scripted per name. Calls arrive on the service main
// thread and are read on the test thread, under a lock.
#ifndef DODADA_TESTS_ROOM_ROOM_NEIGHBOURS_FAKE_H
#define DODADA_TESTS_ROOM_ROOM_NEIGHBOURS_FAKE_H

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "room/rtc_room_neighbours.h"

namespace room_test {

class RoomNeighboursFake {
public:
    RoomNeighboursFake()
    {
        Current() = this;
        RtcRoomNeighbours table{};
#define ROOM_FAKE_ENTRY(ret, name, params) \
    table.name = [](auto... args) -> ret { return RoomNeighboursFake::Record<ret>(#name, args...); };
        RTC_ROOM_NEIGHBOURS_LIST(ROOM_FAKE_ENTRY)
#undef ROOM_FAKE_ENTRY
        RtcRoomSetNeighbours(&table);
    }
    ~RoomNeighboursFake()
    {
        RtcRoomSetNeighbours(nullptr);
        Current() = nullptr;
    }
    RoomNeighboursFake(const RoomNeighboursFake &) = delete;
    RoomNeighboursFake &operator=(const RoomNeighboursFake &) = delete;

    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return calls_;
    }
    // Calls whose text starts with prefix, in order.
    std::vector<std::string> Calls(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &c : Calls()) {
            if (c.rfind(prefix, 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }
    bool Has(const std::string &call) const
    {
        const auto all = Calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(lock_);
        calls_.clear();
    }
    void SetResult(const std::string &name, uint32_t result)
    {
        std::lock_guard<std::mutex> g(lock_);
        results_[name] = result;
    }

private:
    static RoomNeighboursFake *&Current()
    {
        static RoomNeighboursFake *current = nullptr;
        return current;
    }
    static std::string Format(const char *text) { return text == nullptr ? "(null)" : text; }
    static std::string Format(char *text) { return Format(static_cast<const char *>(text)); }
    template <typename T>
    static std::string Format(T value)
    {
        if constexpr (std::is_pointer_v<T>) {
            return value == nullptr ? "(null)" : "ptr";
        } else {
            return std::to_string(value);
        }
    }
    template <typename R, typename... A>
    static R Record(const char *name, A... args)
    {
        RoomNeighboursFake *self = Current();
        std::string call = name;
        // Appended piece by piece: a literal added to a temporary string
        // draws a false restrict warning from the optimised build.
        ((call += ':', call += Format(args)), ...);
        uint32_t result = 0;
        {
            std::lock_guard<std::mutex> g(self->lock_);
            self->calls_.push_back(call);
            auto it = self->results_.find(name);
            result = it == self->results_.end() ? 0U : it->second;
        }
        if constexpr (std::is_void_v<R>) {
            (void)result;
            return;
        } else {
            return static_cast<R>(result);
        }
    }

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    std::map<std::string, uint32_t> results_;
};

}  // namespace room_test

#endif
