// Test helper: a recording video side installed as the media layer's video
// table. Its video and data objects log every call with the object's kind
// ("video" or "data") and a short argument text, answer scripted results by
// call name, and count the live objects; the table's creation entries can
// be told to fail.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_RECORDING_VIDEO_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_RECORDING_VIDEO_H

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "media_layer/session/media_video_member.h"

namespace media_test {

// Stands in for the video side of the media layer and keeps a record of how it is driven.
// Constructing it installs a table of static functions, which reach the instance through current_.
// The two creation entries hand out Object instances that report back to the same instance, so
// calls on the table and on its objects end in Record, which logs the call and looks up the
// scripted result. The share figures bypass that path and are read directly. One instance may
// exist at a time, and every object must be released before it is destroyed, since objects
// dereference current_ on each call.
class RecordingVideoSide {
public:
    RecordingVideoSide()
    {
        // Set before the table is installed, because every table entry dereferences current_ as
        // soon as it is called.
        current_ = this;
        MediaVideoOps ops{};
        ops.CreateVideo = &CreateVideo;
        ops.CreateData = &CreateData;
        ops.GetVideoCaps = &GetVideoCaps;
        ops.ReInitVideoDirect = &ReInitVideoDirect;
        ops.RegisterExtCodecEngine = &RegisterExtCodecEngine;
        ops.UnRegisterExtCodecEngine = &UnRegisterExtCodecEngine;
        MediaVideoSetOps(&ops);
    }
    ~RecordingVideoSide()
    {
        // The table is withdrawn while current_ still points here; in the reverse order an entry
        // called in between would dereference null.
        MediaVideoSetOps(nullptr);
        current_ = nullptr;
    }
    // A copy's destructor would withdraw the table and clear current_ while the first instance was
    // still in use.
    RecordingVideoSide(const RecordingVideoSide &) = delete;
    RecordingVideoSide &operator=(const RecordingVideoSide &) = delete;

