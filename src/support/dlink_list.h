/* Doubly linked list record with a compare and a free callback. Only
 * creation and destruction are offered; the list owns its nodes, and with
 * the keep-data flag 0 also the data they point at. */
#ifndef DODADA_SUPPORT_DLINK_LIST_H
#define DODADA_SUPPORT_DLINK_LIST_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Result codes. */
#define DLINK_LIST_OK 0
#define DLINK_LIST_ERR_PARAM 10  /* missing argument */
#define DLINK_LIST_ERR_MEMORY 20 /* memory exhausted */

/* 0 when the two data pointers match. */
typedef int (*DLinkCompareFunc)(const void *a, const void *b);
/* Releases one data pointer. */
typedef void (*DLinkFreeFunc)(void *data);

typedef struct DLinkNode {
    uintptr_t link;         /* backward link word */
    struct DLinkNode *next; /* following node, null at the end */
    void *data;
} DLinkNode;

typedef struct {
    DLinkNode *first;
    uintptr_t reserved[3]; /* zero after creation */
    DLinkCompareFunc compare;
    DLinkFreeFunc freeData;
} DLinkList;

/* Creates an empty list. The free callback is required, the compare
 * callback may be null. 0, 10 for a null list address or free callback,
 * 20 when memory runs out. Nodes are allocated with KAVO_MemMalloc. */
int DLinkListCreate(DLinkCompareFunc compare, DLinkFreeFunc freeData, DLinkList **list);

/* Frees every node and the list record. With keepData 0 each node's data is
 * first handed to the free callback; any other value frees only the nodes.
 * 0, or 10 for a null list. */
int DLinkListDestroy(DLinkList *list, int keepData);

DODADA_EXTERN_C_END

#endif
