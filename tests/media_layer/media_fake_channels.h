// Test helper: the channel side of the fake audio engine. Channels with
// their SSRC, data type, running switches, SRTP settings, redundancy and
// adaptation values, codecs and volume scales; every call goes into the
// fake engine's call log with its arguments as text. A test fires a
// channel's send transport (as the engine's send thread would) and reads
// what was delivered to a channel.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_CHANNELS_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_CHANNELS_H

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio_engine/codec/opus_plugin.h"
#include "audio_engine/trace/vme_hook_trace.h"
#include "media_layer/engine/media_vme_ops.h"

namespace media_test {

// State of one faked channel, written by the table entries of FakeVmeChannels and handed to tests
// as a copy. The -1 defaults of dataType and redPt let a test tell "never set" from a value of 0.
// Deleting the channel discards the whole record, so a test that wants the final state must read
// it before that.
struct FakeChannel {
    uint32_t ssrc = 0;
    MediaVmeSendTransport transport = nullptr;
    // Passed back as the transport's first argument in FireSend.
    void *user = nullptr;
    int32_t dataType = -1;
    bool sending = false;
    bool listening = false;
    bool playing = false;
    // Empty until a successful VME_EnableSRTPSend, and empty again after VME_DisableSRTPSend.
    // srtpRecv follows the receive pair in the same way.
    std::optional<VME_SRTP_SETTING_STRU> srtpSend;
    std::optional<VME_SRTP_SETTING_STRU> srtpRecv;
    bool reportsByTransport = false;  // the engine leaves the reports' SRTCP to the layer
    MediaVmeNetAteParams netAte{};
    int32_t redPt = -1;
    // Both scales start at 0, so a nonzero value shows that the media layer set one.
    float outScale = 0;
    float inScale = 0;
    uint64_t userNo = 0;
    // Packets in the order of delivery; they pile up until the channel is deleted.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> received;  // kind, bytes
};

// Declared apart from the definition because GCC does not accept a trailing attribute on a
// function definition.
inline std::string Text(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Text(const char *format, ...)
{
    // Longer text is cut at 255 characters, so entries with open-ended content assemble it from
    // several calls.
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// Base for a fake engine that keeps channels. The derived class supplies Log and puts the entries
// from InstallChannelOps into a table it installs itself; nothing here touches the live table. The
// entries find the instance through the static chan_, so one may live at a time. Calls update the
// records in channels_, and the Fire functions drive the stored callbacks the other way, as the
// engine would.
class FakeVmeChannels {
public:
    FakeVmeChannels()
    {
        // Must be set before any installed entry runs. The constructor does not call Log, whose
        // implementation belongs to the derived class and is not ready yet.
        chan_ = this;
        // Zeroing leaves the payload type at 0, which is the static RTP payload type of PCMU.
        VME_CODEC_PARAMS_STRU pcmu{};
        std::strcpy(pcmu.cCodecName, "PCMU");
        pcmu.iSampleFreq = 8000;
        pcmu.iChannels = 1;
        VME_CODEC_PARAMS_STRU opus{};
        std::strcpy(opus.cCodecName, "VL_opus_16k");
        opus.iPayloadType = 112;
        // Opus is signalled in RTP as 48000 Hz with two channels whatever the real bandwidth, so
        // these values do not contradict the 16k in the name.
        opus.iSampleFreq = 48000;
        opus.iChannels = 2;
        opus.iComplexity = 9;
        codecs_ = {pcmu, opus};
    }
    // Runs after the derived destructor, which therefore has to take the table out: an entry
    // called from here on would find chan_ null.
    virtual ~FakeVmeChannels() { chan_ = nullptr; }
    FakeVmeChannels(const FakeVmeChannels &) = delete;
    FakeVmeChannels &operator=(const FakeVmeChannels &) = delete;

    // Returns a snapshot, so later calls do not change what the test holds and no lock is needed
    // to look at it. Empty for an id that was never created or has been deleted.
    std::optional<FakeChannel> Channel(int32_t id) const
    {
        std::lock_guard<std::mutex> lock(chanMutex_);
        auto it = channels_.find(id);
        if (it == channels_.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    size_t ChannelCount() const
    {
        std::lock_guard<std::mutex> lock(chanMutex_);
        return channels_.size();
    }
    // As the engine's send thread: hands a packet the channel emits to its
    // transport. -2 when the channel has none.
    int32_t FireSend(int32_t id, int32_t kind, const std::vector<uint8_t> &packet)
    {
        // Transport and user are copied under the lock and called after it is released. The
        // transport runs media layer code that may call back into these entries, and they lock
        // chanMutex_ again.
        MediaVmeSendTransport transport = nullptr;
        void *user = nullptr;
        {
            std::lock_guard<std::mutex> lock(chanMutex_);
            auto it = channels_.find(id);
            // An unknown or deleted channel gives the same -2 as one without a transport.
            if (it == channels_.end() || it->second.transport == nullptr) {
                return -2;
            }
            transport = it->second.transport;
            user = it->second.user;
        }
        return transport(user, id, packet.data(), static_cast<uint32_t>(packet.size()), kind);
    }
    void SetSpokesman(const MediaVmeSpokesman &speakers)
    {
        std::lock_guard<std::mutex> lock(chanMutex_);
        spokesman_ = speakers;
    }
    void SetCodecs(std::vector<VME_CODEC_PARAMS_STRU> codecs)
    {
        // Replaces the PCMU and Opus pair set up by the constructor; an empty list makes the codec
        // count 0.
        std::lock_guard<std::mutex> lock(chanMutex_);
        codecs_ = std::move(codecs);
    }
    // As the engine's audio threads: hands data to the hook registered at
    // (channel, point) with the engine's hook record. -2 when none is
    // registered, else the hook's result.
    int32_t FireHook(int32_t ch, int32_t point, VME_HOOK_DATA_STRU &data)
    {
        std::pair<VME_AudioDataHookCallback, void *> hook{nullptr, nullptr};
        {
            std::lock_guard<std::mutex> lock(chanMutex_);
            auto it = hooks_.find({ch, point});
            if (it == hooks_.end()) {
                return -2;
            }
            // Copied for the same reason as in FireSend: the hook may unregister itself, which
            // erases this map entry while it runs.
            hook = it->second;
        }
        // These two fields are overwritten in the caller's record and stay so afterwards; the
        // audio fields go to the hook as the test filled them.
        data.iPoint = point;
        data.pUser = hook.second;
        return hook.first(&data);
    }
    // Runs inside VME_PacketRecvEX after the packet was recorded (tests
    // close streams from here).
    void OnDeliver(std::function<void()> hook)
    {
        // Passing an empty function removes the hook. A delivery that has already copied the old
        // one still runs it.
        std::lock_guard<std::mutex> lock(chanMutex_);
        onDeliver_ = std::move(hook);
    }

    // Runs inside VME_GetMaxSpokesman before it answers (tests hold a
    // report there).
    void OnSpokesman(std::function<void()> hook)
    {
        std::lock_guard<std::mutex> lock(chanMutex_);
        onSpokesman_ = std::move(hook);
    }

protected:
    // Records the text and decides the result: 0 lets the call succeed, anything else is handed
    // back as the engine's answer. It is called without chanMutex_ held, so an implementation may
    // read the channels or take its own lock.
    virtual int32_t Log(const std::string &function, const std::string &text) = 0;

    // Fills the channel entries and some engine-wide ones, leaving the rest of ops alone.
    // FakeAudioEngine fakes several of the same entries, among them VME_GetNofCodecs and
    // VME_GetCodecInfor; whichever is written later wins, so with that fake installed on top its
    // codec list answers and not the one here.
    static void InstallChannelOps(MediaVmeOps &ops)
    {
        ops.VME_Init = [](const VME_INIT_PARAMS_STRU *p) {
            // Compares the registered function with the Opus plug-in's, so the log shows whether
            // the media layer handed that plug-in over.
            const bool opus = p->pfnRegCodec == reinterpret_cast<void *>(&VME_Codec_Opus_GetOps);
            return chan_->Log("VME_Init", Text("VME_Init(n=%d,%s,device=%s)", p->iParaNum, opus ? "opus" : "no-opus",
                                               p->szDeviceName));
        };
        // Channels are kept, so a test can still inspect them after the shutdown.
        ops.VME_Terminate = []() { return chan_->Log("VME_Terminate", "VME_Terminate"); };
        ops.VME_SetLogStatus = [](int32_t on) { return chan_->Log("VME_SetLogStatus", Text("VME_SetLogStatus(%d)", on)); };
        ops.VME_SetSampleTracePoint = [](int32_t a, int32_t b, int32_t c) {
            return chan_->Log("VME_SetSampleTracePoint", Text("VME_SetSampleTracePoint(%d,%d,%d)", a, b, c));
        };
        ops.VME_SetCategoryByVME = [](int32_t v) { return Simple("VME_SetCategoryByVME", v); };
        ops.VME_SetDealInterruptByVME = [](int32_t v) { return Simple("VME_SetDealInterruptByVME", v); };
        ops.VME_GetNofCodecs = [](int32_t *count) {
            if (chan_->Log("VME_GetNofCodecs", "VME_GetNofCodecs") != 0) {
                return -1;
            }
            std::lock_guard<std::mutex> lock(chan_->chanMutex_);
            *count = static_cast<int32_t>(chan_->codecs_.size());
            return 0;
        };
        ops.VME_GetCodecInfor = [](int32_t index, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *mode) {
            std::lock_guard<std::mutex> lock(chan_->chanMutex_);
            if (index < 0 || static_cast<size_t>(index) >= chan_->codecs_.size()) {
                return -1;
            }
            *codec = chan_->codecs_[static_cast<size_t>(index)];
            // The mode is filled alike for each codec and has to be a valid pointer, unlike in
            // FakeAudioEngine's version, which ignores it.
            mode->iOption[0] = 1;
            mode->iOption[1] = 0;
            return 0;
        };
        ops.VME_EnableUpstreamSVC = [](int32_t a, int32_t b) { return Pair("VME_EnableUpstreamSVC", a, b); };
        ops.VME_EnableVoiceDetect = [](int32_t v) { return Simple("VME_EnableVoiceDetect", v); };
        ops.VME_EnableHowlingCheck = [](int32_t a, int32_t b) { return Pair("VME_EnableHowlingCheck", a, b); };
        ops.VME_EnableVQM = [](int32_t a, int32_t b) { return Pair("VME_EnableVQM", a, b); };
        ops.VME_SetVqeVersion = [](int32_t v) { return Simple("VME_SetVqeVersion", v); };
        ops.VME_GetMaxSpokesman = [](MediaVmeSpokesman *out) {
            if (chan_->Log("VME_GetMaxSpokesman", "VME_GetMaxSpokesman") != 0) {
                return -1;
            }
            // The hook is copied out and run with no lock held, after the call is logged and
            // before the speakers are read. A test can thus block the report here, call
            // SetSpokesman meanwhile, and the answer shows the new speakers.
            std::function<void()> hook;
            {
                std::lock_guard<std::mutex> lock(chan_->chanMutex_);
                hook = chan_->onSpokesman_;
            }
            if (hook) {
                hook();
            }
            std::lock_guard<std::mutex> lock(chan_->chanMutex_);
            *out = chan_->spokesman_;
            return 0;
        };
        ops.VME_CreateChannelEx = [](int32_t *channel, uint32_t ssrc) {
            if (chan_->Log("VME_CreateChannelEx", Text("VME_CreateChannelEx(ssrc=0x%x)", ssrc)) != 0) {
                return -1;
            }
            // Refused after logging, so the attempt is visible while no id is used up and the
            // caller's channel is not written.
            if (ssrc == 0) {
                return -1;
            }
            std::lock_guard<std::mutex> lock(chan_->chanMutex_);
            *channel = chan_->nextChannel_++;
            // The lookup creates the record. An SSRC of 0xFFFFFFFF is stored as the fixed
            // 0x5A5A5A5A, which gives tests a known value to expect. Ids count up from 0 and are
            // not reused: create, delete, create yields 0 and then 1.
            chan_->channels_[*channel].ssrc = ssrc == 0xFFFFFFFFU ? 0x5A5A5A5AU : ssrc;
            return 0;
        };
        ops.VME_DeleteChannel = [](int32_t ch) {
            const int32_t ret = Simple("VME_DeleteChannel", ch);
            std::lock_guard<std::mutex> lock(chan_->chanMutex_);
            // The record goes even when Log scripts a failure, so the result and the channel count
            // can differ. Erasing an unknown id does nothing.
            chan_->channels_.erase(ch);
            return ret;
        };
        ops.VME_StartSend = [](int32_t ch) { return Switch("VME_StartSend", ch, &FakeChannel::sending, true); };
        ops.VME_StopSend = [](int32_t ch) { return Switch("VME_StopSend", ch, &FakeChannel::sending, false); };
        ops.VME_StartListen = [](int32_t ch) { return Switch("VME_StartListen", ch, &FakeChannel::listening, true); };
        ops.VME_StopListen = [](int32_t ch) { return Switch("VME_StopListen", ch, &FakeChannel::listening, false); };
        ops.VME_StartPlayout = [](int32_t ch) { return Switch("VME_StartPlayout", ch, &FakeChannel::playing, true); };
        ops.VME_StopPlayout = [](int32_t ch) { return Switch("VME_StopPlayout", ch, &FakeChannel::playing, false); };
        // The codec is not kept in the channel record; a test checks it through the log text. The
        // encoder mode is neither logged nor stored.
        ops.VME_SetSendCodec = [](int32_t ch, const VME_CODEC_PARAMS_STRU *c, const VME_ENC_MODE_STRU *) {
            return chan_->Log("VME_SetSendCodec", Text("VME_SetSendCodec(%d,%s,pt=%d,%d,ch=%d,rate=%d,size=%d)", ch,
                                                       c->cCodecName, c->iPayloadType, c->iSampleFreq, c->iChannels,
                                                       c->iRate, c->iPacketSize));
        };
        ops.VME_SetRecvPayloadType = [](int32_t ch, const VME_CODEC_PARAMS_STRU *c) {
            return chan_->Log("VME_SetRecvPayloadType",
                              Text("VME_SetRecvPayloadType(%d,%s,pt=%d,%d,ch=%d,rate=%d,size=%d)", ch, c->cCodecName,
                                   c->iPayloadType, c->iSampleFreq, c->iChannels, c->iRate, c->iPacketSize));
        };
        ops.VME_SetRedundancyPT = [](int32_t ch, int32_t pt) {
            const int32_t ret = Pair("VME_SetRedundancyPT", ch, pt);
            // Stored whatever the result, unlike the data type below, which changes only on
            // success.
            chan_->Update(ch, [&](FakeChannel &c) { c.redPt = pt; });
            return ret;
        };
        ops.VME_SetRTPTimeStampFormat = [](int32_t ch, int32_t f) { return Pair("VME_SetRTPTimeStampFormat", ch, f); };
        ops.VME_SetChannelDataType = [](int32_t ch, int32_t t) {
            const int32_t ret = Pair("VME_SetChannelDataType", ch, t);
            if (ret == 0) {
                chan_->Update(ch, [&](FakeChannel &c) { c.dataType = t; });
            }
            return ret;
        };
        ops.VME_SetChannelParams = [](int32_t ch, const MediaVmeChannelParams *p) {
            chan_->Update(ch, [&](FakeChannel &c) { c.userNo = p->ulUserNo; });
            // The cast matches %llu on platforms where uint64_t is unsigned long.
            return chan_->Log("VME_SetChannelParams",
                              Text("VME_SetChannelParams(%d,user=%llu)", ch, static_cast<unsigned long long>(p->ulUserNo)));
        };
        ops.VME_EnableRtpExtension = [](int32_t ch, int32_t on) { return Pair("VME_EnableRtpExtension", ch, on); };
        ops.VME_SetSendTransport = [](int32_t ch, MediaVmeSendTransport transport, void *user) {
            // Pointer and user change together under one lock, so FireSend cannot pair a new
            // transport with an old user. A null transport makes FireSend answer -2 again.
            chan_->Update(ch, [&](FakeChannel &c) {
                c.transport = transport;
                c.user = user;
            });
            return Simple("VME_SetSendTransport", ch);
        };
        ops.VME_PacketRecvEX = [](int32_t ch, const uint8_t *packet, int32_t length, int32_t kind) {
            std::function<void()> hook;
            {
                std::lock_guard<std::mutex> lock(chan_->chanMutex_);
                auto it = chan_->channels_.find(ch);
                // Validates as part of the fake: a length of 2000 is accepted and 2001 refused,
                // and a kind above 1 is refused. A refused packet is not recorded and does not run
                // the hook. Deliveries are not logged, so received is where to look for them.
                if (it == chan_->channels_.end() || packet == nullptr || length <= 0 || length > 2000 || kind > 1) {
                    return -1;
                }
                it->second.received.emplace_back(kind, std::vector<uint8_t>(packet, packet + length));
                hook = chan_->onDeliver_;
            }
            // Runs after the lock is released, which lets the hook delete this very channel. The
            // iterator must not be used from here on.
            if (hook) {
                hook();
            }
            return 0;
        };
        ops.VME_GetNetATEParams = [](int32_t ch, MediaVmeNetAteParams *p) {
            if (chan_->Log("VME_GetNetATEParams", Text("VME_GetNetATEParams(%d)", ch)) != 0) {
                return -1;
            }
            std::lock_guard<std::mutex> lock(chan_->chanMutex_);
            *p = chan_->channels_[ch].netAte;
            return 0;
        };
        ops.VME_SetNetATEParams = [](int32_t ch, const MediaVmeNetAteParams *p) {
            // Grown piece by piece, so the number of values is not bound by the buffer in Text.
            // Channel 0 with first values 10 and 20 begins "VME_SetNetATEParams(0,10,20".
            std::string text = Text("VME_SetNetATEParams(%d", ch);
            for (int32_t v : p->aiValue) {
                text += Text(",%d", v);
            }
            text += ")";
            chan_->Update(ch, [&](FakeChannel &c) { c.netAte = *p; });
            return chan_->Log("VME_SetNetATEParams", text);
        };
        ops.VME_SetJitterBufParams = [](int32_t ch, int32_t mode, const MediaVmeJbParams *) {
            return Pair("VME_SetJitterBufParams", ch, mode);
        };
        ops.VME_EnableSRTPSend = [](int32_t ch, const VME_SRTP_SETTING_STRU *s) { return Srtp("VME_EnableSRTPSend", ch, s, true); };
        ops.VME_EnableSRTPReceive = [](int32_t ch, const VME_SRTP_SETTING_STRU *s) {
            return Srtp("VME_EnableSRTPReceive", ch, s, false);
        };
        ops.VME_SetReportsByTransport = [](int32_t ch, int32_t on) {
            // Only the value 1 turns it on; any other value stores false.
            chan_->Update(ch, [&](FakeChannel &c) { c.reportsByTransport = on == 1; });
            return Pair("VME_SetReportsByTransport", ch, on);
        };
        ops.VME_DisableSRTPSend = [](int32_t ch) {
            // Cleared before logging and regardless of the result.
            chan_->Update(ch, [](FakeChannel &c) { c.srtpSend.reset(); });
            return Simple("VME_DisableSRTPSend", ch);
        };
        ops.VME_DisableSRTPReceive = [](int32_t ch) {
            chan_->Update(ch, [](FakeChannel &c) { c.srtpRecv.reset(); });
            return Simple("VME_DisableSRTPReceive", ch);
        };
        ops.VME_SetChannelInputVolumeScale = [](int32_t ch, float scale) {
            // The record keeps the exact scale while the log rounds to one decimal: 0.33 is logged
            // as 0.3.
            chan_->Update(ch, [&](FakeChannel &c) { c.inScale = scale; });
            return chan_->Log("VME_SetChannelInputVolumeScale", Text("VME_SetChannelInputVolumeScale(%d,%.1f)", ch, scale));
        };
        ops.VME_SetChannelOutputVolumeScale = [](int32_t ch, float scale) {
            chan_->Update(ch, [&](FakeChannel &c) { c.outScale = scale; });
            return chan_->Log("VME_SetChannelOutputVolumeScale",
                              Text("VME_SetChannelOutputVolumeScale(%d,%.1f)", ch, scale));
        };
        // The samples themselves are not read, so a test sees the rate and the sample count but
        // not the audio.
        ops.VME_External_Recording_SendData = [](const int16_t *, int32_t rate, int32_t, int32_t samples) {
            return chan_->Log("VME_External_Recording_SendData",
                              Text("VME_External_Recording_SendData(%d,%d)", rate, samples));
        };
        ops.VME_AudioDataHook_Register = [](int32_t ch, int32_t point, void *callback, void *user, int32_t) {
            const int32_t ret = Pair("VME_AudioDataHook_Register", ch, point);
            // A refused registration leaves an earlier hook in place; a successful one at the same
            // channel and point replaces it.
            if (ret == 0) {
                std::lock_guard<std::mutex> lock(chan_->chanMutex_);
                chan_->hooks_[{ch, point}] = {reinterpret_cast<VME_AudioDataHookCallback>(callback), user};
            }
            return ret;
        };
        ops.VME_AudioDataHook_UnRegister = [](int32_t ch, int32_t point, void *, void *) {
            const int32_t ret = Pair("VME_AudioDataHook_UnRegister", ch, point);
            std::lock_guard<std::mutex> lock(chan_->chanMutex_);
            // Removes by channel and point alone; the callback and user passed in are not
            // compared.
            chan_->hooks_.erase({ch, point});
            return ret;
        };
    }

private:
    static int32_t Simple(const char *function, int32_t value)
    {
        return chan_->Log(function, Text("%s(%d)", function, value));
    }
    static int32_t Pair(const char *function, int32_t a, int32_t b)
    {
        return chan_->Log(function, Text("%s(%d,%d)", function, a, b));
    }
    // Shared by the start and stop entries: the member pointer selects the flag and on gives its
    // new value. A failed call leaves the flag as it was, so a scripted VME_StopSend failure keeps
    // sending true.
    static int32_t Switch(const char *function, int32_t ch, bool FakeChannel::*field, bool on)
    {
        const int32_t ret = Simple(function, ch);
        if (ret == 0) {
            chan_->Update(ch, [&](FakeChannel &c) { c.*field = on; });
        }
        return ret;
    }
    static int32_t Srtp(const char *function, int32_t ch, const VME_SRTP_SETTING_STRU *s, bool send)
    {
        // As the engine: a master key length other than 0 or 30 is refused.
        std::string text = Text("%s(%d,cipher=%d,auth=%d,tag=%d/%d,serv=%d/%d,key=%d,ssrc=0x%x)", function, ch,
                                s->iCipherType, s->iAuthType, s->iRtpTagLen, s->iRtcpTagLen, s->iRtpSecServ,
                                s->iRtcpSecServ, s->iCipherKeyLen, s->uiSsrc);
        // Logged before the key length is checked, so a refused setting still appears. The text
        // carries the key's length and not its bytes.
        int32_t ret = chan_->Log(function, text);
        // With a length of 16 the call returns -1 and the settings stored before stay in place.
        if (ret == 0 && s->iCipherKeyLen != 0 && s->iCipherKeyLen != 30) {
            ret = -1;
        }
        if (ret == 0) {
            chan_->Update(ch, [&](FakeChannel &c) { (send ? c.srtpSend : c.srtpRecv) = *s; });
        }
        return ret;
    }
    // Applies change to the channel under chanMutex_, so change must not call anything that takes
    // that lock, such as Channel. An unknown channel is skipped silently, and the caller's result
    // then still comes from Log.
    template <typename F>
    void Update(int32_t ch, F change)
    {
        std::lock_guard<std::mutex> lock(chanMutex_);
        auto it = channels_.find(ch);
        if (it != channels_.end()) {
            change(it->second);
        }
    }

    static inline FakeVmeChannels *chan_ = nullptr;
    // Guards the channels, codecs, speakers, hooks and the two test callbacks. It is not
    // recursive, which is why callbacks are copied out before they run.
    mutable std::mutex chanMutex_;
    std::map<int32_t, FakeChannel> channels_;
    int32_t nextChannel_ = 0;
    std::vector<VME_CODEC_PARAMS_STRU> codecs_;
    MediaVmeSpokesman spokesman_{};
    std::function<void()> onDeliver_;
    std::function<void()> onSpokesman_;
    // Keyed by channel and point, apart from channels_: a hook can be registered for an id without
    // a record, and deleting a channel does not remove its hooks.
    std::map<std::pair<int32_t, int32_t>, std::pair<VME_AudioDataHookCallback, void *>> hooks_;
};

}  // namespace media_test

#endif
