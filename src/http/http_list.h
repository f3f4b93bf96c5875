/* HTTP transport: lists of header name and value pairs. */
#ifndef DODADA_HTTP_HTTP_LIST_H
#define DODADA_HTTP_HTTP_LIST_H

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* One header; name and value are private copies owned by the node. A list is
 * its first node, null when empty. */
typedef struct HTTP_HeadList {
    char *name;
    char *value;
    struct HTTP_HeadList *next;
} HTTP_HeadList;

/* Appends copies of name and value; returns the list's first node, or null
 * on failure (a null name or value fails). */
HTTP_HeadList *HTTP_HeadlistAppend(HTTP_HeadList *list, const char *name, const char *value);
HTTP_HeadList *http_headlist_get_last(HTTP_HeadList *list);
void HTTP_HeadlistFreeAll(HTTP_HeadList *list);

DODADA_EXTERN_C_END

#endif