    // Result of every later call named name (e.g. "video.OpenStream").
    void SetResult(const std::string &name, uint32_t result)
    {
        // The key is the recorded name without its arguments: "video.OpenStream" for an object's
        // call, plain "GetVideoCaps" for a table entry. A result stays until it is set again, and
        // ClearCalls leaves it in place. It has no effect on calls that drop Record's return
        // value, such as the void setters and the creation entries.
        std::lock_guard<std::mutex> lock(mutex_);
        results_[name] = result;
    }
    // What the objects report of their share: up and down bandwidth and
    // the share capture's frame rate.
    void SetShareFigures(uint32_t up, uint32_t down, uint32_t fps)
    {
        // Shared by all objects, video and data alike, including those already created.
        shareUp_ = up;
        shareDown_ = down;
        shareFps_ = fps;
    }
    // Takes effect on later creations only, and both flags are replaced on each call:
    // FailCreate(true, false) makes video creation fail and data creation work again. A failed
    // creation is still logged but does not raise Live().
    void FailCreate(bool video, bool data)
    {
        failVideo_ = video;
        failData_ = data;
    }
    std::vector<std::string> Calls() const { return calls_.Calls(); }
    // The calls whose text starts with prefix.
    std::vector<std::string> CallsOf(const std::string &prefix) const { return calls_.Calls(prefix); }
    void ClearCalls() { calls_.Clear(); }
    // Goes up in Object's constructor and down in Release, so 0 means that every object handed out
    // was released.
    int Live() const { return live_.load(); }
    // Returns the ids last given to an object of this kind ("video" or "data") as send id in the
    // upper 16 bits and receive id in the lower: ids 3 and 7 read 0x00030007. 0xFFFFFFFF means
    // none were set. The value outlives both the object's release and ClearCalls.
    uint32_t LastConnection(const std::string &kind) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = connections_.find(kind);
        return it == connections_.end() ? 0xFFFFFFFFU : it->second;
    }

private:
    class Object final : public IMediaVideo {
    public:
        // Counts itself here rather than in the creation entries, so a scripted creation failure,
        // which constructs nothing, leaves the count alone.
        explicit Object(std::string kind) : kind_(std::move(kind)) { ++current_->live_; }
        uint32_t RecvPacket(MediaPacketType type, const uint8_t *, uint32_t length) override
        {
            // Only the packet's type number and length are logged, not its bytes: type 1 with 1200
            // bytes on the video object reads "video.RecvPacket(1,1200)".
            return Call("RecvPacket", std::to_string(type) + "," + std::to_string(length));
        }
        uint32_t CaptureInput(MediaRawFrame *) override { return Call("CaptureInput"); }
        void SetEventCbCallback(uint32_t sessionId, MediaVideoEventFunc func) override
        {
            (void)Call("SetEventCbCallback", std::to_string(sessionId) + Which(func));
        }
        void SetSendCallbacks(uint32_t sessionId, MediaVideoEventFunc func, MediaSendPktCallback) override
        {
            (void)Call("SetSendCallbacks", std::to_string(sessionId) + Which(func));
        }
        void SetMediaSrtpPtr(const std::shared_ptr<CRTCVideoSrtp> &srtp) override
        {
            (void)Call("SetMediaSrtpPtr", srtp != nullptr ? "set" : "null");
        }
        void SetConnectionIds(uint32_t sendId, uint32_t recvId) override
        {
            {
                // The inner scope releases mutex_ before Call, because Record locks the same
                // non-recursive mutex and would otherwise block on its own thread.
                std::lock_guard<std::mutex> lock(current_->mutex_);
                // The packing keeps the two ids apart only while the receive id fits in 16 bits.
                current_->connections_[kind_] = sendId << 16 | recvId;
            }
            (void)Call("SetConnectionIds", std::to_string(sendId) + "," + std::to_string(recvId));
        }
        void SetStatBandwidth(uint32_t kbps) override { (void)Call("SetStatBandwidth", std::to_string(kbps)); }
        void SetStatTmmbr(uint32_t kind, uint32_t kbps) override
        {
            (void)Call("SetStatTmmbr", std::to_string(kind) + "," + std::to_string(kbps));
        }
        uint32_t OpenStream(const MediaChanParam *) override { return Call("OpenStream"); }
        uint32_t CloseStream() override { return Call("CloseStream"); }
        uint32_t EnableStreamSRTP(const MediaSrtpParam *) override { return Call("EnableStreamSRTP"); }
        uint32_t DisableStreamSRTP() override { return Call("DisableStreamSRTP"); }
        uint32_t UpdateDownStreams(const MediaVideoDownStreamParam *) override { return Call("UpdateDownStreams"); }
        uint32_t UpdateUpStreamInfo(const MediaUpStreamInfo *) override { return Call("UpdateUpStreamInfo"); }
        uint32_t SetAdvancedEncoderConfig(uint32_t mirror) override
        {
            return Call("SetAdvancedEncoderConfig", std::to_string(mirror));
        }
        uint32_t UpdateCameraCapability() override { return Call("UpdateCameraCapability"); }
        uint32_t IsStreamClosed() override { return Call("IsStreamClosed"); }
        uint32_t UpdateRmoteStreamStatus(const MediaRemoteStreamStatus *) override
        {
            return Call("UpdateRmoteStreamStatus");
        }
        uint32_t AdjustTmmbr(uint32_t type, uint32_t dir, uint32_t *) override
        {
            // The third parameter is not written, so the caller's variable keeps the value it had.
            return Call("AdjustTmmbr", std::to_string(type) + "," + std::to_string(dir));
        }
        uint32_t OpenCapture(const MediaCameraParam *) override { return Call("OpenCapture"); }
        uint32_t UpdateCapture(const MediaCameraParam *) override { return Call("UpdateCapture"); }
        uint32_t CloseCapture(uint32_t) override { return Call("CloseCapture"); }
        uint32_t IsCaptureClosed() override { return Call("IsCaptureClosed"); }
        uint32_t SetCaptureInfo(const MediaVideoDevice *) override { return Call("SetCaptureInfo"); }
        uint32_t SetLclRenderInfo(const MediaVideoLclRender *) override { return Call("SetLclRenderInfo"); }
        uint32_t SetVideoProcessInfo(const MediaVideoProcess *) override { return Call("SetVideoProcessInfo"); }
        uint32_t SetVideoExtraInfo(const MediaVideoExtraInfo *) override { return Call("SetVideoExtraInfo"); }
        void SetDecoderOutputCallback(MediaFrameCallback, uint32_t format) override
        {
            (void)Call("SetDecoderOutputCallback", std::to_string(format));
        }
        void SetDecoderRenderOutputCallback(MediaFrameCallback, uint32_t format) override
        {
            (void)Call("SetDecoderRenderOutputCallback", std::to_string(format));
        }
        void SetEncryptAfterEncoderCallback(MediaFrameCallback) override
        {
            (void)Call("SetEncryptAfterEncoderCallback");
        }
        void SetDecryptBeforeDecoderCallback(MediaFrameCallback) override
        {
            (void)Call("SetDecryptBeforeDecoderCallback");
        }
        void SetPaddingSwitch(uint32_t on) override { (void)Call("SetPaddingSwitch", std::to_string(on)); }
        // The strategy's targets: each layer as "ssrc:WxH@bandwidth", each
        // per-SSRC entry as "ssrc:bandwidth[:flow-control]".
        void SetStatUpBandwidth(uint32_t kbps) override { (void)Call("SetStatUpBandwidth", std::to_string(kbps)); }
        uint32_t UpdateUpStream(const MediaSvcResolutionTable *layers) override
        {
            std::string text;
            // Two layers give "100:640x360@500 101:1280x720@1200". With no layers the text stays
            // empty and the log shows the bare name without parentheses.
            for (uint32_t i = 0; i < layers->uiLayerNum; ++i) {
                const SvcResolutionSet &l = layers->astLayers[i];
                text += (i != 0 ? " " : "") + std::to_string(l.uiSsrc) + ":" + std::to_string(l.usWidth) + "x" +
                        std::to_string(l.usHeight) + "@" + std::to_string(l.usBandwidth);
            }
            return Call("UpdateUpStream", text);
        }
        uint32_t UpdateUpStreamTmmbr(const MediaUpStreamTmmbrTable *table) override
        {
            std::string text;
            for (uint32_t i = 0; i < table->uiNum; ++i) {
                const SvcSsrcBandwidthEntry &e = table->astEntries[i];
                // The flow-control figure is written even when it is 0, so an entry here has three
                // fields, as in "100:500:0".
                text += (i != 0 ? " " : "") + std::to_string(e.uiSsrc) + ":" + std::to_string(e.uiBandwidth) + ":" +
                        std::to_string(e.uiFlowCtrlBandwidth);
            }
            return Call("UpdateUpStreamTmmbr", text);
        }
        uint32_t UpdateDownStreamTmmbr(const MediaDownStreamTmmbrTable *table) override
        {
            std::string text;
            for (uint32_t i = 0; i < table->uiNum; ++i) {
                // Entries here have two fields, as in "100:500", unlike the up-stream table's
                // three.
                text += (i != 0 ? " " : "") + std::to_string(table->astEntries[i].uiSsrc) + ":" +
                        std::to_string(table->astEntries[i].uiBandwidth);
            }
            return Call("UpdateDownStreamTmmbr", text);
        }
        uint32_t UpdateDataDownStreamTmmbr(uint32_t kbps) override
        {
            return Call("UpdateDataDownStreamTmmbr", std::to_string(kbps));
        }
        // Scripted figures, read without a record.
        uint32_t ShareBandwidth(uint32_t direction) override
        {
            // Direction 0 reads the up figure; every other value reads the down figure.
            return direction == 0 ? current_->shareUp_.load() : current_->shareDown_.load();
        }
        uint32_t ShareCaptureFrameRate() override { return current_->shareFps_.load(); }
        uint32_t ReInitVideoProcess(int32_t mode) override
        {
            return Call("ReInitVideoProcess", std::to_string(mode));
        }
        void Release() override
        {
            (void)Call("Release");
            // Logging comes first because it needs kind_, and nothing may touch the object after
            // the delete. Objects must therefore come from new, and the caller's pointer is dead
            // once Release returns.
            --current_->live_;
            delete this;
        }

