// Test helper: a recording fake of the media layer, installed as media
// control's table of MEDIA_* functions for the lifetime of the object (one
// at a time).
//
// - Every call is recorded with its scalar arguments and a deep copy of its
//   record (for an update also of the branch record with its lists; for a
//   packet or SEI message of its bytes, for a mix of the source's samples),
//   taken when the call is made.
// - Results are scripted per function (SetResult) or per call
//   (QueueResults, used before the per-function result); unscripted calls
//   behave like the media layer: 0, or the null-argument results of the
//   real functions.
// - The media layer's write-backs: session ids (1, 2, ... unless set), each
//   video down-stream entry's ulDistributeBandwidth (scripted per SSRC, else
//   its ulMaxBandwidth), the play index of a file-play start, and capability
//   answers whose lists are allocated here and freed by MEDIA_ReleaseMem
//   (OutstandingLists counts what is not given back), and the audio stream
//   statistics of a session-statistics query.
// - A closed stream (or capture) answers "open" to the closed-query for a
//   scripted number of polls after its close, then "closed".
// - Events are raised on the fake's own thread through the callback
//   registered with MEDIA_SetCallback; event 11 comes with its extra
//   arguments. WaitEventsDelivered waits until every raised event has been
//   handed over.
//
// Nothing here prints an SRTP key: recorded calls print as their name and
// scalar arguments, and the SRTP records print without their key bytes.
#ifndef DODADA_TESTS_COMMON_FAKE_MEDIA_LAYER_H
#define DODADA_TESTS_COMMON_FAKE_MEDIA_LAYER_H

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media_layer/common/media_api.h"

namespace dodada_test {

struct MediaCall {
    std::string name;
    std::vector<uint64_t> args;   // scalar arguments in order (pointers as addresses)
    std::vector<uint8_t> record;  // copy of the record argument; empty for none or null
    std::vector<uint8_t> branch;  // an update's branch record
    std::vector<uint8_t> bytes;   // a packet's, SEI message's or mixed source's bytes

    bool HasRecord() const { return !record.empty(); }
    template <typename T>
    T Record() const
    {
        return CopyAs<T>(record);
    }
    template <typename T>
    T Branch() const
    {
        return CopyAs<T>(branch);
    }

private:
    template <typename T>
    static T CopyAs(const std::vector<uint8_t> &data)
    {
        T value{};
        std::memcpy(&value, data.data(), std::min(sizeof(T), data.size()));
        return value;
    }
};

std::ostream &operator<<(std::ostream &os, const MediaCall &call);

// What MEDIA_GetAudioCaps reports.
struct FakeAudioCapsAnswer {
    std::string version = "fake-audio 1.0";
    std::vector<std::string> inputs{"microphone"};
    std::vector<std::string> outputs{"speaker"};
    std::vector<MediaAudioCodecInfo> codecs;
    uint32_t route = 0;
    MediaAudioVqeParam vqe{};
    // The mute states of the microphone and the speaker.
    uint32_t micMute = 0;
    uint32_t speakerMute = 0;
};

// What MEDIA_GetVideoCaps reports.
struct FakeVideoCapsAnswer {
    std::vector<MediaVideoCaptureDevice> cameras;
    MediaVideoCapInfo codecs{};
    std::map<uint32_t, std::string> cameraNames;  // by device id
    uint32_t superResolutionAbility = 0;
    uint32_t backgroundProcessAbility = 0;
};

class FakeMediaLayer {
public:
    FakeMediaLayer();
    ~FakeMediaLayer();
    FakeMediaLayer(const FakeMediaLayer &) = delete;
    FakeMediaLayer &operator=(const FakeMediaLayer &) = delete;

    // ---- Recorded calls ----
    std::vector<MediaCall> Calls() const;
    std::vector<MediaCall> Calls(const std::string &name) const;
    size_t Count(const std::string &name) const;
    std::vector<std::string> Names() const;
    void ClearCalls();

    // ---- Scripted results ----
    void SetResult(const std::string &name, uint32_t result);
    void QueueResults(const std::string &name, std::vector<uint32_t> results);

    // ---- Write-backs ----
    void SetNextSessionId(MediaSessionId id);
    void SetDistributeBandwidth(uint32_t ssrc, uint32_t kbps);
    void SetNextPlayIndex(int32_t index);
    // The audio stream statistics MEDIA_GetSessionStat writes (at most the
    // caller's capacity; the count written back).
    void SetAudioStreamStats(std::vector<MediaAudioStreamStat> stats);
    void SetAudioCapsAnswer(FakeAudioCapsAnswer answer);
    void SetVideoCapsAnswer(FakeVideoCapsAnswer answer);
    // Lists handed out by the capability queries and not yet released.
    size_t OutstandingLists() const;
    // Polls of the closed-query that still answer "open" after a close.
    void SetClosePolls(uint32_t polls);

    // ---- Events ----
    // The registered callback and context (null until MEDIA_SetCallback).
    MediaEventCallback Callback() const;
    void RaiseEvent(uint32_t eventId, MediaSessionId sessionId, const void *payload, uint32_t length);
    template <typename T>
    void RaiseEvent(uint32_t eventId, MediaSessionId sessionId, const T &payload)
    {
        RaiseEvent(eventId, sessionId, &payload, static_cast<uint32_t>(sizeof(T)));
    }
    // True once every raised event has been handed over (or dropped).
    bool WaitEventsDelivered(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    std::thread::id EventThreadId() const;
    // Events dropped: no callback registered, or an id of 2000 or more.
    uint32_t DroppedEvents() const;

    // ---- Used by the table's functions (the fake's own implementation) ----
    struct State;
    State &state() { return *state_; }

private:
    State *state_;
};

}  // namespace dodada_test

// SRTP records print without their key bytes (gtest would otherwise dump
// them byte by byte in a failure message).
void PrintTo(const MediaSrtpKeyParam &key, std::ostream *os);
void PrintTo(const MediaSrtpParam &srtp, std::ostream *os);
void PrintTo(const MediaChanParam &chan, std::ostream *os);

#endif
