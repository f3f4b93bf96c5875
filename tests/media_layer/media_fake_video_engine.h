// Test helper: a recording fake video engine installed as the media
// layer's VME_V_* table. It keeps a table of live handles (channels,
// captures, renders) and connections with the engine's error rules
// (0xF0000001 a missing pointer or bad value, 0xF0000002 an unknown or
// deleted handle, 0xF0000003 not initialised), logs every call as text,
// answers scripted results per function, offers camera and codec lists, and
// fires registered messages, data hooks and packet callbacks from a thread
// of its own, as the engine does. The engine-life, encoder and decoder
// entries keep the records they were handed (Records<T>), and a function
// can be held (Hold) so that a caller blocks inside it until Release.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_VIDEO_ENGINE_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_VIDEO_ENGINE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "media_fake_rewritten_input.h"
#include "media_layer/engine/media_vme_video_ops.h"

namespace media_test {

// Stands in for the video engine: it fills the ops table with static functions and lambdas that
// find the one live object through current_. A call usually starts in Enter, which logs it, blocks
// it if held and picks a scripted or not-initialised code; channel calls then check the handle.
// Accepted calls update maps that the public getters copy out for the test. The Fire methods go
// the other way, from the test into registered callbacks. mutex_ guards the state and is not
// recursive, so helpers that lock must be called without it. Build the fake before the media layer
// uses the table.
class FakeVideoEngine {
public:
    // What a test gives SetCameras. EnumCamera copies both strings into fixed-size fields and cuts
    // what does not fit, so an identifier that is also used with SetCapabilities has to fit whole
    // for the lookup to match.
    struct Camera {
        std::string name;
        std::string id;
    };

    FakeVideoEngine()
    {
        // Set before the table is installed, because the entries dereference current_ without
        // testing it. There is one such pointer, so just one fake can be in use at a time.
        current_ = this;
        MediaVmeVideoOps ops{};
        ops.VME_V_Engine_Init = &EngineInit;
        ops.VME_V_Engine_Exit = &EngineExit;
        ops.VME_V_Connection_Create = &ConnectionCreate;
        ops.VME_V_Connection_Delete = &ConnectionDelete;
        ops.VME_V_Encoder_Create = &EncoderCreate;
        ops.VME_V_Encoder_Delete = &EncoderDelete;
        ops.VME_V_Encoder_SetPktCallBack = &EncoderSetPktCallBack;
        ops.VME_V_Decoder_Create = &DecoderCreate;
        ops.VME_V_Decoder_Delete = &DecoderDelete;
        ops.VME_V_DFX_SetHookCallback = &SetHookCallback;
        ops.VME_V_Engine_SetMsgCallback = &SetMsgCallback;
        ops.VME_V_Engine_GetCameraCount = &GetCameraCount;
        ops.VME_V_Engine_EnumCamera = &EnumCamera;
        ops.VME_V_Engine_GetCodecCount = &GetCodecCount;
        ops.VME_V_Engine_EnumCodec = &EnumCodec;
        InstallLifeAndCoders(ops);
        InstallCaptureAndRender(ops);
        // Has to stay after InstallCaptureAndRender: both assign VME_V_Capture_Connect and
        // VME_V_Capture_Disconnect, and the later assignment is the one in force. With the two
        // swapped, CaptureLinks would stay empty.
        InstallStreamParts(ops);
        MediaVmeVSetOps(&ops);
    }
    ~FakeVideoEngine()
    {
        // Callers blocked in Enter wait on this object's cv_, so they are let go first. The table
        // is then withdrawn before current_ is cleared, since its entries go through that pointer.
        Release();
        MediaVmeVSetOps(nullptr);
        current_ = nullptr;
    }
    // current_ and the installed functions refer to this one address, so a copy would be a fake
    // that no call ever reaches.
    FakeVideoEngine(const FakeVideoEngine &) = delete;
    FakeVideoEngine &operator=(const FakeVideoEngine &) = delete;

