// The video engine's ordered map from a signed 64-bit id to an entry carrying a
// pointer.
#include "video_engine/common/map_wrapper.h"

#include "video_engine/common/trace.h"

namespace vme_engine {

// Keeps one heap-allocated entry per id in map_, in ascending signed order, and deletes it when
// its id is erased or inserted again. Erasing by entry only looks up its id and erases by that,
// and the destructor empties the map this way from the front. Next and Previous search for the
// entry's id on each step, so a walk must fetch the neighbour before it erases the current entry.
MapWrapper::~MapWrapper()
{
    if (!map_.empty()) {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "Potential memory leak in MapWrapper");
        while (Erase(First()) == 0) {
        }
    }
}

int MapWrapper::Insert(int64_t id, void *item)
{
    auto found = map_.find(id);
    if (found != map_.end()) {
        // Entry pointers obtained earlier for this id dangle from here on; the object the entry
        // carried is not deleted.
        delete found->second;
        found->second = new MapItem(id, item);
        return 0;
    }
    map_.emplace(id, new MapItem(id, item));
    return 0;
}

MapItem *MapWrapper::Find(int64_t id) const
{
    auto found = map_.find(id);
    return found != map_.end() ? found->second : nullptr;
}

int MapWrapper::Erase(MapItem *item)
{
    return item != nullptr ? Erase(item->GetId()) : -1;
}

int MapWrapper::Erase(int64_t id)
{
    auto found = map_.find(id);
    if (found == map_.end()) {
        return -1;
    }
    delete found->second;
    map_.erase(found);
    return 0;
}

MapItem *MapWrapper::First() const
{
    return map_.empty() ? nullptr : map_.begin()->second;
}

MapItem *MapWrapper::Last() const
{
    return map_.empty() ? nullptr : map_.rbegin()->second;
}

MapItem *MapWrapper::Next(MapItem *item) const
{
    if (item == nullptr) {
        return nullptr;
    }
    auto found = map_.find(item->GetId());
    // The increment runs only for an id that was found. With ids 1, 5 and 9, entry 5 gives 9 and
    // entry 9 gives null.
    if (found == map_.end() || ++found == map_.end()) {
        return nullptr;
    }
    return found->second;
}

MapItem *MapWrapper::Previous(MapItem *item) const
{
    if (item == nullptr) {
        return nullptr;
    }
    auto found = map_.find(item->GetId());
    if (found == map_.end() || found == map_.begin()) {
        return nullptr;
    }
    return (--found)->second;
}

}  // namespace vme_engine
