// The video engine's doubly linked list of entries carrying a pointer or an
// unsigned number. The list owns its entries, never what they point to. Its
// lock guards only the linking of pushes and insertions; owners guard walks,
// erasures and pops with their own lock.
#ifndef DODADA_VIDEO_ENGINE_COMMON_LIST_WRAPPER_H
#define DODADA_VIDEO_ENGINE_COMMON_LIST_WRAPPER_H

#include <stdint.h>

namespace vme_engine {

class CriticalSectionWrapper;

class ListItem {
public:
    explicit ListItem(const void *item) : item_(item) {}
    explicit ListItem(unsigned int item) : itemUnsigned_(item) {}
    virtual ~ListItem() = default;
    void *GetItem() const
    {
        return const_cast<void *>(item_);
    }
    unsigned int GetUnsignedItem() const
    {
        return itemUnsigned_;
    }

private:
    friend class ListWrapper;
    const void *item_ = nullptr;
    ListItem *next_ = nullptr;
    ListItem *prev_ = nullptr;
    unsigned int itemUnsigned_ = 0;
};

class ListWrapper {
public:
    ListWrapper();
    // Erases the remaining entries (tracing a possible leak).
    virtual ~ListWrapper();
    ListWrapper(const ListWrapper &) = delete;
    ListWrapper &operator=(const ListWrapper &) = delete;

    unsigned int GetSize() const
    {
        return size_;
    }
    bool Empty() const
    {
        return first_ == nullptr && last_ == nullptr;
    }

    int PushBack(const void *item);
    int PushBackUnsigned(unsigned int item);
    int PushFront(const void *item);
    int PushFrontUnsigned(unsigned int item);
    // -1 on an empty list.
    int PopFront();
    int PopBack();

    ListItem *First() const
    {
        return first_;
    }
    ListItem *Last() const
    {
        return last_;
    }
    ListItem *Next(ListItem *item) const
    {
        return item != nullptr ? item->next_ : nullptr;
    }
    ListItem *Previous(ListItem *item) const
    {
        return item != nullptr ? item->prev_ : nullptr;
    }

    // Unlinks and deletes the entry; -1 (traced) for an entry that is not
    // linked into this list as far as can be told, -1 for null.
    int Erase(ListItem *item);
    // Link a new entry (taken from the caller) after or before an existing
    // one. A null new entry gives -1; a null existing entry appends to an
    // empty list and otherwise deletes the new entry and gives -1.
    int Insert(ListItem *existing, ListItem *newItem);
    int InsertBefore(ListItem *existing, ListItem *newItem);

private:
    void PushBackImpl(ListItem *item);
    void PushFrontImpl(ListItem *item);

    ListItem *first_ = nullptr;
    ListItem *last_ = nullptr;
    CriticalSectionWrapper *lock_;
    unsigned int size_ = 0;
};

}  // namespace vme_engine

#endif
