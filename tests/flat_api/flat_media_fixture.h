// Test support of the device, local media, view, local settings and
// encoding functions: recording fakes of the external-media and media
// control functions they call on the caller's thread, and a main-thread
// responder that answers synchronous requests with a chosen result, reply
// values and payload (and delivers device lists).
#ifndef DODADA_TESTS_FLAT_API_FLAT_MEDIA_FIXTURE_H
#define DODADA_TESTS_FLAT_API_FLAT_MEDIA_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "control_base/rtc_device_list.h"
#include "flat_api/rtc_api_media_hooks.h"
#include "common/log_capture.h"
#include "common/temp_dir.h"
#include "flat_api_fixture.h"
#include "control_base/rtc_service_msg.h"
#include "support/kavo_msg.h"

namespace flat_media_test {

// One call of a media fake: its name, integer arguments, a text argument
// and a copy of the data it was given.
struct MediaCall {
    std::string what;
    std::vector<int64_t> values;
    std::string text;
    std::string data;
    const void *pointer = nullptr;
    std::vector<float> floats;
};

// The recording fakes; one set per process, installed by MediaNeighbours.
class MediaRecorder {
public:
    static MediaRecorder &Get()
    {
        static MediaRecorder recorder;
        return recorder;
    }

    std::vector<MediaCall> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<MediaCall> CallsOf(const std::string &what)
    {
        std::vector<MediaCall> out;
        for (const MediaCall &c : Calls()) {
            if (c.what == what) {
                out.push_back(c);
            }
        }
        return out;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
        remoteAudioOut = 0;
        extAudioSource = 0;
        extVideoSource = 0;
        remoteDataOut = 0;
        audioFrameLen = 0;
        textureSupport = 0;
        result = 0;
    }

    // What the fakes answer.
    uint32_t remoteAudioOut = 0;
    uint32_t extAudioSource = 0;
    uint32_t extVideoSource = 0;
    uint32_t remoteDataOut = 0;
    uint32_t audioFrameLen = 0;
    uint32_t textureSupport = 0;
    uint32_t result = 0;  // of every call that hands something over

    static uint32_t RemoteAudioOut(void) { return Get().remoteAudioOut; }
    static uint32_t ExtAudioSource(void) { return Get().extAudioSource; }
    static uint32_t ExtVideoSource(void) { return Get().extVideoSource; }
    static uint32_t RemoteDataOut(void) { return Get().remoteDataOut; }
    static uint32_t AudioFrameLen(void) { return Get().audioFrameLen; }
    static uint32_t TextureSupport(void) { return Get().textureSupport; }
    static uint32_t PushAudio(const void *buffer, uint32_t bufLen)
    {
        return Get().Record({"pushAudio", {bufLen}, "", "", buffer, {}});
    }
    static uint32_t PushVideo(const RtcVideoFrame *frame)
    {
        return Get().Record({"pushVideo", {}, "", "", frame, {}});
    }
    static uint32_t PushData(const RtcVideoFrame *frame)
    {
        return Get().Record({"pushData", {}, "", "", frame, {}});
    }
    static uint32_t AdjustRecording(uint32_t volume)
    {
        return Get().Record({"adjustRecordingVolume", {volume}, "", "", nullptr, {}});
    }
    static uint32_t AdjustPlayback(uint32_t volume)
    {
        return Get().Record({"adjustPlaybackVolume", {volume}, "", "", nullptr, {}});
    }
    static uint32_t SetScenario(uint32_t scenario)
    {
        return Get().Record({"setScenario", {scenario}, "", "", nullptr, {}});
    }
    static uint32_t SetRecordingParams(int32_t rate, int32_t channel, int32_t mode, int32_t samples)
    {
        return Get().Record({"setRecordingAudioFrameParameters", {rate, channel, mode, samples}, "", "", nullptr, {}});
    }
    static uint32_t SendSei(const uint8_t *data, uint32_t length, uint32_t repeat)
    {
        return Get().Record({"sendAudioSEIMsg",
                             {length, repeat},
                             "",
                             std::string(reinterpret_cast<const char *>(data), length),
                             data,
                             {}});
    }
    static uint32_t SetWaterMark(uint32_t enabled, float widthRatio, float xOffset, float yOffset, const char *path)
    {
        return Get().Record({"setAuxWaterMark",
                             {enabled},
                             path != nullptr ? path : "<null>",
                             "",
                             path,
                             {widthRatio, xOffset, yOffset}});
    }

private:
    uint32_t Record(const MediaCall &call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
        return result;
    }

