// Test helper: a recording fake of the engine's operations table. Every
// entry records its name; a failure can be set per entry name; modules and
// handles are counted live from creation to release, so a test can check
// that everything created was released.
#ifndef DODADA_TESTS_AUDIO_ENGINE_VME_FAKE_OPS_H
#define DODADA_TESTS_AUDIO_ENGINE_VME_FAKE_OPS_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio_engine/vme_ops.h"

namespace vme_test {

// Stands in for the engine's operations table as long as an object of it lives: the constructor
// installs a static table whose captureless entries find the object through current_. Recording
// entries go through Rec, which notes the name and answers the code set with Fail, or 0; Create,
// Destroy and MakeHandle build on it to keep a live count per kind. lock_ guards the call list,
// failures, live counts and handle counter, while the public answer values are plain members, to
// be set before other threads call in. One object may exist at a time, since current_ and the
// installed table are shared by the process.
class FakeOps {
public:
    FakeOps()
    {
        // Set before the table goes in, so that an entry called at once already finds its object.
        current_ = this;
        VME_Ops_Set(&Table());
    }
    ~FakeOps()
    {
        // The table is withdrawn before current_ is cleared; the other way round, an entry called
        // in between would go through a null pointer in Get().
        VME_Ops_Set(nullptr);
        current_ = nullptr;
    }
    // A copy's destructor would withdraw the table and clear current_ while the first object was
    // still in use.
    FakeOps(const FakeOps &) = delete;
    FakeOps &operator=(const FakeOps &) = delete;

    // Valid only between construction and destruction of a FakeOps, because current_ is
    // dereferenced without a check.
    static FakeOps &Get() { return *current_; }

    // The entry (by its name without "pfn") answers code from now on.
    void Fail(const std::string &name, uint32_t code)
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Code 0 lets the entry succeed again. Names that carry a number need it here too:
        // "StreamSetEncoder1" fails layer 1 and leaves layer 0 working. An entry that drops Rec's
        // result, such as a release, is recorded but cannot be made to fail.
        failures_[name] = code;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The live counts, the answer values and the handle counter stay, so a Clear in the middle
        // of a test does not hide something still waiting for its release.
        failures_.clear();
        calls_.clear();
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A copy made under the lock, so the caller can walk it while other threads go on
        // recording.
        return calls_;
    }
    int Count(const std::string &name)
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Whole names are compared and failed calls count too. "HookDeliver" alone finds nothing,
        // since that entry adds its point number to the name.
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), name));
    }
    // Modules and handles created and not yet released, by kind.
    std::map<std::string, int> Live()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::map<std::string, int> live;
        for (const auto &[kind, count] : live_) {
            // Kinds that are back at zero are left out, so after a complete release the result
            // equals an empty map.
            if (count != 0) {
                live[kind] = count;
            }
        }
        return live;
    }

    // Values the fake answers with.
    uint32_t rocToReport = 0;
    // One value per session creation, in call order; a creation that is set to fail leaves its
    // value here as well.
    std::vector<uint32_t> rocsGiven;
    int32_t confMode = 0;
    int32_t deviceInterrupted = 0;
    // Filled by the test under the stream's handle; a stream without an entry reports no users.
    std::map<VME_HANDLE, std::vector<VME_USER_ENTRY_STRU>> userInfo;
    // Keyed by stream and layer. A successful set stores the record and a later get reads it back;
    // a pair that was not set reads as a value-initialised record.
    std::map<std::pair<VME_HANDLE, int32_t>, VME_ENCODER_RECORD_STRU> encoders;
    // A stopped dump stays in the map with false.
    std::map<VME_HANDLE, bool> dumpsRunning;
    // Paths of the starts that succeeded, in order.
    std::vector<std::string> dumpPaths;
    // The stream last created for a channel; its release does not remove the entry, so the handle
    // may belong to a stream already gone.
    std::map<int32_t, VME_HANDLE> streamOfChannel;
    // Runs inside the restart entry, after Rec has let go of lock_, so it may call Calls() or
    // Count() without a deadlock. It is a plain function pointer, so a lambda given here cannot
    // capture.
    void (*onDeviceRestart)(int32_t type) = nullptr;
    void (*onProcessPass)() = nullptr;
    void (*onSendPass)() = nullptr;
    std::string hookPath = "/trace";
    // A null path is noted with this same text, so the value alone does not tell "not called" from
    // "called with null"; Count("CodecReset") does.
    std::string libPathGiven = "(none)";
    std::string tracePathGiven = "(none)";

    uint32_t Rec(const std::string &name)
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Noted before the failure is looked up, so a call that is made to fail still appears in
        // the list.
        calls_.push_back(name);
        auto it = failures_.find(name);
        return it != failures_.end() ? it->second : 0U;
    }
    uint32_t Create(const std::string &name, const std::string &kind)
    {
        uint32_t ret = Rec(name);
        if (ret == 0) {
            // Rec has released the lock by now; it must not be held across that call, because
            // std::mutex cannot be locked twice by one thread. A failed creation is not counted
            // and so needs no release.
            std::lock_guard<std::mutex> guard(lock_);
            live_[kind]++;
        }
        return ret;
    }
    void Destroy(const std::string &name, const std::string &kind)
    {
        (void)Rec(name);
        std::lock_guard<std::mutex> guard(lock_);
        // The count stops at zero: one creation and two releases leave 0, not -1, and the next
        // creation reads as 1. To find a surplus release, compare the Count of the two names.
        if (live_[kind] > 0) {
            live_[kind]--;
        }
    }
    uint32_t MakeHandle(const std::string &name, const std::string &kind, VME_HANDLE *handle)
    {
        uint32_t ret = Create(name, kind);
        // On failure the caller's handle is left unwritten, so it may be read only after a 0
        // result.
        if (ret == 0) {
            std::lock_guard<std::mutex> guard(lock_);
            *handle = reinterpret_cast<VME_HANDLE>(++nextHandle_);
        }
        return ret;
    }

