// The recording fake of the media layer.
#include "common/fake_media_layer.h"

#include <atomic>
#include <cstdlib>

#include "media_ctrl/trace/media_trace_ops.h"

namespace dodada_test {

namespace {

// Key of a stream's or the capture's open state.
constexpr uint32_t kCaptureKind = 0xFFFFFFFFU;

// An event waiting for the event thread. It owns a copy of the payload, so the buffer given to
// RaiseEvent may be gone by the time the callback runs.
struct PendingEvent {
    uint32_t id;
    MediaSessionId session;
    std::vector<uint8_t> payload;
};

// State of one stream or capture for the closed-query.
struct OpenState {
    bool open = false;
    uint32_t pollsLeft = 0;
};

}  // namespace

// Everything the table's functions and the test share. mutex guards all of it except eventThread,
// which is set once at construction. changed serves two kinds of waiter, the event thread looking
// for work and a test waiting for delivery, so it is signalled with notify_all: notify_one could
// wake the one whose condition is still false.
struct FakeMediaLayer::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<MediaCall> calls;
    std::map<std::string, uint32_t> results;
    // Results for single calls, used up front to back; while a name has one queued, it wins over
    // results.
    std::map<std::string, std::deque<uint32_t>> queued;

    MediaSessionId nextSession = 1;
    int32_t nextPlayIndex = 1;
    std::vector<MediaAudioStreamStat> audioStreamStats;
    std::map<uint32_t, uint32_t> distribute;
    FakeAudioCapsAnswer audioAnswer;
    FakeVideoCapsAnswer videoAnswer;
    std::set<void *> lists;
    uint32_t closePolls = 0;
    // Keyed by session and media type, or kCaptureKind for the session's capture. A missing entry
    // means never opened and so closed.
    std::map<std::pair<MediaSessionId, uint32_t>, OpenState> open;

    MediaEventCallback callback = nullptr;
    void *context = nullptr;
    std::deque<PendingEvent> events;
    // True while the callback runs with the mutex released. The event has left the queue by then,
    // so an empty queue alone does not mean delivered.
    bool delivering = false;
    bool stopping = false;
    uint32_t dropped = 0;
    std::thread eventThread;

    // The scripted result of the next call of name, if any.
    bool Scripted(const std::string &name, uint32_t *result)
    {
        // Caller holds the mutex. With 5 as the fixed result and 0, 3 queued, four calls give 0,
        // 3, 5, 5: a queued result is used once, a fixed one stays. Without a match *result is
        // left alone, which is how Record keeps its fallback.
        auto queue = queued.find(name);
        if (queue != queued.end() && !queue->second.empty()) {
            *result = queue->second.front();
            queue->second.pop_front();
            return true;
        }
        auto fixed = results.find(name);
        if (fixed != results.end()) {
            *result = fixed->second;
            return true;
        }
        return false;
    }

    template <typename T>
    void *Allocate(size_t count)
    {
        // Zero entries give a null list and nothing to release. The memory is zeroed, so name
        // buffers start as empty strings. Caller holds the mutex.
        if (count == 0) {
            return nullptr;
        }
        void *block = std::calloc(count, sizeof(T));
        lists.insert(block);
        return block;
    }
    void Release(void *block)
    {
        // Frees only blocks that Allocate registered: a null, foreign or already released pointer
        // is ignored instead of reaching free.
        if (block != nullptr && lists.erase(block) == 1) {
            std::free(block);
        }
    }

    // Body of the event thread. Events go out one at a time in the order they were raised.
    // stopping alone does not end the loop: what is still queued is handled first, so the
    // destructor's join waits for those callbacks too.
    void DeliverEvents()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || !events.empty(); });
            if (events.empty()) {
                return;  // stopping with nothing left
            }
            PendingEvent event = std::move(events.front());
            events.pop_front();
            MediaEventCallback func = callback;
            void *userContext = context;
            // Without a callback, or with an id from MEDIA_EVENT_PRIVATE_FIRST up, the event is
            // counted as dropped. The notify lets WaitEventsDelivered see that the queue has
            // become empty.
            if (func == nullptr || event.id >= MEDIA_EVENT_PRIVATE_FIRST) {
                ++dropped;
                changed.notify_all();
                continue;
            }
            delivering = true;
            // The callback may call the fake's own functions, which lock this non-recursive mutex;
            // holding it here would deadlock.
            lock.unlock();
            MediaEventRecord record{};
            record.uiEventId = event.id;
            record.uiSessionId = event.session;
            // Points into the local event, so the payload is valid only during the callback.
            record.pParam = event.payload.empty() ? nullptr : event.payload.data();
            record.uiParamLen = static_cast<uint32_t>(event.payload.size());
            // This one event also carries its session and payload in the separate arguments; for
            // the others those are 0 and null and the record is the sole source.
            if (event.id == RTC_MEDIA_NTF_A_USERID_VOLUME) {
                func(userContext, &record, record.uiSessionId, record.pParam, record.uiParamLen);
            } else {
                func(userContext, &record, 0, nullptr, 0);
            }
            lock.lock();
            delivering = false;
            changed.notify_all();
        }
    }
};

