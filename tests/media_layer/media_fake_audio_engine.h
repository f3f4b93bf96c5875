// Test helper: the statistics, notification, settings, route, file-play
// and SEI side of the fake audio engine. Installed over whatever engine
// table is in place (so it combines with FakeVme) and restores it when it
// goes. Scripted channel statistics, scales, levels, routes and codecs; a
// call log with arguments as text; failures scripted per function (and per
// channel for the statistics read, per index for the codec read); the
// callbacks the media layer registers, so a test can fire notifications,
// key-log lines, played frames and SEI build and receive calls as the
// engine's threads would.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_AUDIO_ENGINE_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_AUDIO_ENGINE_H

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/call_log.h"
#include "media_layer/engine/media_vme_ops.h"

namespace media_test {

// Swaps entries of the engine table for lambdas that log calls, return scripted failures and
// answer from values a test has set. Construction copies the table in place, overwrites the faked
// entries and installs the result; destruction puts the copy back. The lambdas capture nothing and
// reach the instance through the static self_, so one instance may live at a time. A test scripts
// values, lets the media layer call through the table, then reads the call log or fires the
// callbacks that were registered. Scripted values and the answers built from them meet under
// mutex_, since the two sides may run on different threads.
class FakeAudioEngine {
public:
    FakeAudioEngine()
    {
        // Set before the table goes in, because an installed entry dereferences self_ on its first
        // call.
        self_ = this;
        previous_ = *MediaVme();
        // Starting from a copy of the current table keeps the entries that Install does not touch
        // pointing at the engine below.
        MediaVmeOps ops = previous_;
        Install(ops);
        MediaVmeSetOps(&ops);
    }
    ~FakeAudioEngine()
    {
        // The old table goes back before self_ is cleared, so a call made between the two steps
        // reaches the engine below and not a null self_. Tables stacked on top of this one have to
        // be removed first, or this restore would drop them early.
        MediaVmeSetOps(&previous_);
        self_ = nullptr;
    }
    FakeAudioEngine(const FakeAudioEngine &) = delete;
    FakeAudioEngine &operator=(const FakeAudioEngine &) = delete;

