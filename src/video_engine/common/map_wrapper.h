// The video engine's ordered map from a signed 64-bit id to an entry carrying
// a pointer. The map owns its entries, never what they point to; it has no
// lock (owners guard it).
#ifndef DODADA_VIDEO_ENGINE_COMMON_MAP_WRAPPER_H
#define DODADA_VIDEO_ENGINE_COMMON_MAP_WRAPPER_H

#include <stdint.h>

#include <map>

namespace vme_engine {

class MapItem {
public:
    MapItem(int64_t id, void *item) : item_(item), id_(id) {}
    virtual ~MapItem() = default;
    int64_t GetId() const
    {
        return id_;
    }
    uint64_t GetUnsignedId() const
    {
        return static_cast<uint64_t>(id_);
    }
    void *GetItem() const
    {
        return item_;
    }
    void SetItem(void *item)
    {
        item_ = item;
    }

private:
    void *item_;
    int64_t id_;
};

class MapWrapper {
public:
    MapWrapper() = default;
    // Erases the remaining entries (tracing a possible leak).
    ~MapWrapper();
    MapWrapper(const MapWrapper &) = delete;
    MapWrapper &operator=(const MapWrapper &) = delete;

    // Stores a new entry under id; an entry already there is deleted and
    // replaced. 0.
    int Insert(int64_t id, void *item);
    MapItem *Find(int64_t id) const;
    // -1 for null or an id not in the map; else the entry is deleted, 0.
    int Erase(MapItem *item);
    int Erase(int64_t id);
    int Size() const
    {
        return static_cast<int>(map_.size());
    }
    MapItem *First() const;
    MapItem *Last() const;
    // The neighbour by id; null at the ends, for null or an id not in the map.
    MapItem *Next(MapItem *item) const;
    MapItem *Previous(MapItem *item) const;

private:
    std::map<int64_t, MapItem *> map_;
};

}  // namespace vme_engine

#endif
