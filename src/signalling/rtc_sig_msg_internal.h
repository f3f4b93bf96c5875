/* Helpers shared by the signalling message builders: the root with its
 * "type", the head members in a builder's order, members that fail the
 * builder when they cannot be made, and the final print. */
#ifndef DODADA_SIGNALLING_RTC_SIG_MSG_INTERNAL_H
#define DODADA_SIGNALLING_RTC_SIG_MSG_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "control_base/rtc_service_event_record.h"
#include "support/rtc_json.h"

namespace rtc_sig {

/* Head members, in the order a builder lists them. */
enum class HeadMember { RequestId, TraceId, Version, TaviTraceId, TaviSpanId };

/* "type", "requestId", "traceId", "version", then the tracing ids. */
inline constexpr std::initializer_list<HeadMember> kHeadRequestFirst = {
    HeadMember::RequestId, HeadMember::TraceId, HeadMember::Version, HeadMember::TaviTraceId,
    HeadMember::TaviSpanId};
/* "type", "traceId", "requestId", "version", then the tracing ids. */
inline constexpr std::initializer_list<HeadMember> kHeadTraceFirst = {
    HeadMember::TraceId, HeadMember::RequestId, HeadMember::Version, HeadMember::TaviTraceId,
    HeadMember::TaviSpanId};
/* "type", "traceId", "version", "requestId", then the tracing ids. */
inline constexpr std::initializer_list<HeadMember> kHeadVersionBeforeRequest = {
    HeadMember::TraceId, HeadMember::Version, HeadMember::RequestId, HeadMember::TaviTraceId,
    HeadMember::TaviSpanId};

/* A new object holding "type" with the name of kind; null (logged "root is
 * null") when it cannot be made. */
RtcJson *NewRoot(uint32_t kind);
/* Adds item under key; on failure the item is released. False when item is
 * null or could not be added. */
bool AddItem(RtcJson *object, const char *key, RtcJson *item);
bool AddString(RtcJson *object, const char *key, const char *text);
/* A string node from a fixed text field of capacity bytes (the field need
 * not be terminated); null when it cannot be made. */
RtcJson *NewString(const char *field, size_t capacity);
/* A string member from a fixed text field of capacity bytes; the field need
 * not be terminated. */
bool AddField(RtcJson *object, const char *key, const char *field, size_t capacity);
bool AddNumber(RtcJson *object, const char *key, int32_t value);
/* A 32-bit number when the value fits one, else a 64-bit number, so the
 * printed digits are the value's. */
bool AddInteger(RtcJson *object, const char *key, int64_t value);
bool AddBool(RtcJson *object, const char *key, bool value);
/* Appends an integer element to an array (see AddInteger). */
bool AppendInteger(RtcJson *array, int64_t value);
/* Adds a deep copy of node under key (its own name is replaced). */
bool AddCopy(RtcJson *object, const char *key, const RtcJson *node);
/* Adds the listed head members of head. */
bool AddHead(RtcJson *object, const RtcServiceEventParam *head, std::initializer_list<HeadMember> members);
/* Root with "type" and the listed head members; null on failure. */
RtcJson *NewRootWithHead(const RtcServiceEventParam *head, std::initializer_list<HeadMember> members);
/* Parses a terminated JSON text that must give an object; null otherwise. */
RtcJson *ParseObject(const char *text);
/* Prints root formatted and releases it; the text, or null. */
char *Finish(RtcJson *root);
/* Finish when ok; otherwise releases root and gives null, so a builder
 * whose members could not all be added sends nothing. */
char *FinishIf(RtcJson *root, bool ok);

}  // namespace rtc_sig

#endif
