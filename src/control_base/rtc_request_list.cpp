// A room's pending signalling requests: a circular doubly linked list whose
// head lives in the room control block; new requests go to the end.
#include "control_base/rtc_request_list.h"

#include <cstddef>
#include <cstring>

#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Steps back from the embedded link to the node that holds it: with 8-byte pointers the link sits
// 88 bytes into the node, so a link at 0x1058 belongs to the node at 0x1000. The head has no node
// around it and must not be passed here.
RtcRequestNode *NodeOf(RtcListLink *link)
{
    return reinterpret_cast<RtcRequestNode *>(reinterpret_cast<char *>(link) - offsetof(RtcRequestNode, link));
}

// A zero-filled head (a block that was never initialised) counts as empty.
bool IsEmpty(const RtcListLink *head)
{
    return head->next == nullptr || head->next == head;
}

// Leaves the removed link pointing to itself, so a loop that unlinks must not step on through
// link->next; the callers return at once or start again from head->next.
void Unlink(RtcListLink *link)
{
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->next = link;
    link->prev = link;
}

void FreeNode(RtcRequestNode *node)
{
    KAVO_FREE(node->body);
    KAVO_FREE(node);
}

}  // namespace

extern "C" {

void RtcServiceRequestListInit(RtcListLink *head)
{
    if (head == nullptr) {
        return;
    }
    head->next = head;
    head->prev = head;
}

void RtcServiceRequestListClear(RtcListLink *head)
{
    if (head == nullptr || IsEmpty(head)) {
        return;
    }
    while (head->next != head) {
        RtcListLink *link = head->next;
        Unlink(link);
        FreeNode(NodeOf(link));
    }
}

// The node is completed before it is linked, so a failure on the way leaves the list as it was.
void RtcServiceRequestListAddNode(uint32_t kind, const char *requestId, uint32_t reqIdLen, RtcListLink *head,
                                  const void *body, uint32_t bodyLen)
{
    if (head == nullptr) {
        return;
    }
    auto *node = static_cast<RtcRequestNode *>(KAVO_MALLOC_ZERO(sizeof(RtcRequestNode)));
    if (node == nullptr) {
        RTC_LOG_ERR("malloc failed!");
        return;
    }
    node->kind = kind;
    // An id of 64 characters fits with its terminator; a longer one is refused here.
    if (strncpy_s(node->requestId, sizeof(node->requestId), requestId, reqIdLen) != 0) {
        RTC_LOG_ERR("requestId copy failed!");
        KAVO_FREE(node);
        return;
    }
    if (body != nullptr && bodyLen != 0) {
        node->body = KAVO_MALLOC(bodyLen);
        if (node->body == nullptr) {
            RTC_LOG_ERR("malloc failed!");
            KAVO_FREE(node);
            return;
        }
        (void)memcpy_s(node->body, bodyLen, body, bodyLen);
        node->bodyLen = bodyLen;
    }
    // A zero-filled head has a null prev, which the linking below would dereference.
    if (head->next == nullptr) {
        RtcServiceRequestListInit(head);
    }
    RtcListLink *link = &node->link;
    // head->prev is the current last node and is overwritten last, because the lines before still
    // need it. With A in the list and B added, A.next and head.prev become B, and B.next is the
    // head.
    link->prev = head->prev;
    link->next = head;
    head->prev->next = link;
    head->prev = link;
}

uint32_t RtcServiceGetTypeByRequestId(const char *requestId, uint32_t reqIdLen, RtcListLink *head, void **bodyCopy)
{
    if (requestId == nullptr || head == nullptr || IsEmpty(head)) {
        return RTC_REQUEST_KIND_NONE;
    }
    for (RtcListLink *link = head->next; link != head; link = link->next) {
        RtcRequestNode *node = NodeOf(link);
        // The length test comes first: it rejects "ab1" against "ab12" and keeps memcmp within the
        // id array.
        if (strnlen(node->requestId, sizeof(node->requestId)) != reqIdLen ||
            memcmp(node->requestId, requestId, reqIdLen) != 0) {
            continue;
        }
        // When the copy cannot be allocated, the node is still consumed and its kind returned with
        // *bodyCopy untouched, so a caller has to set it to null beforehand to notice.
        if (node->body != nullptr && bodyCopy != nullptr) {
            void *copy = KAVO_MALLOC(node->bodyLen);
            if (copy == nullptr) {
                RTC_LOG_ERR("malloc failed!");
            } else {
                (void)memcpy_s(copy, node->bodyLen, node->body, node->bodyLen);
                *bodyCopy = copy;
            }
        }
        const uint32_t kind = node->kind;
        Unlink(link);
        FreeNode(node);
        return kind;
    }
    return RTC_REQUEST_KIND_NONE;
}

// New requests go to the end, so the first match is the oldest of that kind; later ones stay.
void RtcServiceRequestListDelNode(uint32_t kind, RtcListLink *head)
{
    if (head == nullptr || IsEmpty(head)) {
        return;
    }
    for (RtcListLink *link = head->next; link != head; link = link->next) {
        RtcRequestNode *node = NodeOf(link);
        if (node->kind == kind) {
            Unlink(link);
            FreeNode(node);
            return;
        }
    }
}

uint32_t RtcServiceRequestListCount(const RtcListLink *head)
{
    if (head == nullptr || IsEmpty(head)) {
        return 0;
    }
    uint32_t count = 0;
    for (const RtcListLink *link = head->next; link != head; link = link->next) {
        ++count;
    }
    return count;
}

}  // extern "C"
