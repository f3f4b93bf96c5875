// Building blocks of the timer module: handle tables with their free lists,
// circular links, and the tasklet lists through which other threads hand
// requests to the timer task.
#include <cerrno>
#include <cstdint>

#include "support/kavo_mem.h"
#include "support/kavo_timer_internal.h"

namespace {

bool InTable(const TimerSlotTable *table, const void *address)
{
    if (table->slots == nullptr || address == nullptr) {
        return false;
    }
    uintptr_t begin = reinterpret_cast<uintptr_t>(table->slots);
    uintptr_t end = begin + static_cast<uintptr_t>(table->size) * sizeof(KAVO_TimerSlot);
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    return at >= begin && at < end;
}

}  // namespace

int32_t TimerTableInit(TimerSlotTable *table, uint32_t size)
{
    table->slots = static_cast<KAVO_TimerSlot *>(KAVO_MALLOC(size * sizeof(KAVO_TimerSlot)));
    if (table->slots == nullptr) {
        errno = ENOMEM;
        return KAVO_TIMER_ERR_NOMEM;
    }
    table->size = size;
    for (uint32_t i = 0; i + 1 < size; i++) {
        table->slots[i].ref = &table->slots[i + 1];
    }
    table->slots[size - 1].ref = nullptr;
    table->freeHead = &table->slots[0];
    table->freeTail = &table->slots[size - 1];
    return 0;
}

void TimerTableDestroy(TimerSlotTable *table)
{
    KAVO_FREE(table->slots);
    table->slots = nullptr;
    table->size = 0;
    table->freeHead = nullptr;
    table->freeTail = nullptr;
}

KAVO_TimerSlot *TimerTableTake(TimerSlotTable *table, void *record)
{
    KAVO_TimerSlot *slot = table->freeHead;
    if (slot == nullptr) {
        return nullptr;
    }
    table->freeHead = static_cast<KAVO_TimerSlot *>(slot->ref);
    if (table->freeHead == nullptr) {
        table->freeTail = nullptr;
    }
    slot->ref = record;
    return slot;
}

void TimerTableRelease(TimerSlotTable *table, KAVO_TimerSlot *slot)
{
    slot->ref = nullptr;
    if (table->freeTail == nullptr) {
        table->freeHead = slot;
    } else {
        table->freeTail->ref = slot;
    }
    table->freeTail = slot;
}

void *TimerTableRecord(const TimerSlotTable *table, const KAVO_TimerSlot *handle)
{
    if (!InTable(table, handle)) {
        return nullptr;
    }
    uintptr_t offset = reinterpret_cast<uintptr_t>(handle) - reinterpret_cast<uintptr_t>(table->slots);
    if (offset % sizeof(KAVO_TimerSlot) != 0) {
        return nullptr;
    }
    void *ref = handle->ref;
    // A free slot holds null or the address of another slot of the table.
    if (ref == nullptr || InTable(table, ref)) {
        return nullptr;
    }
    return ref;
}

void *TimerTableRecordAt(const TimerSlotTable *table, uint32_t index)
{
    if (table->slots == nullptr || index >= table->size) {
        return nullptr;
    }
    return TimerTableRecord(table, &table->slots[index]);
}

void TimerLinkInitSelf(TimerLink *link)
{
    link->next = link;
    link->prev = link;
}

bool TimerLinkIsLinked(const TimerLink *link)
{
    return link->next != link;
}

void TimerLinkInsertBefore(TimerLink *link, TimerLink *pos)
{
    link->next = pos;
    link->prev = pos->prev;
    pos->prev->next = link;
    pos->prev = link;
}

void TimerLinkRemove(TimerLink *link)
{
    link->prev->next = link->next;
    link->next->prev = link->prev;
    TimerLinkInitSelf(link);
}

int32_t TimerTaskletListInit(TimerTaskletList *list)
{
    if (KAVO_MutexInit(&list->mutex, nullptr) != 0) {
        return 1;
    }
    TimerLinkInitSelf(&list->head);
    return 0;
}

void TimerTaskletListDestroy(TimerTaskletList *list)
{
    while (TimerLinkIsLinked(&list->head)) {
        TimerLink *first = list->head.next;
        TimerLinkRemove(first);
        TimerTaskletFree(reinterpret_cast<TimerTasklet *>(first));
    }
    (void)KAVO_MutexDestroy(&list->mutex);
}

TimerTasklet *TimerTaskletNew(TimerTaskletFn fn)
{
    auto *tasklet = static_cast<TimerTasklet *>(KAVO_MALLOC_ZERO(sizeof(TimerTasklet)));
    if (tasklet == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    TimerLinkInitSelf(&tasklet->link);
    tasklet->fn = fn;
    return tasklet;
}

void TimerTaskletFree(TimerTasklet *tasklet)
{
    KAVO_FREE(tasklet);
}

void TimerTaskletQueue(TimerTaskletList *list, TimerTasklet *tasklet, bool atHead)
{
    (void)KAVO_MutexLock(&list->mutex);
    TimerLinkInsertBefore(&tasklet->link, atHead ? list->head.next : &list->head);
    (void)KAVO_MutexUnlock(&list->mutex);
}

void TimerTaskletRun(TimerTaskletList *list)
{
    (void)KAVO_MutexLock(&list->mutex);
    while (TimerLinkIsLinked(&list->head)) {
        TimerLink *first = list->head.next;
        TimerLinkRemove(first);
        auto *tasklet = reinterpret_cast<TimerTasklet *>(first);
        tasklet->fn(tasklet);
        TimerTaskletFree(tasklet);
    }
    (void)KAVO_MutexUnlock(&list->mutex);
}
