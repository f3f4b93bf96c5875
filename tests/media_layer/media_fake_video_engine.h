// Test helper: a recording fake video engine installed as the media
// layer's VME_V_* table. It keeps a table of live handles (channels,
// captures, renders) and connections with the engine's error rules
// (0xF0000001 a missing pointer or bad value, 0xF0000002 an unknown or
// deleted handle, 0xF0000003 not initialised), logs every call as text,
// answers scripted results per function, offers camera and codec lists, and
// fires registered messages, data hooks and packet callbacks from a thread
// of its own, as the engine does.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_VIDEO_ENGINE_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_VIDEO_ENGINE_H

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media_layer/media_vme_video_ops.h"

namespace media_test {

class FakeVideoEngine {
public:
    struct Camera {
        std::string name;
        std::string id;
    };

    FakeVideoEngine()
    {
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
        MediaVmeVSetOps(&ops);
    }
    ~FakeVideoEngine()
    {
        MediaVmeVSetOps(nullptr);
        current_ = nullptr;
    }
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
            scripted_[function] = code;
        }
    }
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
    size_t LiveHandles() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return handles_.size();
    }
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
        std::thread([&] { fn(user, type, data); }).join();
        return true;
    }
    bool FireHook(void *handle, int32_t kind, VME_V_HOOK_DATA *data)
    {
        VME_V_HOOK_CALLBACK fn = nullptr;
        uint64_t user = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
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
            auto it = packets_.find(encoder);
            if (it == packets_.end()) {
                return false;
            }
            fn = it->second.second;
            user = it->second.first;
        }
        int32_t answer = 0;
        std::thread([&] {
            answer = fn(user, kind, packet.data(), static_cast<int32_t>(packet.size()), 0);
        }).join();
        if (result != nullptr) {
            *result = answer;
        }
        return true;
    }

private:
    enum class Kind { kEncoder, kDecoder };

    // Logs the call and answers its scripted code, or the not-initialised
    // code while the engine is down; 0 otherwise.
    static uint32_t Enter(const std::string &text, const std::string &function, bool needsInit = true)
    {
        std::lock_guard<std::mutex> lock(current_->mutex_);
        current_->calls_.push_back(text);
        auto it = current_->scripted_.find(text);
        if (it == current_->scripted_.end()) {
            it = current_->scripted_.find(function);
        }
        if (it != current_->scripted_.end()) {
            return it->second;
        }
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
        return it != current_->handles_.end() && it->second == kind ? 0 : VME_V_ERR_INVALID_HANDLE;
    }
    static void *NewHandle(Kind kind)
    {
        std::lock_guard<std::mutex> lock(current_->mutex_);
        void *handle = reinterpret_cast<void *>(static_cast<uintptr_t>(0x1000 + 0x10 * ++current_->nextHandle_));
        current_->handles_[handle] = kind;
        return handle;
    }
    static void DropHandle(void *handle)
    {
        std::lock_guard<std::mutex> lock(current_->mutex_);
        current_->handles_.erase(handle);
        current_->packets_.erase(handle);
    }

    static uint32_t EngineInit(const VME_V_ENGINE_INIT_PARAMS *params)
    {
        uint32_t ret = Enter("VME_V_Engine_Init", "VME_V_Engine_Init", false);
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
        if (id == nullptr || type > VME_V_CONNECTION_RECV) {
            return VME_V_ERR_INVALID_PARAM;
        }
        std::lock_guard<std::mutex> lock(current_->mutex_);
        *id = ++current_->nextConnection_;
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
        if (handle == nullptr || dataType > 2) {
            return VME_V_ERR_INVALID_PARAM;
        }
        *handle = NewHandle(Kind::kEncoder);
        return 0;
    }
    static uint32_t EncoderDelete(VME_V_ENC_HANDLE handle)
    {
        uint32_t ret = Enter("VME_V_Encoder_Delete", "VME_V_Encoder_Delete");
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
        if (camera == nullptr || index >= current_->cameras_.size()) {
            return VME_V_ERR_INVALID_PARAM;
        }
        *camera = VME_V_CAMERA_INFO{};
        const Camera &c = current_->cameras_[index];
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
        if (codec == nullptr || index >= current_->codecs_.size()) {
            return VME_V_ERR_INVALID_PARAM;
        }
        *codec = current_->codecs_[index];
        return 0;
    }

    static inline FakeVideoEngine *current_ = nullptr;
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
    std::map<std::pair<void *, int32_t>, std::pair<uint64_t, VME_V_MSG_CALLBACK>> messages_;
    std::map<std::pair<void *, int32_t>, std::pair<uint64_t, VME_V_HOOK_CALLBACK>> hooks_;
    std::map<void *, std::pair<uint64_t, VME_V_PKT_CALLBACK>> packets_;
};

}  // namespace media_test

#endif