    private:
        static std::string Which(MediaVideoEventFunc func)
        {
            // Tells the two notification functions apart by address; anything else, null included,
            // gives "?". The leading comma joins the tag to the session id, as in
            // "7,video-events".
            return func == &MediaEventNotify ? ",video-events" : func == &MediaDataEventNotify ? ",data-events" : ",?";
        }
        uint32_t Call(const std::string &name, const std::string &args = "")
        {
            // The kind prefix lets a test script or filter the video and data objects separately.
            return current_->Record(kind_ + "." + name, args);
        }
        std::string kind_;
    };

    uint32_t Record(const std::string &name, const std::string &args)
    {
        // The arguments go into the log text only; the lookup below uses the bare name, so one
        // scripted result answers a call whatever its arguments.
        calls_.Add(args.empty() ? name : name + "(" + args + ")");
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = results_.find(name);
        // An unscripted call answers 0, and find keeps the lookup from adding an entry.
        return it == results_.end() ? 0 : it->second;
    }

    static IMediaVideo *CreateVideo(MediaSessionId id)
    {
        (void)current_->Record("CreateVideo", std::to_string(id));
        // The creation was recorded before the flag is read, so a refused attempt also shows in
        // the log, as "CreateVideo(5)" for session 5.
        return current_->failVideo_ ? nullptr : new Object("video");
    }
    static IMediaVideo *CreateData(MediaSessionId id)
    {
        (void)current_->Record("CreateData", std::to_string(id));
        return current_->failData_ ? nullptr : new Object("data");
    }
    static uint32_t GetVideoCaps(MediaVideoCapsInfo *) { return current_->Record("GetVideoCaps", ""); }
    static uint32_t ReInitVideoDirect(int32_t mode)
    {
        return current_->Record("ReInitVideoDirect", std::to_string(mode));
    }
    static uint32_t RegisterExtCodecEngine(void *) { return current_->Record("RegisterExtCodecEngine", ""); }
    static uint32_t UnRegisterExtCodecEngine() { return current_->Record("UnRegisterExtCodecEngine", ""); }

    // The table holds plain function pointers, which carry no instance, so the static entries and
    // the objects find their recorder here.
    static inline RecordingVideoSide *current_ = nullptr;
    // Guards results_ and connections_; mutable so that the const LastConnection can lock it.
    mutable std::mutex mutex_;
    dodada_test::CallLog calls_;
    std::map<std::string, uint32_t> results_;
    std::map<std::string, uint32_t> connections_;
    // These flags, the live count and the share figures are atomics because they are read and
    // written without mutex_.
    std::atomic<bool> failVideo_{false};
    std::atomic<bool> failData_{false};
    std::atomic<int> live_{0};
    std::atomic<uint32_t> shareUp_{0};
    std::atomic<uint32_t> shareDown_{0};
    std::atomic<uint32_t> shareFps_{0};
};

}  // namespace media_test

#endif