namespace {

// The table's functions are plain function pointers and most have no context argument, so they
// find the fake through this global. It holds one fake: a second FakeMediaLayer alive at the same
// time would take over the pointer, and the first to be destroyed would clear it for both.
std::atomic<FakeMediaLayer::State *> g_state{nullptr};

FakeMediaLayer::State &S()
{
    return *g_state.load();
}

// Copies size bytes as they are in memory, by default one whole T. Pointers inside the record are
// copied as values, so what they refer to is not preserved. A null record gives an empty copy,
// which tells it from a zeroed one.
template <typename T>
std::vector<uint8_t> CopyOf(const T *record, size_t size = sizeof(T))
{
    if (record == nullptr) {
        return {};
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(record);
    return std::vector<uint8_t>(bytes, bytes + size);
}

uint64_t Address(const void *pointer)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Records a call; returns the scripted result, or fallback.
uint32_t Record(MediaCall call, uint32_t fallback)
{
    // Looking up the result and logging the call happen under one lock, so with calls from several
    // threads the queue is used up in the order of the log. The lock is released before returning;
    // callers that touch the state afterwards take it again.
    FakeMediaLayer::State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    uint32_t result = fallback;
    (void)s.Scripted(call.name, &result);
    s.calls.push_back(std::move(call));
    s.changed.notify_all();
    return result;
}

MediaCall Call(const char *name, std::vector<uint64_t> args = {})
{
    MediaCall call;
    call.name = name;
    call.args = std::move(args);
    return call;
}

// Records a call with a copy of its record; a null record gives nullResult
// unless scripted.
template <typename T>
uint32_t RecordWith(const char *name, std::vector<uint64_t> args, const T *record, uint32_t nullResult)
{
    // The copy is taken before anything is filled in, so the log shows what the caller passed, not
    // the answer.
    MediaCall call = Call(name, std::move(args));
    call.record = CopyOf(record);
    return Record(std::move(call), record == nullptr ? nullResult : MEDIA_OK);
}

// A query that fills its record when it succeeds.
template <typename T, typename Fill>
uint32_t Query(const char *name, T *record, Fill fill)
{
    const uint32_t result = RecordWith(name, {}, record, MEDIA_ERR_NULL_PARAM);
    // A scripted failure leaves the record untouched. The null check is still needed on MEDIA_OK,
    // since a script can give that for a null record. fill runs with the mutex held and so must
    // not take it again.
    if (result == MEDIA_OK && record != nullptr) {
        FakeMediaLayer::State &s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        fill(s, record);
    }
    return result;
}

// The size of an update's branch record.
size_t BranchSize(const MediaStreamUpdateParam &update)
{
    // update.param is an untyped pointer, so its size follows from direction and type. Video and
    // the other non-audio types share the video records. A direction or type above the known range
    // gives 0, and nothing is read from param.
    const bool down = update.enMediaStreamDir == MEDIA_STREAM_DIR_DOWN;
    if (update.enMediaStreamDir > MEDIA_STREAM_DIR_DOWN || update.enMediaStreamType > MEDIA_STREAM_DATA) {
        return 0;
    }
    if (update.enMediaStreamType == MEDIA_STREAM_AUDIO) {
        return down ? sizeof(MediaAudioDownStreamParam) : sizeof(MediaAudioStreamParam);
    }
    return down ? sizeof(MediaVideoDownStreamParam) : sizeof(MediaVideoUpStreamParam);
}

// Reopening cancels polls left from an earlier close; closing reloads them from closePolls. A
// close creates the entry even for something never opened, so the polls count there too.
void SetOpen(MediaSessionId session, uint32_t kind, bool open)
{
    FakeMediaLayer::State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    OpenState &state = s.open[{session, kind}];
    state.open = open;
    state.pollsLeft = open ? 0 : s.closePolls;
}

// 1 when closed: never opened, or closed and the scripted polls used up.
uint32_t PollClosed(MediaSessionId session, uint32_t kind)
{
    // Each query after a close uses up one poll. With closePolls at 2 the answers are 0, 0, 1 and
    // then 1 from there on.
    FakeMediaLayer::State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.open.find({session, kind});
    if (found == s.open.end()) {
        return 1;
    }
    if (found->second.open) {
        return 0;
    }
    if (found->second.pollsLeft > 0) {
        --found->second.pollsLeft;
        return 0;
    }
    return 1;
}

// ---- The table's functions ----

uint32_t FakeInit(const MediaInitParam *param)
{
    return RecordWith("MEDIA_Init", {}, param, MEDIA_ERR_NULL_PARAM);
}

uint32_t FakeUninit(void)
{
    return Record(Call("MEDIA_Uninit"), MEDIA_OK);
}

uint32_t FakeSetMediaLog(const MediaFullLogParam *param)
{
    return RecordWith("MEDIA_SetMediaLog", {}, param, MEDIA_ERR_NULL_PARAM);
}

uint32_t FakeSetCallback(MediaEventCallback func, void *userContext)
{
    {
        FakeMediaLayer::State &s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.callback = func;
        s.context = userContext;
    }
    return Record(Call("MEDIA_SetCallback", {Address(reinterpret_cast<const void *>(func)), Address(userContext)}),
                  MEDIA_OK);
}

uint32_t FakeSetAndroidObjects(void *javaVM, void *context, uint32_t mediaType)
{
    return Record(Call("MEDIA_SetAndroidObjects", {Address(javaVM), Address(context), mediaType}), MEDIA_OK);
}

uint32_t FakeCreateSession(MediaSessionId *sessionId)
{
    uint32_t result = Record(Call("MEDIA_CreateSession", {Address(sessionId)}),
                             sessionId == nullptr ? MEDIA_ERR_NULL_PARAM : MEDIA_OK);
    // The id goes out through sessionId and is not in the log, which has only the pointer's
    // address. A failed call uses up no id, so the next good one gets it.
    if (result == MEDIA_OK && sessionId != nullptr) {
        FakeMediaLayer::State &s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        *sessionId = s.nextSession++;
    }
    return result;
}

uint32_t FakeDeleteSession(MediaSessionId sessionId)
{
    return Record(Call("MEDIA_DeleteSession", {sessionId}), MEDIA_OK);
}

uint32_t FakeOpenStream(MediaSessionId sessionId, const MediaChanParam *chanParam)
{
    const uint32_t result = RecordWith("MEDIA_OpenStream", {sessionId}, chanParam, MEDIA_ERR_INVALID);
    // Only a successful open changes what the closed-query answers; a scripted failure leaves the
    // stream's state as it was.
    if (result == MEDIA_OK && chanParam != nullptr) {
        SetOpen(sessionId, chanParam->enMediaType, true);
    }
    return result;
}

uint32_t FakeCloseStream(MediaSessionId sessionId, MediaStreamType mediaType)
{
    // Marked closed before the call is logged, and even when the result is scripted as a failure.
    SetOpen(sessionId, mediaType, false);
    return Record(Call("MEDIA_CloseStream", {sessionId, mediaType}), MEDIA_OK);
}

uint32_t FakeIsStreamClosed(MediaSessionId sessionId, MediaStreamType mediaType)
{
    // PollClosed runs as an argument, before Record looks for a script, so a poll is used up even
    // when a scripted result replaces its answer.
    return Record(Call("MEDIA_IsStreamClosed", {sessionId, mediaType}), PollClosed(sessionId, mediaType));
}

uint32_t FakeUpdateStream(MediaSessionId sessionId, MediaStreamUpdateParam *update)
{
    MediaCall call = Call("MEDIA_UpdateStream", {sessionId});
    // Both copies are made before the bandwidths are written below, so the log keeps the values
    // the caller sent.
    call.record = CopyOf(update);
    if (update != nullptr) {
        call.branch = CopyOf(static_cast<const uint8_t *>(update->param), update->param ? BranchSize(*update) : 0);
    }
    const uint32_t result = Record(std::move(call), update == nullptr ? MEDIA_ERR_INVALID : MEDIA_OK);
    // Only downstream non-audio updates get an answer written back. This is the same choice of
    // record as in BranchSize, and the cast below relies on it.
    if (result == MEDIA_OK && update != nullptr && update->param != nullptr &&
        update->enMediaStreamDir == MEDIA_STREAM_DIR_DOWN && update->enMediaStreamType != MEDIA_STREAM_AUDIO &&
        update->enMediaStreamType <= MEDIA_STREAM_DATA) {
        auto *down = static_cast<MediaVideoDownStreamParam *>(update->param);
        FakeMediaLayer::State &s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        const uint32_t count = std::min<uint32_t>(down->uiStreamNum, MEDIA_VIDEO_DOWN_STREAMS);
        for (uint32_t i = 0; i < count; ++i) {
            MediaVideoDownStreamInfo &entry = down->stDownStream[i];
            auto share = s.distribute.find(entry.ulLable);
            // A share of 0 set by the test is a real answer; only a label without an entry falls
            // back to its maximum. With 300 set for label 7, entries 7 and 8 that both ask for 500
            // get 300 and 500.
            entry.ulDistributeBandwidth = share != s.distribute.end() ? share->second : entry.ulMaxBandwidth;
        }
    }
    return result;
}

uint32_t FakeOpenCapture(MediaSessionId sessionId, const MediaCameraParam *cameraParam)
{
    const uint32_t result = RecordWith("MEDIA_OpenCapture", {sessionId}, cameraParam, MEDIA_ERR_INVALID);
    if (result == MEDIA_OK && cameraParam != nullptr) {
        SetOpen(sessionId, kCaptureKind, true);
    }
    return result;
}

uint32_t FakeUpdateCapture(MediaSessionId sessionId, const MediaCameraParam *cameraParam)
{
    return RecordWith("MEDIA_UpdateCapture", {sessionId}, cameraParam, MEDIA_ERR_INVALID);
}

uint32_t FakeCloseCapture(MediaSessionId sessionId, uint32_t needCallback)
{
    SetOpen(sessionId, kCaptureKind, false);
    return Record(Call("MEDIA_CloseCapture", {sessionId, needCallback}), MEDIA_OK);
}

uint32_t FakeIsCaptureClosed(MediaSessionId sessionId)
{
    return Record(Call("MEDIA_IsCaptureClosed", {sessionId}), PollClosed(sessionId, kCaptureKind));
}

uint32_t FakeRecvPacket(MediaSessionId sessionId, MediaPacketType packetType, const uint8_t *packet,
                        uint32_t length)
{
    MediaCall call = Call("MEDIA_RecvPacket", {sessionId, packetType, length});
    call.bytes = CopyOf(packet, packet != nullptr ? length : 0);
    return Record(std::move(call), MEDIA_OK);
}

uint32_t FakeCaptureInput(MediaSessionId sessionId, MediaRawFrame *frame)
{
    return RecordWith("MEDIA_CaptureInput", {sessionId}, frame, MEDIA_ERR_INVALID);
}

uint32_t FakeReInitVideo(int32_t mode)
{
    // Widened through int64_t so the sign survives in the unsigned argument list: -1 is logged as
    // 18446744073709551615, not 4294967295.
    return Record(Call("MEDIA_ReInitVideo", {static_cast<uint64_t>(static_cast<int64_t>(mode))}), MEDIA_OK);
}

uint32_t FakeAudioEnableEncoding(MediaSessionId sessionId, uint32_t enable)
{
    return Record(Call("MEDIA_AudioEnableEncoding", {sessionId, enable}), MEDIA_OK);
}

uint32_t FakeUpdataAudioBeforeEncodeCallBack(MediaSessionId sessionId)
{
    return Record(Call("MEDIA_UpdataAudioBeforeEncodeCallBack", {sessionId}), MEDIA_OK);
}

// The version is written on every successful query; the other parts only when their mask bit is
// set, and unasked parts of info are left as they came. snprintf cuts text to the buffer and
// terminates it. Runs under Query's lock.
void FillAudioCaps(FakeMediaLayer::State &s, MediaAudioCapsInfo *info)
{
    const FakeAudioCapsAnswer &answer = s.audioAnswer;
    (void)std::snprintf(info->acSupportLibVersion, sizeof(info->acSupportLibVersion), "%s", answer.version.c_str());
    if ((info->uiParamMask & MEDIA_AUDIO_CAPS_DEVICE_MASK) != 0) {
        MediaAudioDeviceList &devices = info->stAudioDevice;
        // The counts are 8-bit, so a list is cut at 255: 300 names give 255 entries. The cap also
        // lets the loop end, as a uint8_t index never reaches a larger bound. No names give count
        // 0 and a null list. The caller gives the lists back through MEDIA_ReleaseMem.
        const auto fill = [&](const std::vector<std::string> &names, uint8_t *count, MediaAudioDeviceName **list) {
            *count = static_cast<uint8_t>(std::min<size_t>(names.size(), UINT8_MAX));
            *list = static_cast<MediaAudioDeviceName *>(s.Allocate<MediaAudioDeviceName>(*count));
            for (uint8_t i = 0; i < *count; ++i) {
                (void)std::snprintf((*list)[i].strName, sizeof((*list)[i].strName), "%s", names[i].c_str());
            }
        };
        fill(answer.inputs, &devices.uiInputNum, &devices.pstInputDevice);
        fill(answer.outputs, &devices.uiOutputNum, &devices.pstOutPutDevice);
    }
    if ((info->uiParamMask & MEDIA_AUDIO_CAPS_CODEC_MASK) != 0) {
        MediaAudioCodecList &codecs = info->stAudioCodec;
        codecs.uiCodecNum = static_cast<uint8_t>(std::min<size_t>(answer.codecs.size(), UINT8_MAX));
        codecs.pstAudioCodec = static_cast<MediaAudioCodecInfo *>(s.Allocate<MediaAudioCodecInfo>(codecs.uiCodecNum));
        for (uint8_t i = 0; i < codecs.uiCodecNum; ++i) {
            codecs.pstAudioCodec[i] = answer.codecs[i];
        }
        codecs.stAudioParams.uiMaxVolume = 100;
    }
    if ((info->uiParamMask & MEDIA_AUDIO_CAPS_ROUTE_MASK) != 0) {
        info->uiAudioRoute = answer.route;
    }
    if ((info->uiParamMask & MEDIA_AUDIO_CAPS_VQE_MASK) != 0) {
        info->stVqeParam = answer.vqe;
    }
    if ((info->uiParamMask & MEDIA_AUDIO_CAPS_MUTE_MASK) != 0) {
        info->stAudioMute.bMicMute = static_cast<decltype(info->stAudioMute.bMicMute)>(answer.micMute);
        info->stAudioMute.bSpkMute = static_cast<decltype(info->stAudioMute.bSpkMute)>(answer.speakerMute);
    }
}

uint32_t FakeGetAudioCaps(MediaAudioCapsInfo *capsInfo)
{
    return Query("MEDIA_GetAudioCaps", capsInfo, FillAudioCaps);
}

uint32_t FakeSetAudioCaps(const MediaAudioCaps *caps)
{
    return RecordWith("MEDIA_SetAudioCaps", {}, caps, MEDIA_ERR_NULL_PARAM);
}

uint32_t FakeSetCategoryByVME(uint32_t setByVme)
{
    return Record(Call("MEDIA_SetCategoryByVME", {setByVme}), MEDIA_OK);
}

uint32_t FakeAudioFilePlay(MediaAudioFilePlayParam *param)
{
    const uint32_t result = RecordWith("MEDIA_AudioFilePlay", {}, param, MEDIA_ERR_NULL_PARAM);
    // Only a start with playType 0 gets an index; other operations and types leave iPlayIndex as
    // the caller set it and use up no number.
    if (result == MEDIA_OK && param != nullptr && param->operType == MEDIA_FILE_PLAY_START && param->playType == 0) {
        FakeMediaLayer::State &s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        param->iPlayIndex = s.nextPlayIndex++;
    }
    return result;
}

uint32_t FakeAudioMicCheck(const MediaAudioMicCheckParam *param)
{
    return RecordWith("MEDIA_AudioMicCheck", {}, param, MEDIA_ERR_INVALID);
}

uint32_t FakeAudioMix(const MediaAudioFrame *source, MediaAudioFrame *destination)
{
    MediaCall call = Call("MEDIA_AudioMix");
    // Nothing is mixed: the destination is only copied into branch and stays unchanged.
    call.record = CopyOf(source);
    call.branch = CopyOf(destination);
    if (source != nullptr && source->pBuffer != nullptr) {
        call.bytes = CopyOf(source->pBuffer, source->uiDataLen);  // the samples mixed in
    }
    return Record(std::move(call), source == nullptr || destination == nullptr ? MEDIA_ERR_INVALID : MEDIA_OK);
}

uint32_t FakeAudioSendAudioSEIMsg(const uint8_t *data, uint32_t length, uint32_t repeatCount)
{
    MediaCall call = Call("MEDIA_AudioSendAudioSEIMsg", {length, repeatCount});
    call.bytes = CopyOf(data, data != nullptr ? length : 0);
    return Record(std::move(call), MEDIA_OK);
}

uint32_t FakeSetRecordingAudioFrameParameters(int32_t sampleRate, int32_t channels, int32_t mode,
                                              int32_t samplesPerCall)
{
    const auto word = [](int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); };
    return Record(Call("MEDIA_SetRecordingAudioFrameParameters",
                       {word(sampleRate), word(channels), word(mode), word(samplesPerCall)}),
                  MEDIA_OK);
}

uint32_t FakeSetScenario(uint32_t scenario)
{
    return Record(Call("MEDIA_SetScenario", {scenario}), MEDIA_OK);
}

uint32_t FakeAdjustPlaybackVolume(uint32_t volume)
{
    return Record(Call("MEDIA_AdjustPlaybackVolume", {volume}), MEDIA_OK);
}

uint32_t FakeAdjustRecordingVolume(uint32_t volume)
{
    return Record(Call("MEDIA_AdjustRecordingVolume", {volume}), MEDIA_OK);
}

void FillVideoCaps(FakeMediaLayer::State &s, MediaVideoCapsInfo *info)
{
    const FakeVideoCapsAnswer &answer = s.videoAnswer;
    if ((info->uiParamMask & MEDIA_VIDEO_CAPS_CAMERA_LIST_MASK) != 0) {
        MediaVideoDeviceList &list = info->stDeviceInfo;
        list.uiCaptureNum = static_cast<uint8_t>(std::min<size_t>(answer.cameras.size(), UINT8_MAX));
        list.pstCapture = static_cast<MediaVideoCaptureDevice *>(s.Allocate<MediaVideoCaptureDevice>(list.uiCaptureNum));
        for (uint8_t i = 0; i < list.uiCaptureNum; ++i) {
            list.pstCapture[i] = answer.cameras[i];
        }
    }
    if ((info->uiParamMask & MEDIA_VIDEO_CAPS_CODEC_MASK) != 0) {
        info->stVideoCapInfo = answer.codecs;
    }
    if ((info->uiParamMask & MEDIA_VIDEO_CAPS_CAMERA_NAME_MASK) != 0) {
        // The device id in the query picks the name; an unknown id gives an empty name, not an
        // error.
        auto name = answer.cameraNames.find(info->stCameraInfo.uiDeviceID);
        (void)std::snprintf(info->stCameraInfo.strName, sizeof(info->stCameraInfo.strName), "%s",
                            name != answer.cameraNames.end() ? name->second.c_str() : "");
    }
    if ((info->uiParamMask & MEDIA_VIDEO_CAPS_SUPER_RESOLUTION_MASK) != 0) {
        info->uiSuperResolutionAbility = answer.superResolutionAbility;
    }
    if ((info->uiParamMask & MEDIA_VIDEO_CAPS_BACKGROUND_MASK) != 0) {
        info->uiBackgroundProcessAbility = answer.backgroundProcessAbility;
    }
}

uint32_t FakeGetVideoCaps(MediaVideoCapsInfo *capsInfo)
{
    return Query("MEDIA_GetVideoCaps", capsInfo, FillVideoCaps);
}

uint32_t FakeSetVideoCaps(const MediaVideoCaps *caps)
{
    return RecordWith("MEDIA_SetVideoCaps", {}, caps, MEDIA_ERR_NULL_PARAM);
}

uint32_t FakeReleaseMem(void *mem, uint32_t freeType)
{
    const bool known = freeType == ENUM_FREE_AUDIO_CAPS || freeType == ENUM_FREE_VIDEO_CAPS;
    const uint32_t result =
        Record(Call("MEDIA_ReleaseMem", {Address(mem), freeType}), mem == nullptr || !known ? MEDIA_ERR_NULL_PARAM : MEDIA_OK);
    // For a null pointer or an unknown type nothing is freed. For the rest a scripted result
    // changes only what is returned: the lists are released even when a failure is scripted.
    if (mem == nullptr || !known) {
        return result;
    }
    FakeMediaLayer::State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (freeType == ENUM_FREE_AUDIO_CAPS) {
        auto *info = static_cast<MediaAudioCapsInfo *>(mem);
        // Only the lists belong to the fake; the info record itself stays the caller's. With its
        // pointers cleared, a second release of the same record finds nothing to free.
        s.Release(info->stAudioCodec.pstAudioCodec);
        s.Release(info->stAudioDevice.pstInputDevice);
        s.Release(info->stAudioDevice.pstOutPutDevice);
        info->stAudioCodec.pstAudioCodec = nullptr;
        info->stAudioDevice.pstInputDevice = nullptr;
        info->stAudioDevice.pstOutPutDevice = nullptr;
    } else {
        auto *info = static_cast<MediaVideoCapsInfo *>(mem);
        s.Release(info->stDeviceInfo.pstCapture);
        info->stDeviceInfo.pstCapture = nullptr;
    }
    return result;
}

uint32_t FakeRemoteStreamStatusNotify(MediaSessionId sessionId, const MediaRemoteStreamStatus *status)
{
    MediaCall call = Call("MEDIA_RemoteStreamStatusNotify", {sessionId});
    call.record = CopyOf(status);
    // An ssrc of 0 is refused like a null status, a case RecordWith does not know.
    return Record(std::move(call), status == nullptr || status->ssrc == 0 ? MEDIA_ERR_INVALID : MEDIA_OK);
}

uint32_t FakeSetTmmbr(MediaSessionId sessionId, uint32_t streamDir, uint32_t tmmbr)
{
    return Record(Call("MEDIA_SetTmmbr", {sessionId, streamDir, tmmbr}), MEDIA_OK);
}

uint32_t FakeSetStrategyCaps(MediaSessionId sessionId, uint32_t streamDir, const MediaStrategyCapsParam *caps)
{
    return RecordWith("MEDIA_SetStrategyCaps", {sessionId, streamDir}, caps, MEDIA_ERR_INVALID);
}

uint32_t FakeAdjustTmmbr(MediaSessionId sessionId, const MediaTmmbrAdjustParam *adjust, uint32_t *status)
{
    // *status is logged as it came in and is not written; a null status is logged as 0.
    return RecordWith("MEDIA_AdjustTmmbr", {sessionId, status != nullptr ? *status : 0U}, adjust, MEDIA_ERR_INVALID);
}

uint32_t FakeGetSessionStat(MediaSessionId sessionId, uint32_t domainType, uint32_t statType,
                            MediaAudioStreamStatList *stats)
{
    const uint32_t result =
        RecordWith("MEDIA_GetSessionStat", {sessionId, domainType, statType}, stats, MEDIA_ERR_INVALID);
    if (result != MEDIA_OK || stats == nullptr || stats->pstStreamStat == nullptr) {
        return result;
    }
    FakeMediaLayer::State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // iStreamNum is the array's capacity on entry and the number filled on return. Room for 4 with
    // 6 stats set gives 4; room for 8 with 3 set gives 3. A negative count is taken as 0 so it
    // cannot turn into a huge size_t.
    const size_t capacity = stats->iStreamNum > 0 ? static_cast<size_t>(stats->iStreamNum) : 0U;
    const size_t n = std::min(capacity, s.audioStreamStats.size());
    std::copy_n(s.audioStreamStats.begin(), n, stats->pstStreamStat);
    stats->iStreamNum = static_cast<int32_t>(n);
    return result;
}

const MediaCtrlMediaOps kFakeOps = {
    .MEDIA_Init = FakeInit,
    .MEDIA_Uninit = FakeUninit,
    .MEDIA_SetMediaLog = FakeSetMediaLog,
    .MEDIA_SetCallback = FakeSetCallback,
    .MEDIA_SetAndroidObjects = FakeSetAndroidObjects,
    .MEDIA_CreateSession = FakeCreateSession,
    .MEDIA_DeleteSession = FakeDeleteSession,
    .MEDIA_OpenStream = FakeOpenStream,
    .MEDIA_CloseStream = FakeCloseStream,
    .MEDIA_IsStreamClosed = FakeIsStreamClosed,
    .MEDIA_UpdateStream = FakeUpdateStream,
    .MEDIA_OpenCapture = FakeOpenCapture,
    .MEDIA_UpdateCapture = FakeUpdateCapture,
    .MEDIA_CloseCapture = FakeCloseCapture,
    .MEDIA_IsCaptureClosed = FakeIsCaptureClosed,
    .MEDIA_RecvPacket = FakeRecvPacket,
    .MEDIA_CaptureInput = FakeCaptureInput,
    .MEDIA_ReInitVideo = FakeReInitVideo,
    .MEDIA_AudioEnableEncoding = FakeAudioEnableEncoding,
    .MEDIA_UpdataAudioBeforeEncodeCallBack = FakeUpdataAudioBeforeEncodeCallBack,
    .MEDIA_GetAudioCaps = FakeGetAudioCaps,
    .MEDIA_SetAudioCaps = FakeSetAudioCaps,
    .MEDIA_SetCategoryByVME = FakeSetCategoryByVME,
    .MEDIA_AudioFilePlay = FakeAudioFilePlay,
    .MEDIA_AudioMicCheck = FakeAudioMicCheck,
    .MEDIA_AudioMix = FakeAudioMix,
    .MEDIA_AudioSendAudioSEIMsg = FakeAudioSendAudioSEIMsg,
    .MEDIA_SetRecordingAudioFrameParameters = FakeSetRecordingAudioFrameParameters,
    .MEDIA_SetScenario = FakeSetScenario,
    .MEDIA_AdjustPlaybackVolume = FakeAdjustPlaybackVolume,
    .MEDIA_AdjustRecordingVolume = FakeAdjustRecordingVolume,
    .MEDIA_GetVideoCaps = FakeGetVideoCaps,
    .MEDIA_SetVideoCaps = FakeSetVideoCaps,
    .MEDIA_ReleaseMem = FakeReleaseMem,
    .MEDIA_RemoteStreamStatusNotify = FakeRemoteStreamStatusNotify,
    .MEDIA_SetTmmbr = FakeSetTmmbr,
    .MEDIA_SetStrategyCaps = FakeSetStrategyCaps,
    .MEDIA_AdjustTmmbr = FakeAdjustTmmbr,
    .MEDIA_GetSessionStat = FakeGetSessionStat,
    .MediaCtrlUpdateStreamHook = nullptr,  // the stream-change hook stays media control's own
};

}  // namespace