    std::mutex mutex_;
    std::vector<MediaCall> calls_;
};

// Installs the media fakes for the object's lifetime.
class MediaNeighbours {
public:
    MediaNeighbours()
    {
        MediaRecorder::Get().Reset();
        const RtcApiMediaHooks hooks = {
            &MediaRecorder::RemoteAudioOut,  &MediaRecorder::ExtAudioSource,     &MediaRecorder::ExtVideoSource,
            &MediaRecorder::RemoteDataOut,   &MediaRecorder::AudioFrameLen,      &MediaRecorder::PushAudio,
            &MediaRecorder::PushVideo,       &MediaRecorder::PushData,           &MediaRecorder::TextureSupport,
            &MediaRecorder::AdjustRecording, &MediaRecorder::AdjustPlayback,     &MediaRecorder::SetScenario,
            &MediaRecorder::SetRecordingParams, &MediaRecorder::SendSei,         &MediaRecorder::SetWaterMark,
        };
        RtcApiSetMediaHooks(&hooks);
    }
    ~MediaNeighbours() { RtcApiSetMediaHooks(nullptr); }
    MediaNeighbours(const MediaNeighbours &) = delete;
    MediaNeighbours &operator=(const MediaNeighbours &) = delete;
};

// How the fake main thread answers a synchronous request.
struct Reply {
    uint32_t result = 0;
    uint32_t values[3] = {0, 0, 0};
    std::string payload;
    bool hasPayload = false;
};

// The flat API harness with the media fakes and a main thread that answers
// every synchronous request with reply (and, for a device-list request,
// first delivers devices through the device-list hand-over).
class MediaHarness {
public:
    MediaHarness()
    {
        harness_.Bus().SetMainHandler([this](void *recv) { Answer(recv); });
    }
    ~MediaHarness() { harness_.Bus().SetMainHandler(nullptr); }
    MediaHarness(const MediaHarness &) = delete;
    MediaHarness &operator=(const MediaHarness &) = delete;

    flat_api_test::ApiHarness &Api() { return harness_; }

    template <typename Call>
    std::vector<flat_api_test::Posted> PostsOf(Call &&call, uint32_t *result)
    {
        return harness_.PostsOf(std::forward<Call>(call), result);
    }

    void SetReply(const Reply &reply)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = reply;
    }
    void SetDevices(const std::vector<RtcDeviceInfo> &devices)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_ = devices;
    }
    // Runs on the main thread before a request is answered (a test may
    // hold the answer back).
    void SetBeforeAnswer(std::function<void(const RtcServiceMsgHead &)> hook)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        before_ = std::move(hook);
    }
    // Number of devices the last delivery wrote; kNoDelivery before any.
    static constexpr uint32_t kNoDelivery = 0xFFFFFFFFU;
    uint32_t Delivered()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return delivered_;
    }

private:
    void Answer(void *recv)
    {
        if ((static_cast<KAVO_MSG_Recv *>(recv)->flags & KAVO_MSG_FLAG_SYNC) == 0) {
            return;
        }
        const RtcServiceMsgHead *head = RtcServiceMsgFromRecv(recv);
        std::function<void(const RtcServiceMsgHead &)> before;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            before = before_;
        }
        if (before) {
            before(*head);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        Reply reply = reply_;
        if (head->msgId == RTC_SERVICE_MSG_GET_DEVICE_LIST && head->payloadLen == sizeof(RtcDeviceListRequest)) {
            RtcDeviceListRequest request;
            std::memcpy(&request, RtcServiceMsgPayload(head), sizeof(request));
            delivered_ = RtcDeviceListDeliver(&request, devices_.data(), static_cast<uint32_t>(devices_.size()));
            reply.values[0] = delivered_;
        }
        RtcServiceMsgSendResp(recv, 0, reply.result, reply.values[0], reply.values[1], reply.values[2],
                              reply.hasPayload ? reply.payload.data() : nullptr,
                              static_cast<uint32_t>(reply.payload.size()), RTC_SERVICE_MSG_SEND_MODE);
    }

    std::mutex mutex_;
    Reply reply_;
    std::vector<RtcDeviceInfo> devices_;
    std::function<void(const RtcServiceMsgHead &)> before_;
    uint32_t delivered_ = kNoDelivery;
    MediaNeighbours media_;
    flat_api_test::ApiHarness harness_;
};

// An answer with result and, when payload is not empty, that payload.
inline Reply ReplyOf(uint32_t result, const std::string &payload = "")
{
    Reply r;
    r.result = result;
    r.payload = payload;
    r.hasPayload = !payload.empty();
    return r;
}

// A row set-up that makes the main thread answer with reply.
inline std::function<void(MediaHarness &, RtcRoomHandle)> Replying(const Reply &reply)
{
    return [reply](MediaHarness &h, RtcRoomHandle) { h.SetReply(reply); };
}

inline std::function<void(MediaHarness &, RtcRoomHandle)> Replying(uint32_t result, const std::string &payload = "")
{
    return Replying(ReplyOf(result, payload));
}

