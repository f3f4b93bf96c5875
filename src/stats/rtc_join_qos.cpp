// The join-quality timeline of a signalling connection: one attempt per
// connection try (a redirect starts a new one), each with the time spent in
// every connecting step and the first error of each step. The connection's
// driving thread calls every function; nothing is locked.
#include "stats/rtc_join_qos.h"

#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

#include <string.h>

// Keeps a linked list of connection attempts and turns it into JSON, with first, last and count
// held in the caller's timeline. An attempt is added by RtcJoinQosInit, or by RtcJoinQosSetState
// when name resolution follows a redirect; the setters work on the last attempt only.
// RtcJoinQosInit leaves the times at zero, so the INIT state has to be set before any other, or
// the first delay would be measured from 0. Times are passed in by the caller, as no clock is read
// here. After RtcJoinQosFinish the setters do nothing, while the JSON output and RtcJoinQosDestroy
// still work.
struct RtcJoinQosState {
    // Becomes 1 when the step is first entered. Step 0 is never marked, because setting INIT only
    // resets the start times.
    uint32_t reached;
    int64_t startMs;
    // Filled when the next new step is reached, or increased by an error or a repeated entry;
    // until then it is 0.
    int64_t delayMs;
    uint32_t rspCode;
    uint32_t errCode;
    // Owned copy of the step's first error text, released by RtcJoinQosFreeList.
    char *errMsg;
};

struct RtcJoinQos {
    // The last state set. It selects the step that an error is booked on and that the next newly
    // reached step closes.
    uint32_t state;
    char *domain;
    // Kept until DNS follows the redirect state, when it becomes the domain of the new attempt.
    char redirectAddr[RTC_JOIN_QOS_REDIRECT_LEN];
    int64_t firstDnsQueryTime;
    int64_t startMs;
    int64_t delayMs;
    // Time up to which delays are booked; an error or a repeated step adds only what has passed
    // since then.
    int64_t lastMs;
    RtcJoinQosState steps[RTC_JOIN_QOS_STEP_COUNT];
    RtcJoinQos *next;
};

