/*
 * Wraps the channel layer's SRTP functions for outside callers: each public function hands its own
 * name, the channel function to run and an error text to a shared helper. The helper logs the
 * call, checks arguments, engine or library state and the channel, and only then runs that
 * function, so a refused call leaves the channel untouched. Starting a session may bring the
 * library up, while the stop and MKI paths need it running already. Separately, one process-wide
 * record keeps the payload callbacks, which are registered here and fetched through the getters,
 * with its lock held for every read and write.
 */
#include "audio_engine/srtp/vme_srtp_api.h"

#include <mutex>

#include "audio_engine/api/vme_api_frame.h"

namespace {

// One lock covers both pairs, because a callback is only meaningful with the user pointer
// registered beside it and the two must change together.
struct PayloadCallbacks {
    std::mutex lock;
    VME_PayloadEncryptCallback encrypt = nullptr;
    void *encryptUser = nullptr;
    VME_PayloadDecryptCallback decrypt = nullptr;
    void *decryptUser = nullptr;
};

// The function-local static is built on first use, and C++ makes that initialisation thread-safe,
// so no start-up order has to be kept.
PayloadCallbacks &Callbacks()
{
    static PayloadCallbacks callbacks;
    return callbacks;
}

// Checks only the pointer and the master key length: 0 and 30 pass, 16 is refused. The other
// fields go to the channel unchecked by this layer.
bool SettingValid(const VME_SRTP_SETTING_STRU *setting)
{
    return setting != nullptr && (setting->iCipherKeyLen == 0 || setting->iCipherKeyLen == 30);
}

// Bit 0 of the status is the loaded flag, so 3 counts as loaded and 2 does not. Status starts at
// 0, which reads as not loaded if the call leaves it alone.
bool LibraryLoaded()
{
    int32_t status = 0;
    VME_srtp_GetLibStatus(&status);
    return (status & 1) != 0;
}

// The channel check of the MKI functions, with their own messages.
bool MkiChannel(const char *func, int32_t id, VME_CHANNEL_STRU **channel)
{
    // Both failures are reported here, so a caller that gets false just returns -1 and must not
    // report again.
    if (VME_CheckChID(id) != 0) {
        (void)VmeApiFail(func, VME_ERR_INVALCHANNELID, ", INVALID CHANNEL");
        return false;
    }
    const uint32_t ret = VME_EngineRun_GetChannel(channel, id);
    if (ret != 0) {
        (void)VmeApiFail(func, ret, ", ChannelHandle INVALID CHANNEL");
        return false;
    }
    return true;
}

using EnableFn = uint32_t (*)(VME_CHANNEL_STRU *, const void *, uint32_t);

// The argument is checked before the engine state, so a bad setting gives VME_ERR_INVALPARAM even
// when the engine is not initialised.
int32_t Enable(const char *func, int32_t id, const VME_SRTP_SETTING_STRU *setting, EnableFn enable,
               const char *startError)
{
    VME_API_LOG(VME_LOG_KEY_API, "--> %s(iChannel = %d)", func, id);
    if (!SettingValid(setting)) {
        return VmeApiFail(func, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (!VmeApiRequireState(func, false)) {
        return -1;
    }
    VME_CHANNEL_STRU *channel = nullptr;
    if (!VmeApiChannel(func, id, &channel)) {
        return -1;
    }
    // The first session starts the library.
    const uint32_t ret = enable(channel, setting, sizeof(*setting));
    // This code has to be caught before the general check below, which would otherwise pass it on
    // unchanged instead of as VME_ERR_SRTPNOTLOADED.
    if (ret == VME_ERR_RUN_FAILED) {
        return VmeApiFail(func, VME_ERR_SRTPNOTLOADED, "---SRTP dll not loaded");
    }
    if (ret != 0) {
        return VmeApiFail(func, ret, startError);
    }
    return VmeApiDone(func, VME_LOG_KEY_API);
}

using StopFn = void (*)(VME_CHANNEL_STRU *);

// With checkState false an uninitialised engine is not reported as such; the first error the
// caller can get is then the one for the library.
int32_t Disable(const char *func, int32_t id, StopFn stop, bool checkState)
{
    VME_API_LOG(VME_LOG_KEY_API, "--> %s(iChannel = %d)", func, id);
    if (checkState && !VmeApiRequireState(func, false)) {
        return -1;
    }
    if (!LibraryLoaded()) {
        return VmeApiFail(func, VME_ERR_SRTPNOTLOADED, "---SRTP dll not loaded");
    }
    VME_CHANNEL_STRU *channel = nullptr;
    if (!VmeApiChannel(func, id, &channel)) {
        return -1;
    }
    // The stop functions return nothing, so from here on the call ends in VmeApiDone whatever they
    // found on the channel.
    stop(channel);
    return VmeApiDone(func, VME_LOG_KEY_API);
}

using StartMkiFn = uint32_t (*)(VME_CHANNEL_STRU *, const void *);

int32_t EnableMki(const char *func, int32_t id, const VME_SRTP_MKI_STRU *mki, StartMkiFn start,
                  const char *startError)
{
    VME_API_LOG(VME_LOG_KEY_API, "--> %s(iChannel = %d)", func, id);
    // A length of 0 is accepted, as is 16; 17 is refused because aucMki holds kVmeSrtpMkiMax
    // bytes.
    if (mki == nullptr || mki->uiMkiLength > kVmeSrtpMkiMax) {
        return VmeApiFail(func, VME_ERR_INVALPARAM, ", INVALID PARAM");
    }
    // Nothing on this path starts the library before the check, so it must already be running from
    // an earlier call.
    if (!LibraryLoaded()) {
        return VmeApiFail(func, VME_ERR_SRTPNOTLOADED, ", SRTP dll not loaded");
    }
    VME_CHANNEL_STRU *channel = nullptr;
    if (!MkiChannel(func, id, &channel)) {
        return -1;
    }
    const uint32_t ret = start(channel, mki);
    if (ret != 0) {
        return VmeApiFail(func, ret, startError);
    }
    return VmeApiDone(func, VME_LOG_KEY_API);
}

int32_t DisableMki(const char *func, int32_t id, StopFn stop)
{
    VME_API_LOG(VME_LOG_KEY_API, "--> %s(iChannel = %d)", func, id);
    if (!LibraryLoaded()) {
        return VmeApiFail(func, VME_ERR_SRTPNOTLOADED, ", SRTP dll not loaded");
    }
    VME_CHANNEL_STRU *channel = nullptr;
    if (!MkiChannel(func, id, &channel)) {
        return -1;
    }
    stop(channel);
    return VmeApiDone(func, VME_LOG_KEY_API);
}

// Stores (or, with a null callback, clears) one callback and its user
// pointer; needs the initialised engine.
template <typename Callback>
int32_t Register(const char *func, void *user, Callback callback, Callback &slot, void *&userSlot)
{
    // A refused call leaves the slots as they were. The message differs between registering and
    // clearing.
    if (!VmeApiRequireState(func, false, callback != nullptr ? ", VME UnInitialize" : "---VME UnInitialize")) {
        return -1;
    }
    // The caller only binds references to the slots; they are written under this lock.
    PayloadCallbacks &c = Callbacks();
    std::lock_guard<std::mutex> guard(c.lock);
    slot = callback;
    userSlot = user;
    return 0;
}

}  // namespace

int32_t VME_EnableSRTPSend(int32_t channel, const VME_SRTP_SETTING_STRU *setting)
{
    // __func__ is taken here rather than in the helper so that logs and errors name the public
    // function.
    return Enable(__func__, channel, setting, VME_Channel_EnableSRTPSend, "---VME_Channel_StartSRTPSend err");
}

int32_t VME_EnableSRTPReceive(int32_t channel, const VME_SRTP_SETTING_STRU *setting)
{
    return Enable(__func__, channel, setting, VME_Channel_EnableSRTPRecv, "---VME_Channel_StartSRTPRecv err");
}

int32_t VME_DisableSRTPSend(int32_t channel)
{
    return Disable(__func__, channel, VME_Channel_StopSRTPSend, false);
}

int32_t VME_DisableSRTPReceive(int32_t channel)
{
    return Disable(__func__, channel, VME_Channel_StopSRTPRecv, true);
}

int32_t VME_SetReportsByTransport(int32_t channel, int32_t enable)
{
    VME_API_LOG(VME_LOG_KEY_API, "--> %s(iChannel = %d, enable = %d)", __func__, channel, enable);
    // Has to come before the cast below, which would turn -1 into 4294967295.
    if (enable != 0 && enable != 1) {
        return VmeApiFail(__func__, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (!VmeApiRequireState(__func__, false)) {
        return -1;
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(__func__, channel, &record)) {
        return -1;
    }
    const uint32_t ret = VME_Channel_SetReportsByTransport(record, static_cast<uint32_t>(enable));
    if (ret != 0) {
        return VmeApiFail(__func__, ret, "---VME_Channel_SetReportsByTransport err");
    }
    return VmeApiDone(__func__, VME_LOG_KEY_API);
}

int32_t VME_EnableSRTPSendMKI(int32_t channel, const VME_SRTP_MKI_STRU *mki)
{
    return EnableMki(__func__, channel, mki, VME_Channel_StartSRTPSendMKI, ", VME_Channel_StartSRTPSendMKI err");
}

int32_t VME_EnableSRTPRecvMKI(int32_t channel, const VME_SRTP_MKI_STRU *mki)
{
    return EnableMki(__func__, channel, mki, VME_Channel_StartSRTPRecvMKI, ", VME_Channel_StartSRTPRecvMKI err");
}

int32_t VME_DisableSRTPSendMKI(int32_t channel)
{
    return DisableMki(__func__, channel, VME_Channel_StopSRTPSendMKI);
}

int32_t VME_DisableSRTPRecvMKI(int32_t channel)
{
    return DisableMki(__func__, channel, VME_Channel_StopSRTPRecvMKI);
}

int32_t VME_RegDateEncrypt(void *user, VME_PayloadEncryptCallback callback)
{
    return Register(__func__, user, callback, Callbacks().encrypt, Callbacks().encryptUser);
}

int32_t VME_RegDateDecrypt(void *user, VME_PayloadDecryptCallback callback)
{
    return Register(__func__, user, callback, Callbacks().decrypt, Callbacks().decryptUser);
}

int32_t VME_UnRegDateEncrypt()
{
    // The null needs its callback type: with a bare nullptr the template could not deduce one
    // Callback for both the argument and the slot.
    return Register(__func__, nullptr, VME_PayloadEncryptCallback{nullptr}, Callbacks().encrypt,
                    Callbacks().encryptUser);
}

int32_t VME_UnRegDateDecrypt()
{
    return Register(__func__, nullptr, VME_PayloadDecryptCallback{nullptr}, Callbacks().decrypt,
                    Callbacks().decryptUser);
}

// Callback and user pointer are copied under one lock, so they belong to the same registration.
// The lock is released on return, before the caller can run the callback. Pass null for user if
// only the callback matters.
VME_PayloadEncryptCallback VME_Srtp_EncryptCallback(void **user)
{
    PayloadCallbacks &c = Callbacks();
    std::lock_guard<std::mutex> guard(c.lock);
    if (user != nullptr) {
        *user = c.encryptUser;
    }
    return c.encrypt;
}

VME_PayloadDecryptCallback VME_Srtp_DecryptCallback(void **user)
{
    PayloadCallbacks &c = Callbacks();
    std::lock_guard<std::mutex> guard(c.lock);
    if (user != nullptr) {
        *user = c.decryptUser;
    }
    return c.decrypt;
}

// Unlike VME_UnRegDateEncrypt this does not ask for an initialised engine and cannot be refused,
// so it also works while the engine is going down.
void VME_Srtp_ClearEncrypt()
{
    PayloadCallbacks &c = Callbacks();
    std::lock_guard<std::mutex> guard(c.lock);
    c.encrypt = nullptr;
    c.encryptUser = nullptr;
}

void VME_Srtp_ClearDecrypt()
{
    PayloadCallbacks &c = Callbacks();
    std::lock_guard<std::mutex> guard(c.lock);
    c.decrypt = nullptr;
    c.decryptUser = nullptr;
}