std::ostream &operator<<(std::ostream &os, const MediaCall &call)
{
    os << call.name << '(';
    for (size_t i = 0; i < call.args.size(); ++i) {
        os << (i == 0 ? "" : ", ") << call.args[i];
    }
    return os << ')';
}

FakeMediaLayer::FakeMediaLayer() : state_(new State)
{
    // The order matters: the state is reachable before the table is installed, so the first call
    // through it already finds S() set.
    g_state.store(state_);
    state_->eventThread = std::thread([this] { state_->DeliverEvents(); });
    MediaCtrlSetMediaOps(&kFakeOps);
}

FakeMediaLayer::~FakeMediaLayer()
{
    // The table is taken out first, while the state still exists. g_state stays set until after
    // the join, because a callback still running may be inside one of the table's functions.
    MediaCtrlSetMediaOps(nullptr);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Set under the mutex so the event thread cannot miss it between testing its condition and
        // going to sleep.
        state_->stopping = true;
        state_->changed.notify_all();
    }
    // Queued events are still handled before this returns, so the callback's context has to live
    // until then. The fake must not be destroyed from the event thread, which cannot join itself.
    state_->eventThread.join();
    for (void *block : state_->lists) {
        std::free(block);
    }
    g_state.store(nullptr);
    delete state_;
}

