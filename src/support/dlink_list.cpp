#include "support/dlink_list.h"

#include "support/kavo_mem.h"

extern "C" {

int DLinkListCreate(DLinkCompareFunc compare, DLinkFreeFunc freeData, DLinkList **list)
{
    if (list == nullptr || freeData == nullptr) {
        return DLINK_LIST_ERR_PARAM;
    }
    auto *created = static_cast<DLinkList *>(KAVO_MALLOC_ZERO(sizeof(DLinkList)));
    if (created == nullptr) {
        return DLINK_LIST_ERR_MEMORY;
    }
    created->compare = compare;
    created->freeData = freeData;
    *list = created;
    return DLINK_LIST_OK;
}

int DLinkListDestroy(DLinkList *list, int keepData)
{
    if (list == nullptr) {
        return DLINK_LIST_ERR_PARAM;
    }
    DLinkNode *node = list->first;
    while (node != nullptr) {
        DLinkNode *next = node->next;
        if (keepData == 0) {
            list->freeData(node->data);
        }
        KAVO_FREE(node);
        node = next;
    }
    KAVO_FREE(list);
    return DLINK_LIST_OK;
}

}  // extern "C"