namespace {

// Indexed by state, so the order must match the state values. Entries 0, 5 and 7 never become JSON
// keys, as kJsonSteps leaves them out.
const char *const kStepNames[RTC_JOIN_QOS_STEP_COUNT] = {
    "init", "dns", "tcp", "ssl", "ws_upgrade", "redirect", "config_notify", "config_notify",
};

// Steps written to JSON, in order.
const uint32_t kJsonSteps[] = {1, 2, 3, 4, 6};

RtcJoinQosTimeline *Timeline(void *ctx)
{
    return static_cast<RtcJoinQosTimeline *>(ctx);
}

// Also false for a finished timeline, which is how RtcJoinQosFinish stops the setters.
bool JoinQosCtxValid(const RtcJoinQosTimeline *ctx)
{
    if (ctx == nullptr) {
        return false;
    }
    if (ctx->last == nullptr) {
        RTC_LOG_ERR("No joinQos allocated");
        return false;
    }
    return ctx->finished == 0;
}

RtcJoinQos *RtcJoinQosAlloc(void)
{
    // The zeroed memory is relied on: a null next ends the list, null texts mean not set, and
    // reached 0 means not entered.
    auto *node = static_cast<RtcJoinQos *>(KAVO_MALLOC_ZERO(sizeof(RtcJoinQos)));
    if (node == nullptr) {
        RTC_LOG_ERR("Failed to alloc RtcJoinQos");
    }
    return node;
}

// Overwrites first without freeing what it pointed at, so the list must be empty; RtcJoinQosInit
// makes sure of that.
void RtcJoinQosSetHead(RtcJoinQosTimeline *ctx, RtcJoinQos *node)
{
    ctx->first = node;
    ctx->last = node;
    ctx->count = 1;
}

// The list must already hold an attempt, as last is written through unchecked.
void RtcJoinQosAppend(RtcJoinQosTimeline *ctx, RtcJoinQos *node)
{
    ctx->last->next = node;
    ctx->last = node;
    ctx->count++;
}

// Step 5 (redirect) shares the upgrade's entry.
RtcJoinQosState *RtcJoinQosGetState(RtcJoinQos *node, uint32_t step)
{
    if (step == RTC_JOIN_QOS_STATE_REDIRECT) {
        step = RTC_JOIN_QOS_STATE_WS_UPGRADE;
    }
    // Callers use the result unchecked. That works because RtcJoinQosSetState rejects an
    // out-of-range state before storing it in an attempt.
    if (step >= RTC_JOIN_QOS_STEP_COUNT) {
        return nullptr;
    }
    return &node->steps[step];
}

// The attempt, its step 0 and lastMs start at one time, so the first delay counts from there.
// Reached marks and delays already booked are left alone.
void RtcJoinQosResetNode(RtcJoinQos *node, int64_t now)
{
    node->state = RTC_JOIN_QOS_STATE_INIT;
    node->startMs = now;
    node->steps[0].startMs = now;
    node->lastMs = now;
}

// The extra zeroed byte terminates the copy, so the text itself need not be terminated. Length 0
// gives an empty string, not null; the caller owns the result.
char *CopyText(const char *text, size_t length)
{
    auto *copy = static_cast<char *>(KAVO_MALLOC_ZERO(length + 1));
    if (copy == nullptr) {
        return nullptr;
    }
    if (length > 0 && memcpy_s(copy, length + 1, text, length) != 0) {
        KAVO_FREE(copy);
        return nullptr;
    }
    return copy;
}

void SetDomainOf(RtcJoinQos *node, const char *text, size_t length)
{
    // Copied before the old domain is freed, so the old one survives when memory runs out.
    char *copy = CopyText(text, length);
    if (copy == nullptr) {
        RTC_LOG_ERR("Failed alloc domain buffer");
        return;
    }
    KAVO_FREE(node->domain);
    node->domain = copy;
}

void RtcJoinQosFreeList(RtcJoinQos *node)
{
    while (node != nullptr) {
        // Read first, because the link is gone once the node is freed.
        RtcJoinQos *next = node->next;
        for (auto &step : node->steps) {
            KAVO_FREE(step.errMsg);
        }
        KAVO_FREE(node->domain);
        KAVO_FREE(node);
        node = next;
    }
}

// A null item means its creation failed. Reporting that as false lets callers chain members with
// && and clean up in one place.
bool AddMember(RtcJson *object, const char *key, RtcJson *item)
{
    if (item == nullptr) {
        return false;
    }
    RtcJsonAddItemToObject(object, key, item);
    return true;
}

RtcJson *JoinQosStateToJsonObject(const RtcJoinQosState *state)
{
    RtcJson *object = RtcJsonCreateObject();
    if (object == nullptr) {
        return nullptr;
    }
    bool ok = AddMember(object, "delay_ms", RtcJsonCreateLLongNumber(state->delayMs));
    if (ok && state->rspCode != 0) {
        ok = AddMember(object, "rspCode", RtcJsonCreateNumber(static_cast<int32_t>(state->rspCode)));
    }
    // Written even when 0, unlike rspCode. Codes come out signed, so 0xFFFFFFFF appears as -1.
    ok = ok && AddMember(object, "errCode", RtcJsonCreateNumber(static_cast<int32_t>(state->errCode)));
    if (ok && state->errMsg != nullptr) {
        ok = AddMember(object, "errMsg", RtcJsonCreateString(state->errMsg));
    }
    if (!ok) {
        RtcJsonFree(object);
        return nullptr;
    }
    return object;
}

RtcJson *AttemptToJsonObject(const RtcJoinQos *node, int32_t id)
{
    RtcJson *object = RtcJsonCreateObject();
    if (object == nullptr) {
        return nullptr;
    }
    bool ok = AddMember(object, "id", RtcJsonCreateNumber(id));
    if (ok && node->domain != nullptr) {
        ok = AddMember(object, "domain", RtcJsonCreateString(node->domain));
    }
    ok = ok && AddMember(object, "start_ms", RtcJsonCreateLLongNumber(node->startMs));
    ok = ok && AddMember(object, "first_dns_query_time", RtcJsonCreateLLongNumber(node->firstDnsQueryTime));
    ok = ok && AddMember(object, "delay_ms", RtcJsonCreateLLongNumber(node->delayMs));
    for (uint32_t step : kJsonSteps) {
        if (!ok) {
            break;
        }
        // Steps never entered get no member: an attempt that went through dns and stopped in tcp
        // shows just those two.
        if (node->steps[step].reached != 0) {
            ok = AddMember(object, kStepNames[step], JoinQosStateToJsonObject(&node->steps[step]));
        }
    }
    if (!ok) {
        RtcJsonFree(object);
        return nullptr;
    }
    return object;
}

}  // namespace