std::vector<MediaCall> FakeMediaLayer::Calls() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->calls;
}

std::vector<MediaCall> FakeMediaLayer::Calls(const std::string &name) const
{
    std::vector<MediaCall> found;
    // Calls() returns a copy, so its elements can be moved out without touching the log.
    for (MediaCall &call : Calls()) {
        if (call.name == name) {
            found.push_back(std::move(call));
        }
    }
    return found;
}

size_t FakeMediaLayer::Count(const std::string &name) const
{
    return Calls(name).size();
}

std::vector<std::string> FakeMediaLayer::Names() const
{
    std::vector<std::string> names;
    for (const MediaCall &call : Calls()) {
        names.push_back(call.name);
    }
    return names;
}

void FakeMediaLayer::ClearCalls()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->calls.clear();
}

void FakeMediaLayer::SetResult(const std::string &name, uint32_t result)
{
    // name is the full text the fake logs, such as "MEDIA_OpenStream"; another spelling matches no
    // call and has no effect. The result stays until it is set again.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->results[name] = result;
}

void FakeMediaLayer::QueueResults(const std::string &name, std::vector<uint32_t> results)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (uint32_t result : results) {
        state_->queued[name].push_back(result);
    }
}

void FakeMediaLayer::SetNextSessionId(MediaSessionId id)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->nextSession = id;
}

