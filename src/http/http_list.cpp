// Header name and value lists of the transport.
#include <stdlib.h>

#include "http/http_common.h"
#include "http/http_list.h"
#include "http/http_trans_log.h"
#include "support/kavo_mem.h"

extern "C" {

// Builds and frees singly linked lists of header pairs, in which each node owns its two strings.
// HTTP_HeadlistAppend walks to the end for each new pair, so headers keep the order in which they
// were added.
HTTP_HeadList *http_headlist_get_last(HTTP_HeadList *list)
{
    if (list == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "null list !");
        return nullptr;
    }
    while (list->next != nullptr) {
        list = list->next;
    }
    return list;
}

HTTP_HeadList *HTTP_HeadlistAppend(HTTP_HeadList *list, const char *name, const char *value)
{
    HTTP_HeadList *item = static_cast<HTTP_HeadList *>(KAVO_MALLOC_ZERO(sizeof(HTTP_HeadList)));
    if (item == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "KAVO_MemMallocSetNull failed!!!");
    }
    char *dupName = HTTP_strdup(name);
    char *dupValue = HTTP_strdup(value);
    // The three allocations are checked together, and free accepts the null ones. The given list
    // is not changed on failure, so the caller must keep its old pointer instead of overwriting it
    // with the null result.
    if (item == nullptr || dupName == nullptr || dupValue == nullptr) {
        HTTP_LOG(HTTP_LOG_DUMP, "%s=%p", "dupHeadType", (void *)dupName);
        HTTP_LOG(HTTP_LOG_DUMP, "%s=%p", "dupHeadValue", (void *)dupValue);
        HTTP_LOG(HTTP_LOG_DUMP, "%s=%p", "newItem", (void *)item);
        free(dupName);
        free(dupValue);
        free(item);
        return nullptr;
    }
    item->name = dupName;
    item->value = dupValue;
    if (list == nullptr) {
        return item;
    }
    http_headlist_get_last(list)->next = item;
    return list;
}

void HTTP_HeadlistFreeAll(HTTP_HeadList *list)
{
    while (list != nullptr) {
        // next has to be read before the node is freed.
        HTTP_HeadList *next = list->next;
        free(list->name);
        free(list->value);
        free(list);
        list = next;
    }
}

}  // extern "C"