    // Every later call of the function, or of one call text such as
    // "VME_V_Connection_Create(1)", answers code (0 restores success).
    void Script(const std::string &function, uint32_t code)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (code == 0) {
            scripted_.erase(function);
        } else {
            // Function names and full call texts share this map, and Enter looks for the text
            // first. With "VME_V_Connection_Create" scripted to one code and
            // "VME_V_Connection_Create(1)" to another, type 1 gets the second code and type 0 the
            // first. Scripting the same key again replaces its code.
            scripted_[function] = code;
        }
    }
    // The fake starts out initialised, so a test needs this only to act out an engine that is
    // down. It locks mutex_, which is why EngineInit and EngineExit call it while holding nothing.
    void SetInited(bool inited)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inited_ = inited;
    }
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Clears just the log. Handles, scripts, registrations and the kept records stay, so after it
    // Count starts from 0 again while Records still returns the earlier entries.
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }
    // Live connections as (id, type).
    std::set<std::pair<uint32_t, uint32_t>> Connections() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return connections_;
    }
    // Counts encoders, decoders, captures and renders together, including handles from NewCapture.
    // Connections are numbered separately and do not count here.
    size_t LiveHandles() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return handles_.size();
    }
    // Replaces the whole list; the position in the vector is the index EnumCamera answers to.
    void SetCameras(std::vector<Camera> cameras)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cameras_ = std::move(cameras);
    }
    void SetCodecs(std::vector<VME_V_CODEC_INFO> codecs)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        codecs_ = std::move(codecs);
    }

    // Fire what the engine would, from a thread of its own; each returns
    // false when nothing is registered for it.
    bool FireMessage(void *handle, int32_t type, const void *data)
    {
        // Function and user value are copied out under the lock and called after it is released,
        // because a callback may call back into the engine table, and Enter locks the same mutex.
        VME_V_MSG_CALLBACK fn = nullptr;
        uint64_t user = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = messages_.find({handle, type});
            if (it == messages_.end()) {
                return false;
            }
            fn = it->second.second;
            user = it->second.first;
        }
        // Joined at once, so the callback has finished when this returns. That makes capturing by
        // reference valid and means data need live no longer than the call. A caller that holds a
        // lock the callback wants would wait for ever.
        std::thread([&] { fn(user, type, data); }).join();
        return true;
    }
    bool FireHook(void *handle, int32_t kind, VME_V_HOOK_DATA *data)
    {
        VME_V_HOOK_CALLBACK fn = nullptr;
        uint64_t user = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The kind is part of the key, so a handle can have one hook per kind and firing one
            // leaves the others alone.
            auto it = hooks_.find({handle, kind});
            if (it == hooks_.end()) {
                return false;
            }
            fn = it->second.second;
            user = it->second.first;
        }
        std::thread([&] { fn(user, static_cast<uint32_t>(kind), data); }).join();
        return true;
    }
    // Hands a packet (kind 0 RTP, 1 RTCP) to the encoder's packet callback;
    // the callback's answer in *result.
    bool FirePacket(void *encoder, int32_t kind, const std::vector<uint8_t> &packet, int32_t *result)
    {
        VME_V_PKT_CALLBACK fn = nullptr;
        uint64_t user = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A deleted encoder has no entry here, because DropHandle erases it with the handle;
            // the answer is then false and *result keeps its old value.
            auto it = packets_.find(encoder);
            if (it == packets_.end()) {
                return false;
            }
            fn = it->second.second;
            user = it->second.first;
        }
        int32_t answer = 0;
        // The join comes before answer is read, so the write made on the other thread is complete
        // and visible here.
        std::thread([&] {
            answer = fn(user, kind, packet.data(), static_cast<int32_t>(packet.size()), 0);
        }).join();
        // result may be null when the test does not care what the callback answered.
        if (result != nullptr) {
            *result = answer;
        }
        return true;
    }

    // The records handed to a function (by name, e.g.
    // "VME_V_Encoder_SetParams"), oldest first.
    template <typename T>
    std::vector<T> Records(const std::string &function) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<T> out;
        auto it = records_.find(function);
        if (it != records_.end()) {
            for (const auto &bytes : it->second) {
                T record{};
                // Records are stored as raw bytes, so T must be a plain record that can be filled
                // by memcpy. The shorter of the two sizes is copied: 8 stored bytes read as a
                // 12-byte T fill the first 8 and leave the rest as T{} made it. A pointer inside a
                // record is copied as a pointer, not with what it points to.
                std::memcpy(&record, bytes.data(), bytes.size() < sizeof(T) ? bytes.size() : sizeof(T));
                out.push_back(record);
            }
        }
        return out;
    }
    // Compares the whole text, arguments included: a logged "VME_V_Connection_Create(1)" is not
    // counted for "VME_V_Connection_Create".
    size_t Count(const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto &call : calls_) {
            n += call == text ? 1 : 0;
        }
        return n;
    }
    // Calls of the function (or call text) block until Release; Held
    // waits (up to seconds) until one caller is inside.
    void Hold(const std::string &function)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // One name is held at a time, and a second Hold replaces the first. Callers already
        // blocked stay blocked, since they wait for held_ to become empty, not for their own name
        // to go.
        held_ = function;
        inside_ = 0;
    }
    bool Held(std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // inside_ counts arrivals since the last Hold and does not go down on Release, so this
        // tells that a caller got in, not that it is still there. It answers false when the wait
        // runs out.
        return cv_.wait_for(lock, wait, [this] { return inside_ > 0; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An empty held_ is the condition the blocked callers test, so it is cleared before they
        // are woken. notify_all is needed because cv_ also serves Held and WaitInputFrames.
        held_.clear();
        cv_.notify_all();
    }
    // The function and user registered for a message of a handle, so a
    // caller already on an engine thread can call it there.
    bool MessageCallback(void *handle, int32_t type, uint64_t *user, VME_V_MSG_CALLBACK *fn) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Nothing is written when there is no registration. On a match both output pointers are
        // written without a test, so neither may be null.
        auto it = messages_.find({handle, type});
        if (it == messages_.end()) {
            return false;
        }
        *user = it->second.first;
        *fn = it->second.second;
        return true;
    }
    bool MessageRegistered(void *handle, int32_t type, uint64_t *user = nullptr) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = messages_.find({handle, type});
        // user is optional here, unlike in MessageCallback, and stays untouched when nothing is
        // registered.
        if (it != messages_.end() && user != nullptr) {
            *user = it->second.first;
        }
        return it != messages_.end();
    }
    bool HookRegistered(void *handle, int32_t kind) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return hooks_.count({handle, kind}) == 1;
    }
    // The answers of VME_V_Engine_GetAlgoAbility (query 1, query 2) and of
    // VME_V_Encoder_GetH264Params.
    void SetAlgoAbility(uint8_t superResolution, uint8_t background)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        superResolution_ = superResolution;
        background_ = background;
    }
    // Sets what VME_V_Encoder_GetH264Params answers for any live encoder. Parameters given to
    // VME_V_Encoder_SetH264Params do not change it; those are found with Records.
    void SetH264Current(const VME_V_H264_PARAMS &params)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        h264Current_ = params;
    }
    // A live capture handle, as a capture object would hold one.
    void *NewCapture() { return NewHandle(Kind::kCapture); }
    // Streams associated with connections as (connection id, type,
    // encoder, decoder); encoders fed by a capture as (capture, encoder).
    std::set<std::tuple<uint32_t, uint32_t, void *, void *>> ConnectionStreams() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return connectionStreams_;
    }
    std::set<std::pair<void *, void *>> CaptureLinks() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return captureLinks_;
    }
    // Live handles of one kind: "encoder", "decoder", "capture", "render".
    size_t LiveOf(const std::string &kind) const
    {
        // The names must match exactly: at() throws for another word as soon as there is a live
        // handle to compare it with.
        static const std::map<std::string, Kind> kKinds = {{"encoder", Kind::kEncoder},
                                                           {"decoder", Kind::kDecoder},
                                                           {"capture", Kind::kCapture},
                                                           {"render", Kind::kRender}};
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto &entry : handles_) {
            n += entry.second == kKinds.at(kind) ? 1 : 0;
        }
        return n;
    }

    // Captures and renders (media_fake_video_capture_render.h).
    struct InputFrame {
        uint32_t format = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        // The fake's own copy of the picture, so it stays readable after the sender has reused its
        // buffer.
        std::vector<uint8_t> bytes;
    };
    // The formats of the camera whose identifier is id.
    void SetCapabilities(const std::string &id, std::vector<VME_V_CAPABILITY> caps)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        capabilities_[id] = std::move(caps);
    }
    // The camera identifier each capture was created with ("" for none).
    std::vector<std::string> CreatedCaptures() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return createdCaptures_;
    }
    // Frames handed to VME_V_Capture_InputData: their count and the last.
    size_t InputFrames() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return inputFrames_;
    }
    // Before the first accepted frame this is a default InputFrame: zero format and sizes, no
    // bytes. A refused frame does not replace the last good one.
    InputFrame LastInput() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastInput_;
    }
    bool WaitInputFrames(size_t count, std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // count is the total since the fake was made, not the number of new frames: after 5
        // frames, waiting for two more means asking for 7. A total already reached answers true at
        // once, and a timeout answers false.
        return cv_.wait_for(lock, wait, [&] { return inputFrames_ >= count; });
    }
    // The view of a live render and the stream it draws (null when none).
    void *RenderView(void *render) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = renders_.find(render);
        return it != renders_.end() ? it->second.first : nullptr;
    }
    // A null answer has two meanings, a render that is not live and one that draws nothing;
    // RenderView tells them apart if the render was created with a view.
    void *RenderStream(void *render) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = renders_.find(render);
        return it != renders_.end() ? it->second.second : nullptr;
    }
    // The live renders drawing a stream (a capture or a decoder).
    std::vector<void *> RendersOf(void *stream) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<void *> out;
        // Passing null lists the live renders that have no stream at the moment, since an empty
        // slot holds null.
        for (const auto &r : renders_) {
            if (r.second.second == stream) {
                out.push_back(r.first);
            }
        }
        return out;
    }
    size_t LiveRenders() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return renders_.size();
    }
    // Taken from the handle table, so captures made by NewCapture count too, although
    // CreatedCaptures does not list them.
    size_t LiveCaptures() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto &h : handles_) {
            n += h.second == Kind::kCapture ? 1 : 0;
        }
        return n;
    }