    // ---- Scripts ----
    void Fail(const std::string &function)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The name must match the one an entry passes to Record, for example "VME_GetAudioRoute".
        // Entries that never call Record, such as VME_GetInputLevel, are not affected. A scripted
        // failure stays for the life of the instance; ClearCalls does not lift it.
        failing_.insert(function);
    }
    void FailChannelRead(int32_t channel)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Makes VME_GetChannelStatistics return -1 for this channel alone; the attempt still
        // counts in ChannelReads.
        failingChannels_.insert(channel);
    }
    void FailCodecRead(int32_t index)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The codec count is unchanged by this: with three codecs and index 1 failing,
        // VME_GetNofCodecs answers 3, indexes 0 and 2 read normally and index 1 returns -1.
        failingCodecs_.insert(index);
    }
    void SetStats(int32_t channel, const MediaVmeChannelStats &stats)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces earlier statistics of the channel. A channel with none scripted still reads
        // successfully, but its output struct is left as the caller filled it.
        stats_[channel] = stats;
    }
    void SetMos(int32_t channel, float mos)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mos_[channel] = mos;
    }
    void SetUserNo(int32_t channel, uint64_t userNo)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        userNo_[channel] = userNo;
    }
    void SetMicScale(float scale)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Leaves no trace in the call log, unlike a change through VME_SetMicVolumeScale, which
        // later overwrites this value if it succeeds.
        micScale_ = scale;
    }
    void SetSpeakerScale(float scale)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        speakerScale_ = scale;
    }
    void SetRoute(int32_t route)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This is the one way to change what VME_GetAudioRoute answers: the faked
        // VME_SetAudioRoute logs its argument and leaves route_ alone.
        route_ = route;
    }
    void SetCodecs(std::vector<VME_CODEC_PARAMS_STRU> codecs)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        codecs_ = std::move(codecs);
    }
    void SetUpVqe(int32_t enable, const MediaVmeUpVqe &up)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Feeds VME_GetUpVqeStatus only. What the media layer passes to VME_SetUpVqeStatus is
        // logged and does not come back through the read.
        upEnable_ = enable;
        up_ = up;
    }
    void SetRecPlay(const MediaVmeRecPlayStats &stats)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recPlay_ = stats;
    }
    // The devices of a direction (1 capture, 2 render): id and name; the
    // engine's one device each way ("microphone", "speaker") until set.
    void SetDevices(int32_t direction, std::vector<std::pair<std::string, std::string>> devices)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces the whole list of that direction. The first device is reported as the default,
        // and an empty list makes the query succeed with a count of 0.
        devices_[direction] = std::move(devices);
    }
    // The last error this engine answers (0: the engine below answers), as
    // a refused call (a scripted "Fail") leaves it.
    void SetLastError(uint32_t error)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastError_ = error;
    }

    // ---- Reads ----
    std::vector<std::string> Calls() const { return calls_.Calls(); }
    // The calls whose text begins with prefix.
    std::vector<std::string> CallsOf(const std::string &prefix) const { return calls_.Calls(prefix); }
    void ClearCalls() { calls_.Clear(); }
    float MicScale() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return micScale_;
    }
    float SpeakerScale() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return speakerScale_;
    }
    size_t ChannelReads() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return channelReads_;
    }

    // ---- The engine's threads ----
    int32_t Notify(int32_t id, void *data) const
    {
        // The callback runs on the calling thread with mutex_ free, so it may call back into the
        // table. The result is the callback's own, or -2 when nothing is registered.
        VME_NOTIFY_STRU notify{id, data};
        return notify_ != nullptr ? notify_(&notify) : -2;
    }
    bool NotifyRegistered() const { return notify_ != nullptr; }
    void KeyLog(const char *bytes, uint32_t length) const
    {
        // A line fired before registration is dropped silently. The user pointer handed over at
        // registration comes back as the first argument.
        if (keyLog_ != nullptr) {
            keyLog_(keyLogUser_, bytes, length, 0);
        }
    }
    bool KeyLogRegistered() const { return keyLog_ != nullptr; }
    MediaVmePlayDataCallback PlayData(int32_t kind) const
    {
        // Returns the callback itself for the test to call. Null means either that the kind was
        // never registered or that it was last registered with null; the logged "set" or "null"
        // tells the two apart.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = playData_.find(kind);
        return it != playData_.end() ? it->second : nullptr;
    }
    VME_SeiSendCallback SeiBuild() const { return seiBuild_; }
    VME_SeiRecvCallback SeiRecv() const { return seiRecv_; }

