// Helpers of the signalling message builders (see rtc_sig_msg_internal.h).
#include <climits>
#include <cstring>
#include <string>

#include "signalling/rtc_sig_msg_internal.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/rtc_log.h"

namespace rtc_sig {

namespace {

// True when item is a child of object (added by the last call).
bool IsChildOf(const RtcJson *object, const RtcJson *item)
{
    return item->prev != nullptr || object->child == item;
}

const char *HeadText(const RtcServiceEventParam *head, HeadMember member)
{
    switch (member) {
        case HeadMember::RequestId:
            return head->requestId;
        case HeadMember::TraceId:
            return head->traceId;
        case HeadMember::Version:
            return head->version;
        case HeadMember::TaviTraceId:
            return head->tracingTraceId;
        case HeadMember::TaviSpanId:
            return head->tracingSpanId;
    }
    return "";
}

const char *HeadKey(HeadMember member)
{
    switch (member) {
        case HeadMember::RequestId:
            return "requestId";
        case HeadMember::TraceId:
            return "traceId";
        case HeadMember::Version:
            return "version";
        case HeadMember::TaviTraceId:
            return "x-tavi-trace-id";
        case HeadMember::TaviSpanId:
            return "x-tavi-span-id";
    }
    return "";
}

size_t HeadCapacity(HeadMember member)
{
    switch (member) {
        case HeadMember::RequestId:
            return RTC_REQUEST_ID_LEN;
        case HeadMember::TraceId:
            return RTC_EVENT_TEXT_LEN;
        case HeadMember::Version:
            return RTC_EVENT_VERSION_LEN;
        case HeadMember::TaviTraceId:
            return RTC_EVENT_TRACING_TRACE_ID_LEN;
        case HeadMember::TaviSpanId:
            return RTC_EVENT_TRACING_SPAN_ID_LEN;
    }
    return 0;
}

RtcJson *NewInteger(int64_t value)
{
    if (value >= INT32_MIN && value <= INT32_MAX) {
        return RtcJsonCreateNumber(static_cast<int32_t>(value));
    }
    return RtcJsonCreateLLongNumber(value);
}

}  // namespace

RtcJson *NewRoot(uint32_t kind)
{
    RtcJson *root = RtcJsonCreateObject();
    if (root == nullptr) {
        RTC_LOG_ERR("root is null");
        return nullptr;
    }
    if (!AddString(root, "type", RtcAdapterGetMsgTypeName(kind))) {
        RTC_LOG_ERR("root is null");
        RtcJsonFree(root);
        return nullptr;
    }
    return root;
}

bool AddItem(RtcJson *object, const char *key, RtcJson *item)
{
    if (item == nullptr) {
        return false;
    }
    RtcJsonAddItemToObject(object, key, item);
    if (!IsChildOf(object, item)) {
        RTC_LOG_ERR("failed to add %s", key);
        RtcJsonFree(item);
        return false;
    }
    return true;
}

bool AddString(RtcJson *object, const char *key, const char *text)
{
    RtcJson *item = RtcJsonCreateString(text != nullptr ? text : "");
    if (item != nullptr && item->valueString == nullptr) {
        // A string node without its text would print as nothing.
        RtcJsonFree(item);
        item = nullptr;
    }
    return AddItem(object, key, item);
}

RtcJson *NewString(const char *field, size_t capacity)
{
    const std::string text(field, strnlen(field, capacity));
    RtcJson *item = RtcJsonCreateString(text.c_str());
    if (item != nullptr && item->valueString == nullptr) {
        // A string node without its text would print as nothing.
        RtcJsonFree(item);
        item = nullptr;
    }
    return item;
}

bool AddField(RtcJson *object, const char *key, const char *field, size_t capacity)
{
    return AddItem(object, key, NewString(field, capacity));
}

bool AddNumber(RtcJson *object, const char *key, int32_t value)
{
    return AddItem(object, key, RtcJsonCreateNumber(value));
}

bool AddInteger(RtcJson *object, const char *key, int64_t value)
{
    return AddItem(object, key, NewInteger(value));
}

bool AddBool(RtcJson *object, const char *key, bool value)
{
    return AddItem(object, key, RtcJsonCreateBool(value ? 1 : 0));
}

bool AppendInteger(RtcJson *array, int64_t value)
{
    RtcJson *item = NewInteger(value);
    if (item == nullptr) {
        return false;
    }
    RtcJsonAddItemToArray(array, item);
    if (!IsChildOf(array, item)) {
        RtcJsonFree(item);
        return false;
    }
    return true;
}

bool AddCopy(RtcJson *object, const char *key, const RtcJson *node)
{
    return AddItem(object, key, RtcJsonDupItem(node));
}

bool AddHead(RtcJson *object, const RtcServiceEventParam *head, std::initializer_list<HeadMember> members)
{
    for (HeadMember member : members) {
        if (!AddField(object, HeadKey(member), HeadText(head, member), HeadCapacity(member))) {
            return false;
        }
    }
    return true;
}

RtcJson *NewRootWithHead(const RtcServiceEventParam *head, std::initializer_list<HeadMember> members)
{
    RtcJson *root = NewRoot(head->kind);
    if (root != nullptr && !AddHead(root, head, members)) {
        RtcJsonFree(root);
        return nullptr;
    }
    return root;
}

RtcJson *ParseObject(const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    RtcJson *node = RtcJsonParse(text);
    if (node != nullptr && node->type != RTC_JSON_OBJECT) {
        RtcJsonFree(node);
        return nullptr;
    }
    return node;
}

char *Finish(RtcJson *root)
{
    if (root == nullptr) {
        return nullptr;
    }
    char *text = RtcJsonPrint(root);
    RtcJsonFree(root);
    if (text == nullptr) {
        RTC_LOG_ERR("failed to print the message");
    }
    return text;
}

char *FinishIf(RtcJson *root, bool ok)
{
    if (!ok) {
        RtcJsonFree(root);
        return nullptr;
    }
    return Finish(root);
}

}  // namespace rtc_sig
