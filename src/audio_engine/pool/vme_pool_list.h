// The FIFO list under its own lock that both pool kinds are made of.
#ifndef DODADA_AUDIO_ENGINE_POOL_VME_POOL_LIST_H
#define DODADA_AUDIO_ENGINE_POOL_VME_POOL_LIST_H

#include "audio_engine/os/vme_os.h"

// Chains nodes through their own pstNext field into a locked FIFO, so appending and taking
// allocate nothing. Create must succeed before threads share the list, and Delete releases the
// lock but not the nodes. A node can be on one list at a time, because it has a single link.
template <typename Node>
struct VmePoolList {
    Node *head = nullptr;
    Node *tail = nullptr;
    int32_t count = 0;
    VME_OS_LOCK lock = nullptr;

    bool Create()
    {
        lock = VME_OS_CriticalSection_Create();
        return lock != nullptr;
    }

    void Delete()
    {
        (void)VME_OS_CriticalSection_Delete(lock);
        lock = nullptr;
    }

    void Append(Node *node)
    {
        node->pstNext = nullptr;
        (void)VME_OS_CriticalSection_Lock(lock);
        if (count == 0) {
            head = node;
        } else {
            tail->pstNext = node;
        }
        tail = node;
        count++;
        (void)VME_OS_CriticalSection_Unlock(lock);
    }

    Node *Take()
    {
        (void)VME_OS_CriticalSection_Lock(lock);
        Node *node = nullptr;
        if (count > 0) {
            node = head;
            head = node->pstNext;
            // Taking the last node clears both ends, so tail does not keep pointing at a node the
            // caller now holds.
            if (node == tail) {
                head = nullptr;
                tail = nullptr;
            }
            count--;
            node->pstNext = nullptr;
        }
        (void)VME_OS_CriticalSection_Unlock(lock);
        return node;
    }

    int32_t Count()
    {
        (void)VME_OS_CriticalSection_Lock(lock);
        // A snapshot: other threads may change the count as soon as the lock is released.
        int32_t value = count;
        (void)VME_OS_CriticalSection_Unlock(lock);
        return value;
    }
};

#endif
