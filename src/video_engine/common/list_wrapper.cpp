// The video engine's doubly linked list of entries carrying a pointer or an
// unsigned number.
#include "video_engine/common/list_wrapper.h"

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

// Keeps a doubly linked chain of heap entries, with first_ and last_ as its ends and size_ as its
// count. The pushes allocate an entry and have PushBackImpl or PushFrontImpl link it under lock_,
// while Insert and InsertBefore link an entry the caller made. Both pops end in Erase, which
// unlinks and deletes without taking the lock. A change must keep the ends, the neighbour links
// and size_ in step, since Empty looks at the ends and not at the count.
ListWrapper::ListWrapper() : lock_(CriticalSectionWrapper::CreateCriticalSection()) {}

ListWrapper::~ListWrapper()
{
    if (!Empty()) {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "Potential memory leak in ListWrapper");
        // First() is null once the list is empty, and Erase gives -1 for null, which ends the
        // loop.
        while (Erase(First()) == 0) {
        }
    }
    delete lock_;
}

void ListWrapper::PushBackImpl(ListItem *item)
{
    CriticalSectionScope scope(lock_);
    if (Empty()) {
        first_ = item;
    } else {
        last_->next_ = item;
        item->prev_ = last_;
    }
    last_ = item;
    ++size_;
}

void ListWrapper::PushFrontImpl(ListItem *item)
{
    CriticalSectionScope scope(lock_);
    if (Empty()) {
        last_ = item;
    } else {
        first_->prev_ = item;
        item->next_ = first_;
    }
    first_ = item;
    ++size_;
}

int ListWrapper::PushBack(const void *item)
{
    PushBackImpl(new ListItem(item));
    return 0;
}

int ListWrapper::PushBackUnsigned(unsigned int item)
{
    PushBackImpl(new ListItem(item));
    return 0;
}

int ListWrapper::PushFront(const void *item)
{
    PushFrontImpl(new ListItem(item));
    return 0;
}

int ListWrapper::PushFrontUnsigned(unsigned int item)
{
    PushFrontImpl(new ListItem(item));
    return 0;
}

int ListWrapper::PopFront()
{
    return Empty() ? -1 : Erase(first_);
}

int ListWrapper::PopBack()
{
    return Empty() ? -1 : Erase(last_);
}

int ListWrapper::Erase(ListItem *item)
{
    if (item == nullptr) {
        return -1;
    }
    // An entry without neighbours must be the sole one: both first_ and last_, with size_ 1. In a
    // list of 3 such an entry is refused and left undeleted.
    if (item->next_ == nullptr && item->prev_ == nullptr &&
        (size_ != 1 || first_ != item || last_ != item)) {
        VME_TRACE(kTraceModule, kTraceInfo, -1,
                  "something wrong with this item=%p,size_=%d, fisrt_=%p, last_=%p, leak instead of crash!",
                  static_cast<void *>(item), static_cast<int>(size_), static_cast<void *>(first_),
                  static_cast<void *>(last_));
        return -1;
    }
    if (item->prev_ != nullptr) {
        item->prev_->next_ = item->next_;
    } else {
        first_ = item->next_;
    }
    if (item->next_ != nullptr) {
        item->next_->prev_ = item->prev_;
    } else {
        last_ = item->prev_;
    }
    item->next_ = nullptr;
    item->prev_ = nullptr;
    delete item;
    --size_;
    return 0;
}

int ListWrapper::Insert(ListItem *existing, ListItem *newItem)
{
    if (newItem == nullptr) {
        return -1;
    }
    if (existing == nullptr) {
        if (!Empty()) {
            // The list takes the new entry over even when it fails here, so the caller must not
            // touch it after this -1.
            delete newItem;
            return -1;
        }
        // PushBackImpl takes lock_ itself, so this path returns before the scope below is opened.
        PushBackImpl(newItem);
        return 0;
    }
    CriticalSectionScope scope(lock_);
    // The new entry copies the old neighbour before existing->next_ is overwritten. Putting B
    // after A in A, C links B to both first, then turns C and A towards B.
    newItem->next_ = existing->next_;
    newItem->prev_ = existing;
    if (existing->next_ != nullptr) {
        existing->next_->prev_ = newItem;
    } else {
        last_ = newItem;
    }
    existing->next_ = newItem;
    ++size_;
    return 0;
}

int ListWrapper::InsertBefore(ListItem *existing, ListItem *newItem)
{
    if (newItem == nullptr) {
        return -1;
    }
    if (existing == nullptr) {
        if (!Empty()) {
            delete newItem;
            return -1;
        }
        PushBackImpl(newItem);
        return 0;
    }
    CriticalSectionScope scope(lock_);
    newItem->prev_ = existing->prev_;
    newItem->next_ = existing;
    if (existing->prev_ != nullptr) {
        existing->prev_->next_ = newItem;
    } else {
        // An entry put before the front becomes the new front; last_ stays, because existing still
        // follows the new entry.
        first_ = newItem;
    }
    existing->prev_ = newItem;
    ++size_;
    return 0;
}

}  // namespace vme_engine
