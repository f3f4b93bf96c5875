#include "discovery/route/ct_url_map.h"

namespace netcradle {

namespace {

const CtString &EmptyText()
{
    static const CtString empty;
    return empty;
}

}  // namespace

CtUrlMap::CtUrlMap() : capacity_(0), count_(0) {}

CtUrlMap::CtUrlMap(uint64_t capacity)
    : capacity_(capacity), entries_(capacity == 0 ? nullptr : new Entry[capacity]), count_(0)
{
}

CtUrlMap::CtUrlMap(const CtUrlMap &other) : CtUrlMap(other.capacity_)
{
    for (uint64_t i = 0; i < other.count_; ++i) {
        entries_[i] = other.entries_[i];
    }
    count_ = other.count_;
}

CtUrlMap &CtUrlMap::operator=(const CtUrlMap &other)
{
    if (this != &other) {
        CtUrlMap copy(other);
        capacity_ = copy.capacity_;
        entries_ = std::move(copy.entries_);
        count_ = copy.count_;
    }
    return *this;
}

CtUrlMap::~CtUrlMap() = default;

void CtUrlMap::Add(const CtString &key, const CtString &url)
{
    if (count_ >= capacity_) {
        return;
    }
    entries_[count_].key = key;
    entries_[count_].url = url;
    ++count_;
}

const CtString &CtUrlMap::KeyAt(uint64_t index) const
{
    return index < count_ ? entries_[index].key : EmptyText();
}

const CtString &CtUrlMap::UrlAt(uint64_t index) const
{
    return index < count_ ? entries_[index].url : EmptyText();
}

}  // namespace netcradle