extern "C" {

uint32_t RtcJoinQosInit(void *timeline, uint32_t fastReConn)
{
    RtcJoinQosTimeline *ctx = Timeline(timeline);
    if (ctx == nullptr) {
        return 0xFFFFFFFFU;
    }
    RTC_LOG_INF("RtcJoinQosInit(%p) finish %d reconnect %d", timeline, static_cast<int>(ctx->finished),
                static_cast<int>(fastReConn));
    // A finished timeline reports success but gets no new attempt.
    if (ctx->finished == 1) {
        return 0;
    }
    if (ctx->first != nullptr && fastReConn == 0) {
        RTC_LOG_ERR("joinQosHead already alloc but not reconnect");
        return 0xFFFFFFFFU;
    }
    RtcJoinQos *node = RtcJoinQosAlloc();
    if (node == nullptr) {
        return 0xFFFFFFFFU;
    }
    // The transport hands the fast-reconnection count (1 to 3), not a flag:
    // every reconnection adds its attempt to the list it continues.
    if (fastReConn != 0 && ctx->first != nullptr) {
        RtcJoinQosAppend(ctx, node);
    } else {
        RtcJoinQosSetHead(ctx, node);
    }
    return 0;
}

// Ignores finished and leaves it set, so RtcJoinQosInit opens no attempt on a timeline that was
// finished and then emptied.
void RtcJoinQosDestroy(void *timeline)
{
    RtcJoinQosTimeline *ctx = Timeline(timeline);
    if (ctx == nullptr) {
        return;
    }
    RtcJoinQosFreeList(ctx->first);
    ctx->first = nullptr;
    ctx->last = nullptr;
    ctx->count = 0;
}

// Entering a step for the first time closes the one before it. For example, INIT at 1000, DNS at
// 1010 and TCP at 1050 give step 0 a delay of 10, dns 40 and the attempt 50.
void RtcJoinQosSetState(void *timeline, uint32_t state, uint64_t timeMs)
{
    RtcJoinQosTimeline *ctx = Timeline(timeline);
    if (!JoinQosCtxValid(ctx) || state >= RTC_JOIN_QOS_STEP_COUNT) {
        return;
    }
    const auto now = static_cast<int64_t>(timeMs);
    RtcJoinQos *cur = ctx->last;
    RTC_LOG_INF("RtcJoinQos(%p) set state from %d to %d", timeline, static_cast<int>(cur->state),
                static_cast<int>(state));
    if (state == RTC_JOIN_QOS_STATE_INIT) {
        RtcJoinQosResetNode(cur, now);
        return;
    }
    RtcJoinQos *worked = cur;
    RtcJoinQosState *prev = nullptr;
    if (state == RTC_JOIN_QOS_STATE_DNS && cur->state == RTC_JOIN_QOS_STATE_REDIRECT) {
        // A redirect leads to a new name resolution: a new attempt.
        RtcJoinQos *node = RtcJoinQosAlloc();
        if (node == nullptr) {
            return;
        }
        // The same time is used for the DNS entry below, so step 0 of the new attempt closes with
        // a delay of 0.
        RtcJoinQosResetNode(node, now);
        node->state = state;
        // Appended before the domain is copied: if that copy fails, the attempt stays in the list
        // without a domain.
        RtcJoinQosAppend(ctx, node);
        SetDomainOf(node, cur->redirectAddr, strnlen(cur->redirectAddr, sizeof(cur->redirectAddr)));
        prev = &node->steps[0];
        worked = node;
    } else {
        prev = RtcJoinQosGetState(cur, cur->state);
        cur->state = state;
    }
    RtcJoinQosState *entry = RtcJoinQosGetState(worked, state);
    // A redirect after an upgrade also comes here, since both share one entry: upgrade at 1100 and
    // redirect at 1130 add 30 to ws_upgrade.
    if (entry->reached != 0) {
        int64_t spent = now - worked->lastMs;
        worked->delayMs += spent;
        entry->delayMs += spent;
        worked->lastMs = now;
        RTC_LOG_DBG("joinQos delay %lld ms", static_cast<long long>(spent));
        return;
    }
    entry->reached = 1;
    entry->startMs = now;
    prev->delayMs = now - prev->startMs;
    worked->lastMs = now;
    worked->delayMs += prev->delayMs;
    RTC_LOG_DBG("joinQos delay %lld ms prev start %lld curr start %lld", static_cast<long long>(prev->delayMs),
                static_cast<long long>(prev->startMs), static_cast<long long>(now));
}

// Books the time since lastMs on the current step, then fills each field that is still empty,
// separately from the others. Codes 0 and 7 without a text, followed by 404 and 9 with a text,
// leave 404, 7 and that text.
void RtcJoinQosSetErr(void *timeline, uint32_t rspCode, uint32_t errCode, const char *errMsg, uint64_t timeMs)
{
    RtcJoinQosTimeline *ctx = Timeline(timeline);
    if (!JoinQosCtxValid(ctx)) {
        return;
    }
    RtcJoinQos *cur = ctx->last;
    RtcJoinQosState *entry = RtcJoinQosGetState(cur, cur->state);
    const auto now = static_cast<int64_t>(timeMs);
    int64_t spent = now - cur->lastMs;
    cur->delayMs += spent;
    entry->delayMs += spent;
    cur->lastMs = now;
    if (entry->rspCode == 0) {
        entry->rspCode = rspCode;
    }
    if (entry->errCode == 0) {
        entry->errCode = errCode;
    }
    if (errMsg != nullptr && entry->errMsg == nullptr) {
        entry->errMsg = CopyText(errMsg, strlen(errMsg));
        if (entry->errMsg == nullptr) {
            RTC_LOG_ERR("Failed alloc errMsg buffer");
        }
    }
}

// Unlike the error fields, a later value replaces the earlier one.
void RtcJoinQosSetLastData(void *timeline, uint64_t value)
{
    RtcJoinQosTimeline *ctx = Timeline(timeline);
    if (!JoinQosCtxValid(ctx)) {
        return;
    }
    ctx->last->firstDnsQueryTime = static_cast<int64_t>(value);
}

void RtcJoinQosSetDomain(void *timeline, const char *address, uint32_t length)
{
    RtcJoinQosTimeline *ctx = Timeline(timeline);
    if (!JoinQosCtxValid(ctx) || address == nullptr) {
        return;
    }
    // The length bounds the read, so the address may come without a terminator.
    SetDomainOf(ctx->last, address, strnlen(address, length));
}

void RtcJoinQosSetRedirectAddr(void *timeline, const char *address)
{
    RtcJoinQosTimeline *ctx = Timeline(timeline);
    if (!JoinQosCtxValid(ctx) || address == nullptr) {
        return;
    }
    RtcJoinQos *cur = ctx->last;
    // A text that does not fit is refused and the earlier address stays.
    if (strnlen(address, sizeof(cur->redirectAddr)) >= sizeof(cur->redirectAddr) ||
        strcpy_s(cur->redirectAddr, sizeof(cur->redirectAddr), address) != 0) {
        RTC_LOG_ERR("strcpy_s fail");
    }
}

void RtcJoinQosFinish(void *timeline)
{
    RtcJoinQosTimeline *ctx = Timeline(timeline);
    if (ctx != nullptr) {
        ctx->finished = 1;
    }
}

// A timeline without attempts gives an empty array, not null. The ids count from 0 in the order
// the attempts were added.
RtcJson *RtcJoinQosToJsonObject(const void *timeline)
{
    const auto *ctx = static_cast<const RtcJoinQosTimeline *>(timeline);
    if (ctx == nullptr) {
        return nullptr;
    }
    RtcJson *array = RtcJsonCreateArray();
    if (array == nullptr) {
        RTC_LOG_ERR("Failed to create joinQos json array");
        return nullptr;
    }
    int32_t id = 0;
    for (const RtcJoinQos *node = ctx->first; node != nullptr; node = node->next, id++) {
        RtcJson *object = AttemptToJsonObject(node, id);
        // One failed attempt discards the array with those already in it, so the result is either
        // complete or null.
        if (object == nullptr) {
            RTC_LOG_ERR("Failed to create joinQos json subobj");
            RtcJsonFree(array);
            return nullptr;
        }
        RtcJsonAddItemToArray(array, object);
    }
    return array;
}

}  // extern "C"