// Files for the path checks, made on first use in a folder of their own
// with the given content; a name with "missing" in it is never created.
class FixtureFiles {
public:
    FixtureFiles(const std::string &prefix, std::string content) : dir_(prefix), content_(std::move(content)) {}

    const char *Path(const std::string &name)
    {
        auto found = paths_.find(name);
        if (found == paths_.end()) {
            const std::string path = dir_.Join(name);
            if (name.find("missing") == std::string::npos) {
                dodada_test::WriteFileText(path, content_);
            }
            found = paths_.emplace(name, path).first;
        }
        return found->second.c_str();
    }

private:
    dodada_test::TempDir dir_;
    std::string content_;
    std::map<std::string, std::string> paths_;
};

// A posted message a row expects. compare limits the payload bytes
// compared (the rest varies, such as a device-list ticket).
struct Post {
    uint32_t msgId = 0;
    uint32_t v1 = 0;
    uint32_t v2 = 0;
    uint32_t v3 = 0;
    std::string payload = {};
    bool withHandle = false;  // posted with the row's room handle, else -1
    size_t compare = std::string::npos;
};

// "name(value,...,"text")" of a media fake's call.
inline std::string Describe(const MediaCall &call)
{
    std::string out = call.what + "(";
    for (size_t i = 0; i < call.values.size(); ++i) {
        out += (i == 0 ? "" : ",") + std::to_string(call.values[i]);
    }
    for (float f : call.floats) {
        out += "," + std::to_string(f);
    }
    if (!call.text.empty()) {
        out += (call.values.empty() ? "\"" : ",\"") + call.text + "\"";
    }
    return out + ")";
}

// One row of a function table: the set-up of the fakes, the call, and what
// it must give: result, posts, trace and media calls.
struct Row {
    const char *name = "";
    const char *api = "";
    std::function<uint32_t(RtcRoomHandle)> call = {};
    uint32_t result = 0;
    std::vector<Post> posts = {};
    std::string params = {};  // trace argument text; "{H}" stands for the handle; empty: not compared
    std::string log = {};     // a log line the call writes, when not empty
    std::vector<std::string> media = {};  // the media fakes' calls (Describe)
    std::function<void(MediaHarness &, RtcRoomHandle)> setup = {};
    std::string traceResult = {};  // the trace's result text; empty: the result code
    bool traced = true;
};

using flat_api_test::Bytes;
using flat_api_test::WithHandle;
using flat_api_test::WithTerminator;

// Runs a row against a fresh harness and a connection bound to "room-1".
inline void RunRow(const Row &row)
{
    MediaHarness harness;
    const RtcRoomHandle handle = harness.Api().Connection("room-1");
    if (row.setup) {
        row.setup(harness, handle);
    }
    flat_api_test::Recorder::Get().Clear();
    dodada_test::LogCapture log;
    uint32_t result = 0;
    const std::vector<flat_api_test::Posted> posts = harness.PostsOf([&] { return row.call(handle); }, &result);

    EXPECT_EQ(result, row.result);
    EXPECT_EQ(posts.size(), row.posts.size());
    for (size_t i = 0; i < posts.size() && i < row.posts.size(); ++i) {
        const Post &want = row.posts[i];
        EXPECT_EQ(posts[i].head.msgId, want.msgId);
        EXPECT_EQ(posts[i].head.handle, want.withHandle ? handle : RTC_ROOM_HANDLE_NONE);
        EXPECT_EQ(posts[i].head.param1, want.v1);
        EXPECT_EQ(posts[i].head.param2, want.v2);
        EXPECT_EQ(posts[i].head.param3, want.v3);
        if (want.compare == std::string::npos) {
            EXPECT_EQ(posts[i].payload, want.payload);
        } else {
            EXPECT_EQ(posts[i].payload.substr(0, want.compare), want.payload.substr(0, want.compare));
        }
    }
    std::vector<std::string> media;
    for (const MediaCall &c : MediaRecorder::Get().Calls()) {
        media.push_back(Describe(c));
    }
    EXPECT_EQ(media, row.media);
    const auto traces = flat_api_test::Recorder::Get().TracesOf(row.api);
    if (!row.traced) {
        EXPECT_TRUE(traces.empty());
    } else if (traces.size() != 1U) {
        ADD_FAILURE() << row.api << " traced " << traces.size() << " times";
    } else {
        const std::string wantResult =
            row.traceResult.empty() ? std::to_string(static_cast<int32_t>(row.result)) : row.traceResult;
        EXPECT_EQ(traces[0].result, WithHandle(wantResult, handle));
        if (!row.params.empty()) {
            EXPECT_EQ(traces[0].params, WithHandle(row.params, handle));
        }
        EXPECT_LE(traces[0].startMs, traces[0].endMs);
    }
    if (!row.log.empty()) {
        EXPECT_TRUE(log.Contains(WithHandle(row.log, handle))) << row.log;
    }
}

}  // namespace flat_media_test

#endif