private:
    // Stored beside each handle so that a live handle of the wrong kind, such as a decoder passed
    // to an encoder call, is refused like an unknown one.
    enum class Kind { kEncoder, kDecoder, kCapture, kRender };
    // Defined in media_fake_video_capture_render.h, which is included below the class because the
    // body needs the complete type.
    static void InstallCaptureAndRender(MediaVmeVideoOps &ops);

    // Logs the call and answers its scripted code, or the not-initialised
    // code while the engine is down; 0 otherwise.
    static uint32_t Enter(const std::string &text, const std::string &function, bool needsInit = true)
    {
        std::unique_lock<std::mutex> lock(current_->mutex_);
        // Logged before anything is decided, so refused, scripted and held calls appear in Calls
        // too. While a caller is blocked below, its text can already be seen there.
        current_->calls_.push_back(text);
        // held_ may name one call text or the whole function. The wait gives up the mutex, so
        // other calls and the test's own getters go on working meanwhile.
        if (!current_->held_.empty() && (current_->held_ == text || current_->held_ == function)) {
            ++current_->inside_;
            current_->cv_.notify_all();
            current_->cv_.wait(lock, [] { return current_->held_.empty(); });
        }
        // Looked up after the hold, so a code scripted while the caller is blocked still decides
        // its answer. The exact text goes before the function name.
        auto it = current_->scripted_.find(text);
        if (it == current_->scripted_.end()) {
            it = current_->scripted_.find(function);
        }
        if (it != current_->scripted_.end()) {
            return it->second;
        }
        // Comes after the script, so a scripted code is returned even with the engine down.
        // Entries that must work before initialisation pass needsInit as false.
        if (needsInit && !current_->inited_) {
            return VME_V_ERR_NOT_INITED;
        }
        return 0;
    }
    // 0 for a live handle of the kind, else 0xF0000002.
    static uint32_t CheckHandle(void *handle, Kind kind)
    {
        std::lock_guard<std::mutex> lock(current_->mutex_);
        auto it = current_->handles_.find(handle);
        // Unknown, deleted and wrong-kind handles get the same code; null is never a key in the
        // table and so fails as well.
        return it != current_->handles_.end() && it->second == kind ? 0 : VME_V_ERR_INVALID_HANDLE;
    }
    static void *NewHandle(Kind kind)
    {
        std::lock_guard<std::mutex> lock(current_->mutex_);
        // The counter only goes up, so the values run 0x1010, 0x1020 and so on, and a deleted
        // handle is not given to a new object. They are just keys and are never dereferenced.
        void *handle = reinterpret_cast<void *>(static_cast<uintptr_t>(0x1000 + 0x10 * ++current_->nextHandle_));
        current_->handles_[handle] = kind;
        return handle;
    }
    static void DropHandle(void *handle)
    {
        std::lock_guard<std::mutex> lock(current_->mutex_);
        current_->handles_.erase(handle);
        // The packet callback goes with the handle. Hooks of a capture and messages of a render
        // are removed by their own delete entries, after this call.
        current_->packets_.erase(handle);
    }

    static uint32_t EngineInit(const VME_V_ENGINE_INIT_PARAMS *params)
    {
        uint32_t ret = Enter("VME_V_Engine_Init", "VME_V_Engine_Init", false);
        // Kept whatever the result, so a test can read the parameters of an initialisation it
        // scripted to fail. A null params leaves no record and is refused below, unless a scripted
        // code was returned already.
        Keep("VME_V_Engine_Init", params);
        if (ret == 0 && params == nullptr) {
            ret = VME_V_ERR_INVALID_PARAM;
        }
        if (ret == 0) {
            current_->SetInited(true);
        }
        return ret;
    }
    static uint32_t EngineExit()
    {
        // Needs a running engine, so a second exit in a row gets the not-initialised code. Live
        // handles stay in the table and can still be counted.
        const uint32_t ret = Enter("VME_V_Engine_Exit", "VME_V_Engine_Exit");
        if (ret == 0) {
            current_->SetInited(false);
        }
        return ret;
    }
    static uint32_t ConnectionCreate(uint32_t *id, uint32_t type)
    {
        uint32_t ret = Enter("VME_V_Connection_Create(" + std::to_string(type) + ")", "VME_V_Connection_Create");
        if (ret != 0) {
            return ret;
        }
        // Types from 0 up to VME_V_CONNECTION_RECV are accepted. A refused call uses up no
        // identifier.
        if (id == nullptr || type > VME_V_CONNECTION_RECV) {
            return VME_V_ERR_INVALID_PARAM;
        }
        std::lock_guard<std::mutex> lock(current_->mutex_);
        *id = ++current_->nextConnection_;
        // The counter is shared by the types, but a connection is known by the pair: the first
        // create with type 1 gives id 1 and stores (1,1), so a delete of (1,0) is refused and
        // leaves it alive.
        current_->connections_.insert({*id, type});
        return 0;
    }
    static uint32_t ConnectionDelete(uint32_t id, uint32_t type)
    {
        uint32_t ret = Enter("VME_V_Connection_Delete(" + std::to_string(id) + "," + std::to_string(type) + ")",
                             "VME_V_Connection_Delete");
        if (ret != 0) {
            return ret;
        }
        std::lock_guard<std::mutex> lock(current_->mutex_);
        // set::erase answers how many entries went, so deleting the same pair twice gives 0 and
        // then the invalid-handle code.
        return current_->connections_.erase({id, type}) == 1 ? 0 : VME_V_ERR_INVALID_HANDLE;
    }
    static uint32_t EncoderCreate(VME_V_ENC_HANDLE *handle, uint32_t externalSend, uint32_t dataType)
    {
        const uint32_t ret = Enter("VME_V_Encoder_Create(" + std::to_string(externalSend) + "," +
                                       std::to_string(dataType) + ")",
                                   "VME_V_Encoder_Create");
        if (ret != 0) {
            return ret;
        }
        // Data types 0, 1 and 2 are accepted. externalSend is not checked and shows up just in the
        // call text.
        if (handle == nullptr || dataType > 2) {
            return VME_V_ERR_INVALID_PARAM;
        }
        *handle = NewHandle(Kind::kEncoder);
        return 0;
    }
    static uint32_t EncoderDelete(VME_V_ENC_HANDLE handle)
    {
        uint32_t ret = Enter("VME_V_Encoder_Delete", "VME_V_Encoder_Delete");
        // The handle is dropped only if both the scripted code and the check are 0, so after a
        // scripted failure the encoder is still alive and can be deleted again.
        if (ret == 0) {
            ret = CheckHandle(handle, Kind::kEncoder);
        }
        if (ret == 0) {
            DropHandle(handle);
        }
        return ret;
    }
    static uint32_t EncoderSetPktCallBack(VME_V_ENC_HANDLE handle, uint64_t user, VME_V_PKT_CALLBACK fn)
    {
        uint32_t ret = Enter("VME_V_Encoder_SetPktCallBack", "VME_V_Encoder_SetPktCallBack");
        if (ret == 0) {
            ret = CheckHandle(handle, Kind::kEncoder);
        }
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            // A null function unregisters, and a second registration replaces the first, so an
            // encoder has at most one packet callback.
            if (fn == nullptr) {
                current_->packets_.erase(handle);
            } else {
                current_->packets_[handle] = {user, fn};
            }
        }
        return ret;
    }
    static uint32_t DecoderCreate(VME_V_DEC_HANDLE *handle, uint32_t externalRecv, uint32_t channelType)
    {
        const uint32_t ret = Enter("VME_V_Decoder_Create(" + std::to_string(externalRecv) + "," +
                                       std::to_string(channelType) + ")",
                                   "VME_V_Decoder_Create");
        if (ret != 0) {
            return ret;
        }
        if (handle == nullptr) {
            return VME_V_ERR_INVALID_PARAM;
        }
        *handle = NewHandle(Kind::kDecoder);
        return 0;
    }
    static uint32_t DecoderDelete(VME_V_DEC_HANDLE handle)
    {
        uint32_t ret = Enter("VME_V_Decoder_Delete", "VME_V_Decoder_Delete");
        if (ret == 0) {
            ret = CheckHandle(handle, Kind::kDecoder);
        }
        if (ret == 0) {
            DropHandle(handle);
        }
        return ret;
    }
    static uint32_t SetHookCallback(void *handle, uint64_t user, int32_t kind, VME_V_HOOK_CALLBACK fn)
    {
        uint32_t ret = Enter("VME_V_DFX_SetHookCallback(" + std::to_string(kind) + ")", "VME_V_DFX_SetHookCallback");
        // A null handle skips the check and becomes a key of its own. Other handles need only be
        // live, of whichever kind, which is why CheckHandle, which wants one kind, is not used.
        if (ret == 0 && handle != nullptr) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            ret = current_->handles_.count(handle) == 1 ? 0 : VME_V_ERR_INVALID_HANDLE;
        }
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            if (fn == nullptr) {
                current_->hooks_.erase({handle, kind});
            } else {
                current_->hooks_[{handle, kind}] = {user, fn};
            }
        }
        return ret;
    }
    // The handle is taken as it comes, null included, and is not looked up. FireMessage finds the
    // callback only with the same handle and type.
    static uint32_t SetMsgCallback(uint64_t user, int32_t type, void *handle, VME_V_MSG_CALLBACK fn)
    {
        const uint32_t ret =
            Enter("VME_V_Engine_SetMsgCallback(" + std::to_string(type) + ")", "VME_V_Engine_SetMsgCallback");
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            if (fn == nullptr) {
                current_->messages_.erase({handle, type});
            } else {
                current_->messages_[{handle, type}] = {user, fn};
            }
        }
        return ret;
    }
    static uint32_t GetCameraCount(uint32_t *count)
    {
        const uint32_t ret = Enter("VME_V_Engine_GetCameraCount", "VME_V_Engine_GetCameraCount");
        if (ret != 0) {
            return ret;
        }
        if (count == nullptr) {
            return VME_V_ERR_INVALID_PARAM;
        }
        std::lock_guard<std::mutex> lock(current_->mutex_);
        *count = static_cast<uint32_t>(current_->cameras_.size());
        return 0;
    }
    static uint32_t EnumCamera(uint32_t index, VME_V_CAMERA_INFO *camera)
    {
        const uint32_t ret = Enter("VME_V_Engine_EnumCamera(" + std::to_string(index) + ")", "VME_V_Engine_EnumCamera");
        if (ret != 0) {
            return ret;
        }
        std::lock_guard<std::mutex> lock(current_->mutex_);
        // index is unsigned, so one comparison covers the range: with two cameras, 0 and 1 are
        // answered and 2 is refused. An empty list refuses every index.
        if (camera == nullptr || index >= current_->cameras_.size()) {
            return VME_V_ERR_INVALID_PARAM;
        }
        *camera = VME_V_CAMERA_INFO{};
        const Camera &c = current_->cameras_[index];
        // The record was zeroed just above and the copy stops one byte short of the field, so a
        // name that is too long is cut but still ends in a zero.
        std::strncpy(camera->szCameraName, c.name.c_str(), sizeof(camera->szCameraName) - 1);
        std::strncpy(camera->szCameraID, c.id.c_str(), sizeof(camera->szCameraID) - 1);
        return 0;
    }
    static uint32_t GetCodecCount(uint32_t *count)
    {
        const uint32_t ret = Enter("VME_V_Engine_GetCodecCount", "VME_V_Engine_GetCodecCount");
        if (ret != 0) {
            return ret;
        }
        if (count == nullptr) {
            return VME_V_ERR_INVALID_PARAM;
        }
        std::lock_guard<std::mutex> lock(current_->mutex_);
        *count = static_cast<uint32_t>(current_->codecs_.size());
        return 0;
    }
    static uint32_t EnumCodec(uint32_t index, VME_V_CODEC_INFO *codec)
    {
        const uint32_t ret = Enter("VME_V_Engine_EnumCodec(" + std::to_string(index) + ")", "VME_V_Engine_EnumCodec");
        if (ret != 0) {
            return ret;
        }
        std::lock_guard<std::mutex> lock(current_->mutex_);
        // Same rule as for cameras: the valid indexes run from 0 to one less than the count
        // GetCodecCount gives.
        if (codec == nullptr || index >= current_->codecs_.size()) {
            return VME_V_ERR_INVALID_PARAM;
        }
        *codec = current_->codecs_[index];
        return 0;
    }


    template <typename T>
    static void Keep(const std::string &function, const T *record)
    {
        // A null record is skipped, not stored as an empty one, so a function can have fewer
        // records than logged calls.
        if (record == nullptr) {
            return;
        }
        std::lock_guard<std::mutex> lock(current_->mutex_);
        const auto *bytes = reinterpret_cast<const uint8_t *>(record);
        // T is deduced from the pointer, so the stored length is the size of the record type the
        // entry was given. Nothing behind pointers inside the record is copied.
        current_->records_[function].emplace_back(bytes, bytes + sizeof(T));
    }
    // A call on a channel: logged, its record kept, then the scripted code,
    // the handle check and the null-record check.
    template <typename T>
    static uint32_t OnChannel(const std::string &text, const std::string &function, void *handle, Kind kind,
                              const T *record)
    {
        // Kept before Enter, so the record can be read while the caller is held there, and also
        // when the call ends in an error.
        Keep(function, record);
        uint32_t ret = Enter(text, function);
        if (ret == 0) {
            ret = CheckHandle(handle, kind);
        }
        // Last in the order of answers: a scripted code, then not initialised, then a bad handle,
        // then the missing record. A null record on a deleted handle therefore reports the handle.
        if (ret == 0 && record == nullptr) {
            ret = VME_V_ERR_INVALID_PARAM;
        }
        return ret;
    }
    // For entries that take no record, or whose record may be null or is not looked at; nothing is
    // kept for Records.
    static uint32_t OnChannel(const std::string &text, const std::string &function, void *handle, Kind kind)
    {
        uint32_t ret = Enter(text, function);
        return ret == 0 ? CheckHandle(handle, kind) : ret;
    }
    // Builds the text that Calls, Count, Script and Hold work with: 500 for
    // "VME_V_Decoder_SetArqParams" gives "VME_V_Decoder_SetArqParams(500)". The value is unsigned,
    // so a caller's -1 cast to it shows as 18446744073709551615.
    static std::string Arg(const char *function, uint64_t value)
    {
        return std::string(function) + "(" + std::to_string(value) + ")";
    }

    static void InstallLifeAndCoders(MediaVmeVideoOps &ops)
    {
        // Leaves the fake in the same state as the full exit; a test tells the two apart by the
        // call text.
        ops.VME_V_Engine_Exit_Light = [] {
            const uint32_t ret = Enter("VME_V_Engine_Exit_Light", "VME_V_Engine_Exit_Light");
            if (ret == 0) {
                current_->SetInited(false);
            }
            return ret;
        };
        ops.VME_V_Engine_GetVersion = [](char *buffer, uint32_t length) {
            const uint32_t ret = Enter(Arg("VME_V_Engine_GetVersion", length), "VME_V_Engine_GetVersion", false);
            // A buffer under 100 bytes is refused. The 17 characters therefore always fit, and the
            // zero padding of strncpy ends the string. Asking for the version works before
            // initialisation.
            if (ret == 0 && (buffer == nullptr || length < 100)) {
                return VME_V_ERR_INVALID_PARAM;
            }
            if (ret == 0) {
                std::strncpy(buffer, "fake video engine", length - 1);
            }
            return ret;
        };
        // Accepted while the engine is down, as the false shows; the enable entry below needs it
        // running.
        ops.VME_V_Engine_SetNetAdaptMode = [](int32_t mode) {
            return Enter(Arg("VME_V_Engine_SetNetAdaptMode", static_cast<uint64_t>(mode)),
                         "VME_V_Engine_SetNetAdaptMode", false);
        };
        ops.VME_V_Engine_SetOptimalFlowEnable = [](uint32_t flag) {
            return Enter(Arg("VME_V_Engine_SetOptimalFlowEnable", flag), "VME_V_Engine_SetOptimalFlowEnable");
        };
        ops.VME_V_Engine_GetAlgoAbility = [](VME_V_ALGO_ABILITY *ability) {
            // The mask asked for goes into the text, so one query can be scripted or counted apart
            // from another; a null record shows as 0. Both answers are filled in below whatever
            // the mask was.
            const uint32_t ret = Enter(Arg("VME_V_Engine_GetAlgoAbility", ability != nullptr ? ability->uiAlgoMask : 0),
                                       "VME_V_Engine_GetAlgoAbility");
            if (ret != 0) {
                return ret;
            }
            if (ability == nullptr) {
                return VME_V_ERR_INVALID_PARAM;
            }
            std::lock_guard<std::mutex> lock(current_->mutex_);
            ability->uiSuperResolutionAbilityMask = current_->superResolution_;
            ability->uiBackgroundProcessAbilityMask = current_->background_;
            return 0U;
        };
        ops.VME_V_Engine_RegisterCodecEngine = [](void *engine) {
            const uint32_t ret = Enter("VME_V_Engine_RegisterCodecEngine", "VME_V_Engine_RegisterCodecEngine");
            // The pointer is tested against null and not kept, so nothing is ever called through
            // it.
            return ret == 0 && engine == nullptr ? VME_V_ERR_INVALID_PARAM : ret;
        };
        ops.VME_V_Engine_UnRegisterCodecEngine = [] {
            return Enter("VME_V_Engine_UnRegisterCodecEngine", "VME_V_Engine_UnRegisterCodecEngine");
        };

        ops.VME_V_Encoder_Start = [](VME_V_ENC_HANDLE h) {
            return OnChannel("VME_V_Encoder_Start", "VME_V_Encoder_Start", h, Kind::kEncoder);
        };
        ops.VME_V_Encoder_Stop = [](VME_V_ENC_HANDLE h) {
            return OnChannel("VME_V_Encoder_Stop", "VME_V_Encoder_Stop", h, Kind::kEncoder);
        };
        ops.VME_V_Encoder_Connect = [](VME_V_ENC_HANDLE h, VME_V_DEC_HANDLE d) {
            uint32_t ret = OnChannel("VME_V_Encoder_Connect", "VME_V_Encoder_Connect", h, Kind::kEncoder);
            // The encoder is checked before the decoder. The pairing itself is not stored, so a
            // test sees it only in the log.
            return ret == 0 ? CheckHandle(d, Kind::kDecoder) : ret;
        };
        ops.VME_V_Encoder_Disconnect = [](VME_V_ENC_HANDLE h) {
            return OnChannel("VME_V_Encoder_Disconnect", "VME_V_Encoder_Disconnect", h, Kind::kEncoder);
        };
        ops.VME_V_Encoder_SetParams = [](VME_V_ENC_HANDLE h, VME_V_ENC_PARAMS *p) {
            return OnChannel("VME_V_Encoder_SetParams", "VME_V_Encoder_SetParams", h, Kind::kEncoder, p);
        };
        ops.VME_V_Encoder_SetQulityModeParams = [](VME_V_ENC_HANDLE h, uint32_t enable, const VME_V_QM_PARAMS *p) {
            // The switch goes into the call text and the parameters into Records, so a test checks
            // the two in different places. A null p is refused even when enable is 0.
            return OnChannel(Arg("VME_V_Encoder_SetQulityModeParams", enable), "VME_V_Encoder_SetQulityModeParams", h,
                             Kind::kEncoder, p);
        };
        ops.VME_V_Encoder_SetH264Params = [](VME_V_ENC_HANDLE h, VME_V_H264_PARAMS *p) {
            return OnChannel("VME_V_Encoder_SetH264Params", "VME_V_Encoder_SetH264Params", h, Kind::kEncoder, p);
        };
        ops.VME_V_Encoder_GetH264Params = [](VME_V_ENC_HANDLE h, VME_V_H264_PARAMS *p) {
            const uint32_t ret = OnChannel("VME_V_Encoder_GetH264Params", "VME_V_Encoder_GetH264Params", h,
                                           Kind::kEncoder);
            // A null p is no error here: the call answers 0 and writes nothing.
            if (ret == 0 && p != nullptr) {
                std::lock_guard<std::mutex> lock(current_->mutex_);
                *p = current_->h264Current_;
            }
            return ret;
        };
        ops.VME_V_Encoder_SetH265Params = [](VME_V_ENC_HANDLE h, VME_V_H265_PARAMS *p) {
            return OnChannel("VME_V_Encoder_SetH265Params", "VME_V_Encoder_SetH265Params", h, Kind::kEncoder, p);
        };
        ops.VME_V_Encoder_SetArsParams = [](VME_V_ENC_HANDLE h, uint32_t enable, VME_V_ARS_PARAMS *p) {
            return OnChannel(Arg("VME_V_Encoder_SetArsParams", enable), "VME_V_Encoder_SetArsParams", h,
                             Kind::kEncoder, p);
        };
        ops.VME_V_Encoder_SetFecParams = [](VME_V_ENC_HANDLE h, VME_V_FEC_PARAMS *p) {
            return OnChannel("VME_V_Encoder_SetFecParams", "VME_V_Encoder_SetFecParams", h, Kind::kEncoder, p);
        };
        ops.VME_V_Encoder_SetChrParams = [](VME_V_ENC_HANDLE h, const VME_V_ENC_CHR_PARAMS *p) {
            return OnChannel("VME_V_Encoder_SetChrParams", "VME_V_Encoder_SetChrParams", h, Kind::kEncoder, p);
        };
        ops.VME_V_Encoder_SetPreProcessParams = [](VME_V_ENC_HANDLE h, const VME_V_PREPROCESS_PARAMS *p) {
            return OnChannel("VME_V_Encoder_SetPreProcessParams", "VME_V_Encoder_SetPreProcessParams", h,
                             Kind::kEncoder, p);
        };
        ops.VME_V_Encoder_SetRtcpParams = [](VME_V_ENC_HANDLE h, VME_V_RTCP_PARAMS *p) {
            return OnChannel("VME_V_Encoder_SetRtcpParams", "VME_V_Encoder_SetRtcpParams", h, Kind::kEncoder, p);
        };
        ops.VME_V_Encoder_SetArqParams = [](VME_V_ENC_HANDLE h, uint32_t ms) {
            return OnChannel(Arg("VME_V_Encoder_SetArqParams", ms), "VME_V_Encoder_SetArqParams", h, Kind::kEncoder);
        };
        ops.VME_V_Encoder_SetHighExtAttribute = [](VME_V_ENC_HANDLE h, uint32_t type, const void *value) {
            // The value as the attribute's record: u8 id, u16 sequence, u32
            // switch or the stream-id record.
            uint64_t shown = 0;
            if (value != nullptr) {
                // Each attribute is read at its own width, because reading a u8 or u16 variable as
                // a u32 would run past its end. Types not listed here show 0, whatever they point
                // to.
                if (type == VME_V_ENCODER_RTPHEADEXT_HARQ_ID) {
                    shown = *static_cast<const uint8_t *>(value);
                } else if (type == VME_V_ENCODER_RTP_SEQ_EXT) {
                    shown = *static_cast<const uint16_t *>(value);
                } else if (type == VME_V_ENCODER_ENABLE_RTCP) {
                    shown = *static_cast<const uint32_t *>(value);
                } else if (type == VME_V_ENCODER_RTPHEADEXT_STREAM_ID) {
                    const auto *ext = static_cast<const VME_V_STREAM_ID_EXT_PARAMS *>(value);
                    // Packs two numbers into one: extension 5 with stream 42 shows as 5000042. The
                    // parts can be told apart while the stream id is below 1000000. The ULL keeps
                    // the product in 64 bits.
                    shown = ext->ucExtId * 1000000ULL + ext->ulStreamId;
                }
            }
            const uint32_t ret = OnChannel("VME_V_Encoder_SetHighExtAttribute(" + std::to_string(type) + "," +
                                               std::to_string(shown) + ")",
                                           "VME_V_Encoder_SetHighExtAttribute", h, Kind::kEncoder);
            return ret == 0 && value == nullptr ? VME_V_ERR_INVALID_PARAM : ret;
        };
        ops.VME_V_Encoder_SetLocalSSRC = [](VME_V_ENC_HANDLE h, const VME_V_LOCAL_SSRC_PARAMS *p) {
            return OnChannel("VME_V_Encoder_SetLocalSSRC", "VME_V_Encoder_SetLocalSSRC", h, Kind::kEncoder, p);
        };
        ops.VME_V_Encoder_SetFirResponseInterval = [](VME_V_ENC_HANDLE h, uint32_t ms) {
            return OnChannel(Arg("VME_V_Encoder_SetFirResponseInterval", ms), "VME_V_Encoder_SetFirResponseInterval",
                             h, Kind::kEncoder);
        };
        ops.VME_V_Encoder_SetAssignedTMMBR = [](VME_V_ENC_HANDLE h, uint32_t kbps) {
            return OnChannel(Arg("VME_V_Encoder_SetAssignedTMMBR", kbps), "VME_V_Encoder_SetAssignedTMMBR", h,
                             Kind::kEncoder);
        };
        ops.VME_V_Encoder_SetFlowCtrlBitrate = [](VME_V_ENC_HANDLE h, uint32_t kbps) {
            return OnChannel(Arg("VME_V_Encoder_SetFlowCtrlBitrate", kbps), "VME_V_Encoder_SetFlowCtrlBitrate", h,
                             Kind::kEncoder);
        };
        ops.VME_V_Encoder_UpdateRtpStreamTypePadding = [](VME_V_ENC_HANDLE h, int32_t padding) {
            return OnChannel(Arg("VME_V_Encoder_UpdateRtpStreamTypePadding", static_cast<uint64_t>(padding)),
                             "VME_V_Encoder_UpdateRtpStreamTypePadding", h, Kind::kEncoder);
        };
        ops.VME_V_Encoder_GetChrStatistics = [](VME_V_ENC_HANDLE h, VME_V_ENC_CHR_STATISTICS *) {
            return OnChannel("VME_V_Encoder_GetChrStatistics", "VME_V_Encoder_GetChrStatistics", h, Kind::kEncoder);
        };
        // The type goes into the text so that different queries can be counted apart; the
        // statistics record is not written.
        ops.VME_V_Encoder_GetStatistics = [](VME_V_ENC_HANDLE h, uint32_t type, VME_V_ENC_STATISTICS *) {
            return OnChannel(Arg("VME_V_Encoder_GetStatistics", type), "VME_V_Encoder_GetStatistics", h,
                             Kind::kEncoder);
        };

        ops.VME_V_Decoder_Start = [](VME_V_DEC_HANDLE h) {
            return OnChannel("VME_V_Decoder_Start", "VME_V_Decoder_Start", h, Kind::kDecoder);
        };
        ops.VME_V_Decoder_Stop = [](VME_V_DEC_HANDLE h) {
            return OnChannel("VME_V_Decoder_Stop", "VME_V_Decoder_Stop", h, Kind::kDecoder);
        };
        ops.VME_V_Decoder_SetParams = [](VME_V_DEC_HANDLE h, const VME_V_DEC_PARAMS *p) {
            return OnChannel("VME_V_Decoder_SetParams", "VME_V_Decoder_SetParams", h, Kind::kDecoder, p);
        };
        ops.VME_V_Decoder_SetJBParam = [](VME_V_DEC_HANDLE h, const VME_V_JB_PARAMS *p) {
            return OnChannel("VME_V_Decoder_SetJBParam", "VME_V_Decoder_SetJBParam", h, Kind::kDecoder, p);
        };
        ops.VME_V_Decoder_SetChrParams = [](VME_V_DEC_HANDLE h, const VME_V_CHR_PARAMS *p) {
            return OnChannel("VME_V_Decoder_SetChrParams", "VME_V_Decoder_SetChrParams", h, Kind::kDecoder, p);
        };
        ops.VME_V_Decoder_SetFirParams = [](VME_V_DEC_HANDLE h, uint32_t method) {
            return OnChannel(Arg("VME_V_Decoder_SetFirParams", method), "VME_V_Decoder_SetFirParams", h,
                             Kind::kDecoder);
        };
        ops.VME_V_Decoder_SetArqParams = [](VME_V_DEC_HANDLE h, uint32_t ms) {
            return OnChannel(Arg("VME_V_Decoder_SetArqParams", ms), "VME_V_Decoder_SetArqParams", h, Kind::kDecoder);
        };
        ops.VME_V_Decoder_SetHighExtAttribute = [](VME_V_DEC_HANDLE h, uint32_t type, const void *value) {
            // Reads one byte, whatever the type, so a wider value shows its first byte in memory
            // and not the whole number. Null shows as 0 and is refused after the handle check.
            const uint64_t shown = value != nullptr ? *static_cast<const uint8_t *>(value) : 0;
            const uint32_t ret = OnChannel("VME_V_Decoder_SetHighExtAttribute(" + std::to_string(type) + "," +
                                               std::to_string(shown) + ")",
                                           "VME_V_Decoder_SetHighExtAttribute", h, Kind::kDecoder);
            return ret == 0 && value == nullptr ? VME_V_ERR_INVALID_PARAM : ret;
        };
        ops.VME_V_Decoder_SetStreamID = [](VME_V_DEC_HANDLE h, uint64_t id) {
            return OnChannel(Arg("VME_V_Decoder_SetStreamID", id), "VME_V_Decoder_SetStreamID", h, Kind::kDecoder);
        };
        ops.VME_V_Decoder_SetAssignedTMMBR = [](VME_V_DEC_HANDLE h, uint32_t kbps) {
            return OnChannel(Arg("VME_V_Decoder_SetAssignedTMMBR", kbps), "VME_V_Decoder_SetAssignedTMMBR", h,
                             Kind::kDecoder);
        };
        ops.VME_V_Decoder_InputPacket = [](VME_V_DEC_HANDLE h, const void *, int32_t length, uint32_t rtcp) {
            // The packet bytes are ignored, null included; just the length and the flag are
            // logged. A packet of 1200 bytes with flag 0 gives
            // "VME_V_Decoder_InputPacket(1200,0)".
            return OnChannel("VME_V_Decoder_InputPacket(" + std::to_string(length) + "," + std::to_string(rtcp) + ")",
                             "VME_V_Decoder_InputPacket", h, Kind::kDecoder);
        };
        // Through the plain input in force (a test may replace it), with the
        // packet as the engine would queue it.
        ops.VME_V_Decoder_InputPacketRewritten = [](VME_V_DEC_HANDLE h, const void *data, int32_t length,
                                                    uint32_t rtcp, VME_V_PACKET_REWRITE rewrite, void *context) {
            // The log shows the plain input with the length after the rewrite: 100 bytes grown to
            // 112 appear as "(112,0)". A packet the rewrite drops is not logged at all. This entry
            // does not pass through Enter, so scripts and holds have to name the plain input.
            return dodada_test::FakeInputRewritten(MediaVmeV()->VME_V_Decoder_InputPacket, h, data, length, rtcp,
                                                   rewrite, context);
        };
        ops.VME_V_Decoder_GetChrStatistics = [](VME_V_DEC_HANDLE h, VME_V_DEC_CHR_STATISTICS *) {
            return OnChannel("VME_V_Decoder_GetChrStatistics", "VME_V_Decoder_GetChrStatistics", h, Kind::kDecoder);
        };
        ops.VME_V_Decoder_GetRecvStatistics = [](VME_V_DEC_HANDLE h, uint32_t type, VME_V_DEC_RECV_STATISTICS *) {
            return OnChannel(Arg("VME_V_Decoder_GetRecvStatistics", type), "VME_V_Decoder_GetRecvStatistics", h,
                             Kind::kDecoder);
        };
        ops.VME_V_Decoder_GetSendStatistics = [](VME_V_DEC_HANDLE h, uint32_t type, VME_V_DEC_SEND_STATISTICS *) {
            return OnChannel(Arg("VME_V_Decoder_GetSendStatistics", type), "VME_V_Decoder_GetSendStatistics", h,
                             Kind::kDecoder);
        };
        ops.VME_V_Decoder_UpdateRemoteStreamStatus = [](VME_V_DEC_HANDLE h, int32_t status) {
            // The signed status is widened for the text, so a negative one shows as a very large
            // number; a test that compares texts must expect that form.
            return OnChannel(Arg("VME_V_Decoder_UpdateRemoteStreamStatus", static_cast<uint64_t>(status)),
                             "VME_V_Decoder_UpdateRemoteStreamStatus", h, Kind::kDecoder);
        };
    }

    // Connections' streams, capture links, bandwidth estimation and
    // renders.
    static void InstallStreamParts(MediaVmeVideoOps &ops)
    {
        ops.VME_V_Connection_AddStream = [](uint32_t id, uint32_t type, VME_V_ENC_HANDLE enc, VME_V_DEC_HANDLE dec) {
            uint32_t ret = Enter("VME_V_Connection_AddStream(" + std::to_string(id) + "," + std::to_string(type) + ")",
                                 "VME_V_Connection_AddStream");
            if (ret == 0) {
                ret = CheckHandle(enc, Kind::kEncoder);
            }
            if (ret == 0) {
                ret = CheckHandle(dec, Kind::kDecoder);
            }
            if (ret == 0) {
                std::lock_guard<std::mutex> lock(current_->mutex_);
                // Both coders must be live, while the connection id is taken as given. The set
                // ignores duplicates, so adding the same four values again answers 0 and changes
                // nothing.
                current_->connectionStreams_.insert({id, type, enc, dec});
            }
            return ret;
        };
        ops.VME_V_Connection_RemoveStream = [](uint32_t id, uint32_t type, VME_V_ENC_HANDLE enc,
                                               VME_V_DEC_HANDLE dec) {
            const uint32_t ret = Enter("VME_V_Connection_RemoveStream(" + std::to_string(id) + "," +
                                           std::to_string(type) + ")",
                                       "VME_V_Connection_RemoveStream");
            if (ret != 0) {
                return ret;
            }
            std::lock_guard<std::mutex> lock(current_->mutex_);
            // All four values must match what was added. The handles are not checked for life, so
            // a stream can still be removed after its encoder or decoder has been deleted.
            return current_->connectionStreams_.erase({id, type, enc, dec}) == 1 ? 0U : VME_V_ERR_INVALID_HANDLE;
        };
        ops.VME_V_Capture_Connect = [](VME_V_CAP_HANDLE cap, VME_V_ENC_HANDLE enc) {
            uint32_t ret = Enter("VME_V_Capture_Connect", "VME_V_Capture_Connect");
            if (ret == 0) {
                ret = CheckHandle(cap, Kind::kCapture);
            }
            if (ret == 0) {
                ret = CheckHandle(enc, Kind::kEncoder);
            }
            if (ret == 0) {
                std::lock_guard<std::mutex> lock(current_->mutex_);
                // The pair is the key, so one capture can feed several encoders, each with a link
                // of its own.
                current_->captureLinks_.insert({cap, enc});
            }
            return ret;
        };
        ops.VME_V_Capture_Disconnect = [](VME_V_CAP_HANDLE cap, VME_V_ENC_HANDLE enc) {
            const uint32_t ret = Enter("VME_V_Capture_Disconnect", "VME_V_Capture_Disconnect");
            if (ret != 0) {
                return ret;
            }
            std::lock_guard<std::mutex> lock(current_->mutex_);
            // Works on the link alone: a pair that was not connected gets the invalid-handle code,
            // and so does a second disconnect.
            return current_->captureLinks_.erase({cap, enc}) == 1 ? 0U : VME_V_ERR_INVALID_HANDLE;
        };
        ops.VME_V_Engine_SetBWEParam = [](const VME_V_BWE_PARAMS *p) {
            // Kept before Enter as in OnChannel, so the record can be read during a hold and after
            // a scripted failure.
            Keep("VME_V_Engine_SetBWEParam", p);
            const uint32_t ret = Enter("VME_V_Engine_SetBWEParam", "VME_V_Engine_SetBWEParam");
            return ret == 0 && p == nullptr ? VME_V_ERR_INVALID_PARAM : ret;
        };
    }

    // The table holds plain functions without a context argument, so this pointer is their way to
    // the object.
    static inline FakeVideoEngine *current_ = nullptr;
    // mutable because the const getters lock it as well.
    mutable std::mutex mutex_;
    bool inited_ = true;
    std::vector<std::string> calls_;
    std::map<std::string, uint32_t> scripted_;
    std::map<void *, Kind> handles_;
    uint32_t nextHandle_ = 0;
    uint32_t nextConnection_ = 0;
    std::set<std::pair<uint32_t, uint32_t>> connections_;
    std::vector<Camera> cameras_;
    std::vector<VME_V_CODEC_INFO> codecs_;
    // (handle, type) to (user value, function); the hooks below have the same shape with the kind
    // as second key.
    std::map<std::pair<void *, int32_t>, std::pair<uint64_t, VME_V_MSG_CALLBACK>> messages_;
    std::map<std::pair<void *, int32_t>, std::pair<uint64_t, VME_V_HOOK_CALLBACK>> hooks_;
    std::map<void *, std::pair<uint64_t, VME_V_PKT_CALLBACK>> packets_;
    std::set<std::tuple<uint32_t, uint32_t, void *, void *>> connectionStreams_;
    std::set<std::pair<void *, void *>> captureLinks_;
    // By function name, without arguments, and appended in call order; nothing here removes
    // entries.
    std::map<std::string, std::vector<std::vector<uint8_t>>> records_;
    // Shared by Hold, Held and WaitInputFrames, each with its own condition, so it is woken with
    // notify_all.
    std::condition_variable cv_;
    std::string held_;
    uint32_t inside_ = 0;
    uint8_t superResolution_ = 0;
    uint8_t background_ = 0;
    VME_V_H264_PARAMS h264Current_{};
    std::map<std::string, std::vector<VME_V_CAPABILITY>> capabilities_;
    std::vector<std::string> createdCaptures_;
    // The last accepted parameters per capture; a missing entry is what makes
    // VME_V_Capture_GetParams answer the call-order code.
    std::map<void *, VME_V_CAPTURE_PARAMS> captureParams_;
    size_t inputFrames_ = 0;
    InputFrame lastInput_;
    // Live renders: handle -> (view, stream).
    std::map<void *, std::pair<void *, void *>> renders_;
};

}  // namespace media_test

#include "media_fake_video_capture_render.h"

#endif
