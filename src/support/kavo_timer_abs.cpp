// Absolute timers: fire in every second whose local broken-down wall-clock
// time matches a pattern. Checked about once a second by the timer task,
// which catches up on the seconds since its previous check (at most one
// minute, none after the clock went back).
#include <cstdint>
#include <ctime>

#include "support/kavo_time.h"
#include "support/kavo_timer_internal.h"

// Set, stop and free calls only queue tasklets through the shared kind functions. The periodic
// tick on the timer task runs those first, then walks the active list and calls back records whose
// pattern matches a second not yet checked. Records' patterns and the list are changed on the
// timer task alone and need no lock; the kind's mutex guards the handles. TimerAbsPrepare has to
// run before the first tick.
KAVO_Mutex g_absTimerMutex = KAVO_MUTEX_STATIC_INIT;

namespace {

// 100 ticks of 10 ms make one second. Ticks beyond the period are dropped, so checks drift later
// and can step over a second, which the catch-up in AbsTick covers.
constexpr uint32_t kAbsClientPeriodTicks = 100;
constexpr int64_t kMaxCatchUpSeconds = 60;

struct AbsRecord {
    TimerRecordHead head; // first: the active list links records through it
    struct tm pattern;
};

void AbsTick(uint32_t ticks);
void AbsUnlink(TimerRecordHead *record);

// A freed absolute timer counts until the timer task has freed its record.
TimerKind g_absKind = {&g_absTimerMutex, {nullptr, 0, nullptr, nullptr}, {}, {0}, true, AbsUnlink};
// Touched by the timer task only (and by start-up before the task runs).
TimerLink g_absActive;
int64_t g_absLastSecond = -1;
TimerTickClient g_absClient = {nullptr, AbsTick, kAbsClientPeriodTicks, 0};

AbsRecord *RecordOf(TimerLink *link)
{
    return reinterpret_cast<AbsRecord *>(link);
}

void AbsUnlink(TimerRecordHead *record)
{
    TimerLinkRemove(&record->link);
}

bool FieldMatches(int pattern, int value)
{
    return pattern == -1 || pattern == value;
}

// Values compare as struct tm holds them: January is 0 and 2024 is 124. Second 0 and minute 30
// with -1 elsewhere fires once an hour; with second -1 too, 60 times in that minute.
bool PatternMatches(const struct tm *pattern, const struct tm *now)
{
    return FieldMatches(pattern->tm_sec, now->tm_sec) && FieldMatches(pattern->tm_min, now->tm_min) &&
           FieldMatches(pattern->tm_hour, now->tm_hour) && FieldMatches(pattern->tm_mday, now->tm_mday) &&
           FieldMatches(pattern->tm_mon, now->tm_mon) && FieldMatches(pattern->tm_year, now->tm_year);
}

void SetTasklet(TimerTasklet *tasklet)
{
    auto *record = static_cast<AbsRecord *>(tasklet->record);
    record->pattern = tasklet->pattern;
    TimerRecordSetParam(&record->head, tasklet->param);
    // An active timer keeps its place, as inserting a linked record again would corrupt the list.
    // New ones go to the front.
    if (!TimerLinkIsLinked(&record->head.link)) {
        TimerLinkInsertBefore(&record->head.link, g_absActive.next);
    }
}

void AbsTick(uint32_t /*ticks*/)
{
    TimerAbsRunTasklets();
    int64_t now = static_cast<int64_t>(KAVO_GetTimeSec());
    int64_t passed = now - g_absLastSecond;
    // From 100, a now of 103 checks 101 to 103; 161 is a gap of 61, so only 161 is checked. A gap
    // of 0 checks nothing, so the same second does not fire twice.
    if (passed > kMaxCatchUpSeconds || passed < 0) {
        g_absLastSecond = now - 1;
    }
    TimerLink *next = nullptr;
    for (TimerLink *cur = g_absActive.next; cur != &g_absActive; cur = next) {
        // Read before the callback, since removing a one-shot record links it to itself.
        next = cur->next;
        AbsRecord *record = RecordOf(cur);
        for (int64_t second = g_absLastSecond + 1; second <= now; second++) {
            time_t at = static_cast<time_t>(second);
            struct tm local {};
            if (KAVO_GmTime_S(&local, &at) != 0 || !PatternMatches(&record->pattern, &local)) {
                continue;
            }
            record->head.callback(TimerRecordParam(&record->head));
            // Tested before the one-shot bit, so mode 3 frees as well. The record stays linked
            // until its free tasklet runs; the break stops it firing for a later caught-up second.
            if ((record->head.mode & KAVO_TIMER_ONESHOT_FREE) != 0) {
                TimerKindReleaseFired(&g_absKind, &record->head);
                break;
            }
            if ((record->head.mode & KAVO_TIMER_ONESHOT) != 0) {
                TimerLinkRemove(&record->head.link);
                break;
            }
        }
    }
    g_absLastSecond = now;
}

}  // namespace

int32_t TimerAbsPrepare(void)
{
    int32_t ret = TimerKindPrepare(&g_absKind);
    if (ret != 0) {
        return ret;
    }
    TimerLinkInitSelf(&g_absActive);
    g_absLastSecond = -1;
    TimerTickClientRegister(&g_absClient);
    return 0;
}

void TimerAbsRunTasklets(void)
{
    TimerTaskletRun(&g_absKind.tasklets);
}

void TimerAbsTeardown(void)
{
    TimerTickClientUnregister(&g_absClient);
    TimerKindTeardown(&g_absKind);
    // The head may still point at records the teardown has just freed.
    TimerLinkInitSelf(&g_absActive);
}

extern "C" {

KAVO_AbsTimer KAVO_CreateAbsTimer(KAVO_TimerCallback callback, uint32_t mode)
{
    TimerRecordHead *record = TimerRecordNew(sizeof(AbsRecord), callback, mode);
    return record != nullptr ? TimerKindAdd(&g_absKind, record) : nullptr;
}

int32_t KAVO_SetAbsTimer(KAVO_AbsTimer timer, const struct tm *pattern, uint64_t param)
{
    if (pattern == nullptr) {
        return KAVO_TIMER_ERR_INVALID;
    }
    TimerTasklet *tasklet = TimerTaskletNew(SetTasklet);
    if (tasklet != nullptr) {
        // Copied, so the caller's pattern need not outlive the call.
        tasklet->pattern = *pattern;
        tasklet->param = param;
    }
    return TimerKindQueue(&g_absKind, timer, tasklet, nullptr);
}

int32_t KAVO_StopAbsTimer(KAVO_AbsTimer timer, KAVO_TimerDoneFn done, void *doneArg)
{
    return KAVO_StopAbsTimerEx(timer, done, doneArg, nullptr);
}

int32_t KAVO_StopAbsTimerEx(KAVO_AbsTimer timer, KAVO_TimerDoneFn done, void *doneArg,
                            uint64_t *param)
{
    return TimerKindStop(&g_absKind, timer, done, doneArg, param);
}

int32_t KAVO_FreeAbsTimer(KAVO_AbsTimer timer)
{
    return TimerKindFree(&g_absKind, timer);
}

}  // extern "C"
