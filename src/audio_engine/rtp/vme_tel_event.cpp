// Telephone-event payload schedule.
#include "audio_engine/rtp/vme_tel_event.h"

namespace {

// Turns one telephone-event request into payload words that carry the growing sample count, then
// closes the list with an end word. The planner runs both checks before it writes, so a refused
// request leaves schedule and count untouched. No state is kept between calls.
constexpr uint32_t kMaxVolume = 63;
constexpr uint32_t kMinMs = 40;
constexpr uint32_t kMaxMs = 200;
constexpr uint32_t kMaxSamplesPerPacket = 3840;
constexpr uint32_t kMaxCode = 15;

}  // namespace

uint32_t VME_TelEvent_CheckCode(uint32_t code)
{
    return code > kMaxCode ? 1 : 0;
}

uint32_t VME_TelEvent_CheckRequest(const VME_TEL_EVENT_REQ_STRU *request)
{
    return request == nullptr || request->uiVolume > kMaxVolume || request->uiDurationMs < kMinMs ||
                   request->uiDurationMs > kMaxMs
               ? 1
               : 0;
}

uint32_t VME_TelEvent_Plan(const VME_TEL_EVENT_REQ_STRU *request, uint32_t code, uint32_t samplesPerPacket,
                           uint32_t *schedule, uint32_t capacity, uint32_t *count, uint32_t rate)
{
    if (VME_TelEvent_CheckRequest(request) != 0 || samplesPerPacket > kMaxSamplesPerPacket || schedule == nullptr ||
        count == nullptr || capacity < 2 || VME_TelEvent_CheckCode(code) != 0) {
        return 1;
    }
    // Rates other than 16000 count 8 samples per ms: 160 samples make 20 ms, as do 320 at 16000.
    // Less than 1 ms gives 0, which must not reach the division below.
    uint32_t packetMs = (rate == 8000 || rate == 16000) ? samplesPerPacket / (rate / 1000) : samplesPerPacket / 8;
    if (packetMs == 0) {
        return 1;
    }
    uint32_t duration = request->uiDurationMs;
    if (duration < packetMs) {
        duration = packetMs;
    } else if (duration % packetMs != 0) {
        // Rounds up to whole packets: 50 ms with 20 ms packets becomes 60, so total is 480 at
        // 8000.
        duration += packetMs - duration % packetMs;
    }
    const uint32_t total = duration * (rate == 16000 ? 16 : 8);
    const uint32_t head = code | (request->uiVolume << 10);
    uint32_t entries = 0;
    // One slot stays free for the end payload.
    while (entries < capacity - 1) {
        uint32_t covered = (entries + 1) * samplesPerPacket;
        schedule[entries++] = head | ((covered & 0xFFFF) << 16);
        if (covered >= total) {
            break;
        }
    }
    // Repeats the last duration; capacity of at least 2 guarantees a word before it.
    schedule[entries] = schedule[entries - 1] | VME_TEL_EVENT_END;
    *count = entries + 1;
    return 0;
}