void FakeMediaLayer::SetDistributeBandwidth(uint32_t ssrc, uint32_t kbps)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->distribute[ssrc] = kbps;
}

void FakeMediaLayer::SetAudioStreamStats(std::vector<MediaAudioStreamStat> stats)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->audioStreamStats = std::move(stats);
}

void FakeMediaLayer::SetNextPlayIndex(int32_t index)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->nextPlayIndex = index;
}

void FakeMediaLayer::SetAudioCapsAnswer(FakeAudioCapsAnswer answer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->audioAnswer = std::move(answer);
}

void FakeMediaLayer::SetVideoCapsAnswer(FakeVideoCapsAnswer answer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->videoAnswer = std::move(answer);
}

size_t FakeMediaLayer::OutstandingLists() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->lists.size();
}

void FakeMediaLayer::SetClosePolls(uint32_t polls)
{
    // Read when something is closed, so set it before the close; a close already made keeps its
    // own count.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closePolls = polls;
}

MediaEventCallback FakeMediaLayer::Callback() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->callback;
}

void FakeMediaLayer::RaiseEvent(uint32_t eventId, MediaSessionId sessionId, const void *payload, uint32_t length)
{
    PendingEvent event{eventId, sessionId, {}};
    // A null payload is delivered as null with length 0, whatever length says. The copy is made
    // before the lock is taken.
    if (payload != nullptr) {
        const auto *bytes = static_cast<const uint8_t *>(payload);
        event.payload.assign(bytes, bytes + length);
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->events.push_back(std::move(event));
    state_->changed.notify_all();
}

bool FakeMediaLayer::WaitEventsDelivered(std::chrono::milliseconds limit)
{
    // False when limit runs out. Dropped events count as handled. Called from the event callback
    // it cannot succeed, as delivering stays true until that callback returns.
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, limit,
                                    [&] { return state_->events.empty() && !state_->delivering; });
}

