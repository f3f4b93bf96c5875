// The key-to-url pairs that the client's multi-url lookups return: a fixed
// number of slots filled from the front.
#ifndef DODADA_DISCOVERY_ROUTE_CT_URL_MAP_H
#define DODADA_DISCOVERY_ROUTE_CT_URL_MAP_H

#include <cstdint>
#include <memory>

#include "discovery/route/ct_string.h"

namespace netcradle {

class CtUrlMap {
public:
    // Capacity 0, no slots.
    CtUrlMap();
    explicit CtUrlMap(uint64_t capacity);
    // The same capacity and the filled pairs.
    CtUrlMap(const CtUrlMap &other);
    CtUrlMap &operator=(const CtUrlMap &other);
    virtual ~CtUrlMap();

    // Stores the pair in the next free slot; nothing when the map is full.
    void Add(const CtString &key, const CtString &url);

    uint64_t Capacity() const { return capacity_; }
    uint64_t Count() const { return count_; }
    // The pair at index (below Count()); the empty text past the filled pairs.
    const CtString &KeyAt(uint64_t index) const;
    const CtString &UrlAt(uint64_t index) const;

private:
    struct Entry {
        CtString key;
        CtString url;
    };

    uint64_t capacity_;
    std::unique_ptr<Entry[]> entries_;
    uint64_t count_;
};

}  // namespace netcradle

#endif