private:
    static const VME_ENGINE_OPS_STRU &Table();

    // Static because the table's entries are plain function pointers and cannot carry an object;
    // inline so that the header can define it for several source files.
    static inline FakeOps *current_ = nullptr;
    std::mutex lock_;
    std::vector<std::string> calls_;
    std::map<std::string, uint32_t> failures_;
    std::map<std::string, int> live_;
    // Incremented before use, so the first handle is 0x1001. Numbers are not reused and are shared
    // by all kinds, which keeps the maps keyed by handle free of collisions.
    uintptr_t nextHandle_ = 0x1000;
};

inline const VME_ENGINE_OPS_STRU &FakeOps::Table()
{
    // Initialised by position: the entries must stand in the field order of VME_ENGINE_OPS_STRU,
    // and a field added in the middle there needs its entry at the same place here. It is built
    // once, on first use.
    static const VME_ENGINE_OPS_STRU table = {
        [](const char *path) {
            Get().libPathGiven = path != nullptr ? path : "(none)";
            return Get().Rec("CodecReset");
        },
        [](void *) { return Get().Create("CodecRegister", "Codec"); },
        [] { Get().Destroy("CodecClear", "Codec"); },
        [] { return Get().Create("ConfCreate", "Conf"); },
        [] { Get().Destroy("ConfDestroy", "Conf"); },
        []() -> int32_t { return 1; },
        [](int32_t) { return Get().Create("ConfAddChannel", "ConfChannel"); },
        [](int32_t) { Get().Destroy("ConfRemoveChannel", "ConfChannel"); },
        [](int32_t) -> int32_t { return 0; },
        []() -> int32_t { return 0; },
        []() -> int32_t { return Get().confMode; },
        []() -> int32_t { return 0; },
        [](int32_t, int32_t) { return Get().Rec("ConfSetOutFreq"); },
        [](int32_t) { return Get().Rec("ConfStopPlayingFile"); },
        [] { return Get().Create("AudioCreate", "Audio"); },
        [] { Get().Destroy("AudioDestroy", "Audio"); },
        [] { return Get().Rec("AudioStopPlay"); },
        [] { return Get().Rec("AudioStopRecord"); },
        []() -> uint8_t { return 1; },
        []() -> int32_t { return Get().deviceInterrupted; },
        [] { (void)Get().Rec("DeviceReactivate"); },
        [](int32_t type) {
            uint32_t ret = Get().Rec("DeviceRestart");
            // The callback runs even when the restart is set to fail, and the code answered was
            // fixed before it ran.
            if (Get().onDeviceRestart != nullptr) {
                Get().onDeviceRestart(type);
            }
            return ret;
        },
        [](VME_AUDIO_FRAME_STRU *) { return Get().Rec("DeviceGetPlayFrame"); },
        [](int32_t channel, uint32_t, uint8_t, VME_HANDLE *stream) {
            uint32_t ret = Get().MakeHandle("StreamCreate", "Stream", stream);
            // The handle is written only on success, so it is read only then.
            if (ret == 0) {
                Get().streamOfChannel[channel] = *stream;
            }
            return ret;
        },
        [](VME_HANDLE) { Get().Destroy("StreamRelease", "Stream"); },
        [](VME_HANDLE, VME_HANDLE) { (void)Get().Rec("StreamSetAdapter"); },
        [](VME_HANDLE) { (void)Get().Rec("StreamStopSend"); },
        [](VME_HANDLE, uint8_t) { return Get().Rec("StreamSetLayeredSend"); },
        [](VME_HANDLE stream, int32_t layer, VME_ENCODER_RECORD_STRU *record) {
            uint32_t ret = Get().Rec("StreamGetEncoder");
            if (ret == 0) {
                *record = Get().encoders[{stream, layer}];
            }
            return ret;
        },
        [](VME_HANDLE stream, int32_t layer, const VME_ENCODER_RECORD_STRU *record) {
            // The layer is part of the name, so a test can fail or count one layer by itself:
            // layer 2 is recorded as "StreamSetEncoder2".
            uint32_t ret = Get().Rec("StreamSetEncoder" + std::to_string(layer));
            if (ret == 0) {
                Get().encoders[{stream, layer}] = *record;
            }
            return ret;
        },
        [](VME_HANDLE stream, int32_t, VME_USER_ENTRY_STRU *entries, uint32_t room, uint32_t *added) {
            // At most room entries are copied: five users and room for three give three. The copy
            // is made before Rec answers, so a failure code comes with the entries already filled
            // in.
            const std::vector<VME_USER_ENTRY_STRU> &users = Get().userInfo[stream];
            *added = std::min<uint32_t>(room, static_cast<uint32_t>(users.size()));
            std::copy_n(users.begin(), *added, entries);
            return Get().Rec("StreamGetUserInfo");
        },
        [](VME_HANDLE) { (void)Get().Rec("StreamClearDownUserInfo"); },
        [](VME_HANDLE, int32_t) { (void)Get().Rec("StreamSetComplexity"); },
        [](VME_HANDLE) -> int32_t { return 0; },
        [](int32_t, VME_HANDLE *transport) { return Get().MakeHandle("TransportCreate", "Transport", transport); },
        [](VME_HANDLE) { Get().Destroy("TransportRelease", "Transport"); },
        [](VME_HANDLE) { return Get().Rec("TransportStartRecv"); },
        [](VME_HANDLE) { (void)Get().Rec("TransportStopRecv"); },
        [](VME_HANDLE) { return Get().Rec("TransportStartSend"); },
        [](VME_HANDLE) { (void)Get().Rec("TransportStopSend"); },
        [](int32_t, const VME_NETATE_CODEC_HOOKS_STRU *, VME_HANDLE *adapter) {
            return Get().MakeHandle("NetateCreate", "Netate", adapter);
        },
        [](VME_HANDLE) { Get().Destroy("NetateRelease", "Netate"); },
        [](VME_HANDLE) { return Get().Rec("NetateReinit"); },
        [](VME_HANDLE, const VME_NETATE_CODEC_HOOKS_STRU *hooks) {
            // One entry under two names, so that setting and clearing the hooks can be counted and
            // failed apart.
            return Get().Rec(hooks != nullptr ? "NetateSetLayerHooks" : "NetateClearLayerHooks");
        },
        [](int32_t, const void *, uint32_t, uint32_t roc, VME_HANDLE *session) {
            Get().rocsGiven.push_back(roc);
            return Get().MakeHandle("SrtpCreate", "Srtp", session);
        },
        [](VME_HANDLE) { Get().Destroy("SrtpDelete", "Srtp"); },
        [](VME_HANDLE, uint32_t, uint32_t *roc) {
            *roc = Get().rocToReport;
            // The counter has been written by now, also when a failure code is answered.
            return Get().Rec("SrtpGetRoc");
        },
        [](VME_HANDLE, const void *mki) { return Get().Rec(mki != nullptr ? "SrtpSetMki" : "SrtpClearMki"); },
        [] { (void)Get().Rec("SrtpDeinitLib"); },
        [] { return Get().Create("NetAccessInit", "NetAccess"); },
        [] { Get().Destroy("NetAccessRelease", "NetAccess"); },
        [](int32_t, VME_PacketPool *) { return Get().Create("NetAccessAddPool", "NetAccessPool"); },
        [](int32_t) { Get().Destroy("NetAccessRemovePool", "NetAccessPool"); },
        [](const char *path) {
            Get().tracePathGiven = path != nullptr ? path : "(none)";
            return Get().Create("HookInit", "Hook");
        },
        [] { Get().Destroy("HookUnInit", "Hook"); },
        [](int32_t, int32_t) { (void)Get().Rec("HookChannelRelease"); },
        [](int32_t, int32_t, void *, void *) { return Get().Rec("HookSetCallback"); },
        [](int32_t, int32_t) { (void)Get().Rec("HookClearCallback"); },
        [](char *buffer, uint32_t size) {
            uint32_t ret = Get().Rec("HookGetPath");
            // The path is written only on success, and snprintf cuts it to the buffer's size.
            if (ret == 0) {
                (void)snprintf(buffer, size, "%s", Get().hookPath.c_str());
            }
            return ret;
        },
        [](VME_HANDLE *dump) { return Get().MakeHandle("DumpCreate", "Dump", dump); },
        [](VME_HANDLE) { Get().Destroy("DumpRelease", "Dump"); },
        [](VME_HANDLE dump, const char *path) {
            uint32_t ret = Get().Rec("DumpStart");
            // A failed start leaves neither a running flag nor a path.
            if (ret == 0) {
                Get().dumpsRunning[dump] = true;
                Get().dumpPaths.emplace_back(path);
            }
            return ret;
        },
        [](VME_HANDLE dump) {
            // Cleared before Rec answers, so the dump reads as stopped even when the stop is set
            // to fail.
            Get().dumpsRunning[dump] = false;
            return Get().Rec("DumpStop");
        },
        [](VME_HANDLE dump) -> int32_t { return Get().dumpsRunning[dump] ? 1 : 0; },
        [](int32_t, int32_t point, const VME_AUDIO_FRAME_STRU *) { (void)Get().Rec("HookDeliver" + std::to_string(point)); },
        [] { return Get().Create("VqmCreate", "Vqm"); },
        [] { Get().Destroy("VqmDestroy", "Vqm"); },
        [] { return Get().Create("NetstatCreate", "Netstat"); },
        [] { Get().Destroy("NetstatDestroy", "Netstat"); },
        [] { return Get().Create("ComplexityCreate", "Complexity"); },
        [] { Get().Destroy("ComplexityDestroy", "Complexity"); },
        [](int32_t) -> int32_t { return Get().Rec("StopListen") == 0 ? 0 : -1; },
        [](int32_t) -> int32_t { return Get().Rec("StopSend") == 0 ? 0 : -1; },
        [](int32_t) -> int32_t { return Get().Rec("StopPlayout") == 0 ? 0 : -1; },
        [](int32_t channel) -> int32_t {
            (void)Get().Rec("DeleteChannel");
            // Besides being recorded, the deletion is really carried out by the default table.
            // Going through the installed table instead would lead back into this entry without
            // end. The answer is 0 whatever Fail has set.
            VME_Ops_Default()->pfnDeleteChannel(channel);
            return 0;
        },
        [] { (void)Get().Rec("ClearDataEncrypt"); },
        [] { (void)Get().Rec("ClearDataDecrypt"); },
        [] { (void)Get().Rec("UnRegSei"); },
        [] {
            (void)Get().Rec("ProcessPass");
            // Called without lock_ held, so a test can act or look at the calls in the middle of a
            // pass.
            if (Get().onProcessPass != nullptr) {
                Get().onProcessPass();
            }
        },
        [] {
            (void)Get().Rec("SendPass");
            if (Get().onSendPass != nullptr) {
                Get().onSendPass();
            }
        },
        /* the hub's device layer and clock compensation: the defaults */
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr,
        /* stream object per frame and packet (the fake streams keep no
         * user info), transport sending, adaptation per packet, SRTP in
         * place: placeholders */
        nullptr, [](VME_HANDLE, const VME_AUDIO_FRAME_STRU *) {}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr,
        nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr,
        nullptr,  // device frames: the placeholders
        nullptr,
        /* channel and codec interface settings: placeholders */
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr,
        /* device switches: placeholders */
        nullptr, nullptr,
        /* DTMF, playout position, RTP identity, reports, receive-buffer
         * limits and recording of the stream object: placeholders */
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr,  // clock compensation statistics: the placeholder
        /* channel statistics, RTP timestamp of a send position and the
         * call summary's figures of the fake streams: nothing to read */
        [](VME_HANDLE, uint32_t, VME_CHANNEL_STATS_STRU *) { return 0U; },
        [](VME_HANDLE, uint32_t) { return 0U; },
        [](VME_HANDLE, VME_HANDLE, void *) { return 0U; },
        /* the adaptation's figures recorded (the fake adapter has none) */
        [](VME_HANDLE, VME_NETATE_STATS_FIGURES_STRU *) { return Get().Rec("NetateGetStatsFigures"); },
        nullptr,  // the report block last sent: the placeholder
        /* coded data and codec changes at the hook points, recorded */
        [](int32_t, int32_t point, uint8_t *, int32_t *, uint32_t, int32_t, uint32_t, uint32_t, uint32_t) {
            (void)Get().Rec("HookTraceCoded" + std::to_string(point));
        },
        [](int32_t, int32_t point, const char *, int32_t) { (void)Get().Rec("HookCodecInfo" + std::to_string(point)); },
    };
    return table;
}

}  // namespace vme_test

#endif