std::thread::id FakeMediaLayer::EventThreadId() const
{
    return state_->eventThread.get_id();
}

uint32_t FakeMediaLayer::DroppedEvents() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->dropped;
}

}  // namespace dodada_test

// Prints the key's length in place of its bytes, so test output does not show key material. These
// overloads stand at global scope, beside the types they take.
void PrintTo(const MediaSrtpKeyParam &key, std::ostream *os)
{
    *os << "{suite " << key.uiCryptoSuite << ", security " << key.uiSecurity << ", " << key.uiKeyLen
        << " key bytes (not shown), mki " << key.uiMkiLen << "/" << key.uiMkiValue << "}";
}

void PrintTo(const MediaSrtpParam &srtp, std::ostream *os)
{
    *os << "{send ";
    PrintTo(srtp.stSendKey, os);
    *os << ", receive ";
    PrintTo(srtp.stRecvKey, os);
    *os << ", ssrc " << srtp.uiSsrc << "}";
}

void PrintTo(const MediaChanParam &chan, std::ostream *os)
{
    *os << "{media type " << chan.enMediaType << ", encrypted " << chan.bEncrypted << ", bandwidth "
        << chan.uiBandwidth << ", srtp ";
    // Goes through the SRTP overload, so the key bytes stay out here as well.
    PrintTo(chan.stSrtpParam, os);
    *os << "}";
}