private:
    // The format attribute makes the compiler check arguments against the format. Its indexes
    // start at 1 because a static member has no hidden this argument.
    __attribute__((format(printf, 1, 2))) static std::string Text(const char *format, ...)
    {
        char buffer[512];
        va_list args;
        va_start(args, format);
        // Text longer than 511 characters is cut, and vsnprintf still terminates it.
        vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        return buffer;
    }
    // Common path of the logged entries: adds the text to the log, then answers -1 if the function
    // is scripted to fail, else 0. A failing call is therefore still logged. It takes mutex_,
    // which is not recursive, so an entry must not hold that lock when it calls here.
    static int32_t Record(const std::string &function, const std::string &text)
    {
        self_->calls_.Add(text);
        std::lock_guard<std::mutex> lock(self_->mutex_);
        return self_->failing_.count(function) != 0 ? -1 : 0;
    }
    // The name serves both as the failure key and as the start of the text:
    // One("VME_SetAudioRoute", 2) logs "VME_SetAudioRoute(2)".
    static int32_t One(const char *function, int32_t a) { return Record(function, Text("%s(%d)", function, a)); }
    static int32_t Two(const char *function, int32_t a, int32_t b)
    {
        return Record(function, Text("%s(%d,%d)", function, a, b));
    }

    // Captureless lambdas convert to the plain function pointers the table holds. An entry that
    // changes state either calls Record outside the lock or skips it, and one that skips it is
    // neither logged nor subject to Fail.
    static void Install(MediaVmeOps &ops)
    {
        ops.VME_NotifyCallBack_Register = [](VME_NotifyCallback callback) {
            // Stored before the scripted result is looked up, so the callback is in place even
            // when the registration answers -1. The key-log, play-data and SEI registrations
            // behave the same way.
            self_->notify_ = callback;
            return Record("VME_NotifyCallBack_Register", "VME_NotifyCallBack_Register");
        };
        ops.VME_RegKeyLogCallback = [](void *user, VME_KeyLogCallback callback) {
            self_->keyLogUser_ = user;
            self_->keyLog_ = callback;
            return Record("VME_RegKeyLogCallback", "VME_RegKeyLogCallback");
        };
        ops.VME_RegPlayDataCallBack = [](int32_t kind, MediaVmePlayDataCallback callback, void *) {
            {
                // The inner scope releases the lock before Record takes it again; without it the
                // thread would lock a mutex it already holds.
                std::lock_guard<std::mutex> lock(self_->mutex_);
                self_->playData_[kind] = callback;
            }
            return Record("VME_RegPlayDataCallBack",
                          Text("VME_RegPlayDataCallBack(%d,%s)", kind, callback != nullptr ? "set" : "null"));
        };
        ops.VME_RegSeiCallBack = [](VME_SeiSendCallback build, VME_SeiRecvCallback receive) {
            self_->seiBuild_ = build;
            self_->seiRecv_ = receive;
            return Record("VME_RegSeiCallBack", "VME_RegSeiCallBack");
        };
        ops.VME_EnableMicCheck = [](int32_t on) { return One("VME_EnableMicCheck", on); };
        ops.VME_SetUpVqeStatus = [](int32_t on, const MediaVmeUpVqe *v) {
            return Record("VME_SetUpVqeStatus",
                          Text("VME_SetUpVqeStatus(%d,aec=%d,anr=%d,tnr=%d,agc=%d,avc=%d,aiVad=%d,dereverb=%d,howl=%d)",
                               on, v->aec, v->anr, v->tnr, v->agc, v->avc, v->aiVad, v->dereverb, v->howling));
        };
        ops.VME_SetDownVqeStatus = [](int32_t on, const MediaVmeDownVqe *v) {
            return Record("VME_SetDownVqeStatus", Text("VME_SetDownVqeStatus(%d,anr=%d,agc=%d)", on, v->anr, v->agc));
        };
        // Answers what SetUpVqe scripted, without a log line and without a way to fail.
        ops.VME_GetUpVqeStatus = [](int32_t *on, MediaVmeUpVqe *v) {
            std::lock_guard<std::mutex> lock(self_->mutex_);
            *on = self_->upEnable_;
            *v = self_->up_;
            return 0;
        };
        // A fixed answer that does not follow earlier VME_SetDownVqeStatus calls.
        ops.VME_GetdownVqeStatus = [](int32_t *on, MediaVmeDownVqe *v) {
            *on = 1;
            *v = {1, 0};
            return 0;
        };
        ops.VME_VqeSetParamPath = [](const MediaVmeVqeParamPath *p) {
            // The precision limits the read to the size of acPath, so a path that fills the field
            // without a terminator is not read past its end.
            return Record("VME_VqeSetParamPath",
                          Text("VME_VqeSetParamPath(%d,%d,%.*s)", p->iEnable, p->iModelType,
                               static_cast<int>(sizeof(p->acPath)), p->acPath));
        };
        ops.VME_SetSpeakerVolume = [](int32_t v) { return One("VME_SetSpeakerVolume", v); };
        ops.VME_SetMicVolumeScale = [](float scale) {
            const int32_t ret = Record("VME_SetMicVolumeScale", Text("VME_SetMicVolumeScale(%.2f)", scale));
            // The value changes only when the call succeeds, so a refused set leaves the earlier
            // scale readable. The log rounds to two decimals while the field keeps the full value:
            // 0.333 is logged as 0.33.
            if (ret == 0) {
                std::lock_guard<std::mutex> lock(self_->mutex_);
                self_->micScale_ = scale;
            }
            return ret;
        };
        ops.VME_SetSpeakerVolumeScale = [](float scale) {
            const int32_t ret = Record("VME_SetSpeakerVolumeScale", Text("VME_SetSpeakerVolumeScale(%.2f)", scale));
            if (ret == 0) {
                std::lock_guard<std::mutex> lock(self_->mutex_);
                self_->speakerScale_ = scale;
            }
            return ret;
        };
        ops.VME_GetMicVolumeScale = [](float *scale) {
            std::lock_guard<std::mutex> lock(self_->mutex_);
            *scale = self_->micScale_;
            return 0;
        };
        ops.VME_GetSpeakerVolumeScale = [](float *scale) {
            std::lock_guard<std::mutex> lock(self_->mutex_);
            *scale = self_->speakerScale_;
            return 0;
        };
        ops.VME_SetAudioDeviceParams = [](const MediaVmeDeviceParams *p) {
            return Record("VME_SetAudioDeviceParams", Text("VME_SetAudioDeviceParams(%d,%d,%d,%d)", p->iDirection,
                                                           p->iExternal, p->iSampleRate, p->iChannels));
        };
        ops.VME_SetRecordingFrameParam = [](int32_t a, int32_t b, int32_t c, int32_t d) {
            return Record("VME_SetRecordingFrameParam", Text("VME_SetRecordingFrameParam(%d,%d,%d,%d)", a, b, c, d));
        };
        ops.VME_SetEnableAudioRouteManager = [](int32_t on) { return One("VME_SetEnableAudioRouteManager", on); };
        ops.VME_SetAudioRoute = [](int32_t route) { return One("VME_SetAudioRoute", route); };
        ops.VME_SetAudioDefaultRoute = [](int32_t route) { return One("VME_SetAudioDefaultRoute", route); };
        ops.VME_GetAudioRoute = [](int32_t *route) {
            // Logged and failable, unlike the volume scale reads. On failure the caller's route is
            // not written.
            if (Record("VME_GetAudioRoute", "VME_GetAudioRoute") != 0) {
                return -1;
            }
            std::lock_guard<std::mutex> lock(self_->mutex_);
            *route = self_->route_;
            return 0;
        };
        ops.VME_PlayPCM_CreateIndex = [](int32_t *index) {
            *index = 3;
            // The index is written before the result is known, so the caller sees 3 even when the
            // call is scripted to fail. Repeated calls hand out the same index.
            return Record("VME_PlayPCM_CreateIndex", "VME_PlayPCM_CreateIndex");
        };
        ops.VME_PlayPCM_StartDevice = [](int32_t index, const MediaVmeFileSource *s, int32_t loops, int32_t format,
                                         float scaling) {
            return Record("VME_PlayPCM_StartDevice",
                          Text("VME_PlayPCM_StartDevice(%d,kind=%d,%s,loops=%d,format=%d,%.1f)", index, s->iKind,
                               s->acFileName, loops, format, scaling));
        };
        ops.VME_PausePlayingFile = [](int32_t index, int32_t pause) { return Two("VME_PausePlayingFile", index, pause); };
        ops.VME_StopPlayingFile = [](int32_t index) { return One("VME_StopPlayingFile", index); };
        ops.VME_SetFilePlayoutScaling = [](int32_t index, float scaling) {
            return Record("VME_SetFilePlayoutScaling", Text("VME_SetFilePlayoutScaling(%d,%.1f)", index, scaling));
        };
        ops.VME_GetChannelStatistics = [](int32_t channel, MediaVmeChannelStats *out) {
            std::lock_guard<std::mutex> lock(self_->mutex_);
            // Counted before the failure check, so failed reads are included. This count is the
            // trace of the reads, as they add nothing to the call log.
            ++self_->channelReads_;
            if (self_->failingChannels_.count(channel) != 0) {
                return -1;
            }
            auto it = self_->stats_.find(channel);
            if (it != self_->stats_.end()) {
                *out = it->second;
            }
            return 0;
        };
        ops.VME_GetVQMResult = [](int32_t channel, float *mos) {
            std::lock_guard<std::mutex> lock(self_->mutex_);
            auto it = self_->mos_.find(channel);
            *mos = it != self_->mos_.end() ? it->second : 0.0F;
            return 0;
        };
        // Fills in the jitter and nothing else; the two other output pointers are ignored, and the
        // result is the same for any channel.
        ops.VME_GetRemoteRtcpReports = [](int32_t, void *, void *, MediaVmeRtcpReport *report) {
            report->uiJitter = 7;
            return 0;
        };
        ops.VME_GetRecAndPlayStats = [](MediaVmeRecPlayStats *out) {
            std::lock_guard<std::mutex> lock(self_->mutex_);
            *out = self_->recPlay_;
            return 0;
        };
        ops.VME_GetInputLevel = [](uint8_t *level) {
            *level = 42;
            return 0;
        };
        ops.VME_GetChannelInputVolumeScale = [](int32_t, float *scale) {
            *scale = 1.5F;
            return 0;
        };
        ops.VME_GetChannelParams = [](int32_t channel, uint64_t *userNo) {
            std::lock_guard<std::mutex> lock(self_->mutex_);
            auto it = self_->userNo_.find(channel);
            *userNo = it != self_->userNo_.end() ? it->second : 0;
            return 0;
        };
        // snprintf cuts the text to the caller's buffer: a length of 5 yields "fake" and the
        // terminator.
        ops.VME_GetVersion = [](char *version, int32_t length) {
            (void)snprintf(version, static_cast<size_t>(length), "%s", "fake-engine 1.0");
            return 0;
        };
        ops.VME_GetNofCodecs = [](int32_t *count) {
            if (Record("VME_GetNofCodecs", "VME_GetNofCodecs") != 0) {
                return -1;
            }
            std::lock_guard<std::mutex> lock(self_->mutex_);
            *count = static_cast<int32_t>(self_->codecs_.size());
            return 0;
        };
        ops.VME_GetCodecInfor = [](int32_t index, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *) {
            std::lock_guard<std::mutex> lock(self_->mutex_);
            // The sign is checked before the cast, since a negative index would turn into a huge
            // size_t. The encoder mode argument is left unwritten, so a caller must not expect
            // values in it.
            if (index < 0 || static_cast<size_t>(index) >= self_->codecs_.size() ||
                self_->failingCodecs_.count(index) != 0) {
                return -1;
            }
            *codec = self_->codecs_[static_cast<size_t>(index)];
            return 0;
        };
        // Logged only; the call is not passed on to the engine below.
        ops.VME_Terminate = []() { return Record("VME_Terminate", "VME_Terminate"); };
        // The engine-wide switches the settings reach.
        ops.VME_SetCategoryByVME = [](int32_t on) { return One("VME_SetCategoryByVME", on); };
        ops.VME_SetVqeVersion = [](int32_t version) { return One("VME_SetVqeVersion", version); };
        ops.VME_EnableVoiceDetect = [](int32_t on) { return One("VME_EnableVoiceDetect", on); };
        ops.VME_EnableHowlingCheck = [](int32_t direction, int32_t on) {
            return Two("VME_EnableHowlingCheck", direction, on);
        };
        ops.VME_GetAudioDevices = [](int32_t direction, VME_AUDIO_DEVICE_INFO_STRU *out, uint32_t *count) {
            if (Record("VME_GetAudioDevices", Text("VME_GetAudioDevices(%d)", direction)) != 0) {
                return -1;
            }
            std::lock_guard<std::mutex> lock(self_->mutex_);
            // The lookup inserts an empty list for a direction not seen before, so an unknown
            // direction succeeds with a count of 0. As it can change the map, it needs the lock.
            const auto &list = self_->devices_[direction];
            uint32_t n = 0;
            // On entry count is the capacity of out, on return the number written. With two
            // devices and a capacity of 1, the first is written and count stays 1.
            for (; n < *count && n < list.size(); ++n) {
                // Clears fields that are not set below, so nothing left in the caller's array
                // shows through.
                out[n] = VME_AUDIO_DEVICE_INFO_STRU{};
                (void)snprintf(out[n].acId, sizeof(out[n].acId), "%s", list[n].first.c_str());
                (void)snprintf(out[n].acName, sizeof(out[n].acName), "%s", list[n].second.c_str());
                out[n].iDefault = n == 0 ? 1 : 0;
            }
            *count = n;
            return 0;
        };
        // The id is logged as given and not checked against devices_.
        ops.VME_SetAudioDevice = [](int32_t direction, const char *id) {
            return Record("VME_SetAudioDevice", Text("VME_SetAudioDevice(%d,%s)", direction, id));
        };
        // A last error set here wins; else the engine below answers.
        ops.VME_GetLastError = [](uint32_t *error) {
            uint32_t set = 0;
            {
                std::lock_guard<std::mutex> lock(self_->mutex_);
                set = self_->lastError_;
            }
            if (set == 0) {
                // Called with mutex_ released, so the engine below may take its own locks or
                // reenter this table. previous_ is set in the constructor and not changed later,
                // so reading it here needs no lock.
                return self_->previous_.VME_GetLastError(error);
            }
            *error = set;
            return 0;
        };
    }

    // Inline lets the header define the one shared pointer for all files that include it.
    static inline FakeAudioEngine *self_ = nullptr;
    // Serves both as the table to restore and as the target of the VME_GetLastError fallback.
    MediaVmeOps previous_{};
    // Guards the scripted values, the play-data map and the read count. Mutable so that the const
    // reads can lock it.
    mutable std::mutex mutex_;
    dodada_test::CallLog calls_;
    std::set<std::string> failing_;
    std::set<int32_t> failingChannels_;
    std::set<int32_t> failingCodecs_;
    std::map<int32_t, MediaVmeChannelStats> stats_;
    std::map<int32_t, float> mos_;
    std::map<int32_t, uint64_t> userNo_;
    std::map<int32_t, MediaVmePlayDataCallback> playData_;
    std::vector<VME_CODEC_PARAMS_STRU> codecs_;
    MediaVmeRecPlayStats recPlay_{};
    MediaVmeUpVqe up_{};
    int32_t upEnable_ = 0;
    float micScale_ = 1.0F;
    float speakerScale_ = 1.0F;
    // The route answered until a test scripts another.
    int32_t route_ = 1;
    std::map<int32_t, std::vector<std::pair<std::string, std::string>>> devices_{
        {1, {{"microphone", "microphone"}}}, {2, {{"speaker", "speaker"}}}};
    uint32_t lastError_ = 0;
    size_t channelReads_ = 0;
    VME_NotifyCallback notify_ = nullptr;
    VME_KeyLogCallback keyLog_ = nullptr;
    void *keyLogUser_ = nullptr;
    VME_SeiSendCallback seiBuild_ = nullptr;
    VME_SeiRecvCallback seiRecv_ = nullptr;
};

}  // namespace media_test

#endif
