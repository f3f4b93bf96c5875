// Test helper for media control core: recording fakes of the neighbours it
// calls (media sockets, resolution tables, up streams, the screen-share
// preference, the later stream operations), installed for the lifetime of a
// NeighboursFake. The socket fake binds real UDP sockets on 127.0.0.1,
// searching upwards from the asked port as the socket layer does, and closes
// them again. The stream-closed waits run on a test clock: every sleep
// advances the uptime clock instead of sleeping. Only one NeighboursFake may
// exist at a time.
#ifndef DODADA_TESTS_MEDIA_CTRL_NEIGHBOURS_FAKE_H
#define DODADA_TESTS_MEDIA_CTRL_NEIGHBOURS_FAKE_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "support/kavo_time.h"

namespace dodada_test {

// The constructor publishes the object through Current() and hands media control a table of plain
// function pointers. Those pointers carry no context argument, so the table functions that need
// the fake's state reach it through Current(). Most of them append a line to calls and return
// either a fixed 0 or a result field the test can set beforehand. The socket pair also keeps real
// descriptors in sockets, which BoundPort reads and the destructor closes. Waits go through
// UpMs(), which the sleep entry advances and the uptime hook returns, so code that polls for a
// timeout reaches it without real delay.
class NeighboursFake {
public:
    // Every call, as "name" or "name:arguments".
    std::vector<std::string> calls;
    // Socket types whose creation fails.
    std::vector<uint32_t> failingSocketTypes;
    // (session, type) -> bound socket descriptor.
    std::map<std::pair<uint32_t, uint32_t>, int> sockets;
    // Answer of MediaIsVideoResTableSet. The recorded init and apply entries do not change it, so
    // a test that needs a set table writes it itself.
    uint32_t resTableSet = 0;
    uint32_t auxPreferenceResult = 0;

    NeighboursFake()
    {
        // Must come before the table is installed, because the entries dereference Current()
        // without a null check.
        Current() = this;
        MediaCtrlNeighbours table{};
        table.RtcMediaCreateSocket = &CreateSocket;
        table.RtcMediaCloseSocket = &CloseSocket;
        // The callback is kept even when socketInitResult reports a failure, so a test can call
        // recv directly to hand in a packet.
        table.RtcMediaSocketInit = [](RtcMediaRecvFunc f) -> int32_t {
            Current()->calls.push_back("RtcMediaSocketInit");
            Current()->recv = f;
            return Current()->socketInitResult;
        };
        table.RtcMediaSocketUninit = [] { Current()->calls.push_back("RtcMediaSocketUninit"); };
        table.RtcMediaSetNeedProxy = [](uint32_t flag) {
            Current()->calls.push_back("RtcMediaSetNeedProxy:" + std::to_string(flag));
        };
        table.MediaVideoResTableInit = [] { Current()->calls.push_back("MediaVideoResTableInit"); };
        table.MediaVideoResTableApplyAll = [] { Current()->calls.push_back("MediaVideoResTableApplyAll"); };
        // This query and the two texture queries below leave no line in calls, so they do not
        // disturb comparisons of the recorded order.
        table.MediaIsVideoResTableSet = [] { return Current()->resTableSet; };
        table.MediaUpdateUpStream = [](uint32_t changed) {
            Current()->calls.push_back("MediaUpdateUpStream:" + std::to_string(changed));
        };
        table.MediaCtrlSetAuxPerfenence = [](const char *roomId) {
            Current()->calls.push_back(std::string("MediaCtrlSetAuxPerfenence:") + roomId);
            return Current()->auxPreferenceResult;
        };
        // The block is dereferenced and must not be null here, unlike in the two Proc entries
        // below, which record a null block as "none".
        table.MediaCtrlUpdateAudioDownStream = [](MediaCtrlCbBlock *block, uint32_t mode) {
            Current()->calls.push_back(std::string("MediaCtrlUpdateAudioDownStream:") + block->roomId + ":" +
                                       std::to_string(mode));
            return 0U;
        };
        // The last two arguments are not recorded. Id 1, type 2, action 1 and ssrc 400 give
        // "MediaCtrlTrackPushStream:1:2:1:400".
        table.MediaCtrlTrackPushStream = [](MediaCtrlCbId id, uint32_t type, uint32_t action, uint32_t ssrc, uint32_t,
                                            uint64_t) {
            Current()->calls.push_back("MediaCtrlTrackPushStream:" + std::to_string(id) + ":" + std::to_string(type) +
                                       ":" + std::to_string(action) + ":" + std::to_string(ssrc));
            return 0U;
        };
        table.MediaCtrlOpenCapture = [](MediaCtrlCbId id, uint32_t viewFlag) {
            Current()->calls.push_back("MediaCtrlOpenCapture:" + std::to_string(id) + ":" + std::to_string(viewFlag));
            return 0U;
        };
        table.MediaCtrlCloseCaptureForce = [](MediaCtrlCbId id) {
            Current()->calls.push_back("MediaCtrlCloseCaptureForce:" + std::to_string(id));
            return 0U;
        };
        table.MediaCtrlSetMediaProcessEnableProc = [](MediaCtrlCbBlock *block, const void *) {
            Current()->calls.push_back(std::string("MediaCtrlSetMediaProcessEnableProc:") +
                                       (block == nullptr ? "none" : block->roomId));
            return 0U;
        };
        table.MediaCtrlSetExtEncryptionConfigProc = [](MediaCtrlCbBlock *block, uint32_t enable, void *, void *) {
            Current()->calls.push_back(std::string("MediaCtrlSetExtEncryptionConfigProc:") +
                                       (block == nullptr ? "none" : block->roomId) + ":" + std::to_string(enable));
            return 0U;
        };
        table.RtcMediaUpdateLocalAddr = [](uint32_t session, const char *addr, uint32_t mode) {
            Current()->calls.push_back("RtcMediaUpdateLocalAddr:" + std::to_string(session) + ":" + addr + ":" +
                                       std::to_string(mode));
            return Current()->updateAddrResult;
        };
        table.MediaCtrlOpenStream = [](MediaCtrlCbId id, const MediaCtrlSdpInfo *, uint32_t networkTest) {
            Current()->calls.push_back("MediaCtrlOpenStream:" + std::to_string(id) + ":" + std::to_string(networkTest));
            return 0U;
        };
        table.MediaCtrlStartInitStream = [](MediaCtrlCbId id, uint32_t audioSending) {
            Current()->calls.push_back("MediaCtrlStartInitStream:" + std::to_string(id) + ":" +
                                       std::to_string(audioSending));
            return 0U;
        };
        table.MediaCtrlCloseStream = [](MediaCtrlCbId id, uint32_t keepAudio) {
            Current()->calls.push_back("MediaCtrlCloseStream:" + std::to_string(id) + ":" + std::to_string(keepAudio));
            return 0U;
        };
        table.RtcExtMediaGetTextureSupport = [] { return Current()->texture; };
        table.RtcExtMediaVideoExternalUseTexture = [] { return Current()->texture; };
        // The clock moves before onSleep runs, so the callback already sees the time at the end of
        // the wait. A test can use it to let the awaited event happen at a chosen step.
        table.KAVO_SleepMs = [](uint32_t ms) {
            UpMs() += ms;
            Current()->sleptMs += ms;
            if (Current()->onSleep) {
                Current()->onSleep();
            }
            return 0;
        };
        MediaCtrlSetNeighbours(&table);
        KAVO_TimeSetTestHooks(nullptr, [] { return UpMs(); });
    }

    // Shared by all instances and not reset by the constructor: a fake created after 30 ms of
    // waits starts at 1030, not 1000. Tests should therefore compare differences, or use sleptMs,
    // which starts at 0 in each instance.
    static uint32_t &UpMs()
    {
        static uint32_t now = 1000;
        return now;
    }

    uint32_t texture = 0;
    uint32_t sleptMs = 0;
    ~NeighboursFake()
    {
        // The table and the clock hook are taken out while Current() still points here, since
        // their functions depend on it.
        MediaCtrlSetNeighbours(nullptr);
        KAVO_TimeResetTestHooks();
        // Only sockets the tested code left open are still in the map, because CloseSocket erases
        // what it closes.
        for (auto &entry : sockets) {
            close(entry.second);
        }
        Current() = nullptr;
    }
    // A copy would close the same descriptors a second time, and Current() would still point at
    // the first object.
    NeighboursFake(const NeighboursFake &) = delete;
    NeighboursFake &operator=(const NeighboursFake &) = delete;

    int32_t socketInitResult = 0;
    // Runs at every wait step (stream-closed polls), on the waiting thread.
    std::function<void()> onSleep;
    int32_t updateAddrResult = 0;
    RtcMediaRecvFunc recv = nullptr;

    // Returns a reference so that the constructor and destructor can assign the pointer.
    static NeighboursFake *&Current()
    {
        static NeighboursFake *current = nullptr;
        return current;
    }

    // Counts entries that begin with prefix; rfind with position 0 only tests the start.
    // "RtcMediaCreateSocket" counts every socket type, while "RtcMediaCreateSocket:1" would also
    // match a type 10.
    size_t Count(const std::string &prefix) const
    {
        size_t n = 0;
        for (const std::string &c : calls) {
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    // Port the kernel reports for a bound socket of the session.
    uint16_t BoundPort(uint32_t session, uint32_t type) const
    {
        // Port 0 means that no socket is open for this session and type.
        auto it = sockets.find({session, type});
        if (it == sockets.end()) {
            return 0;
        }
        sockaddr_in addr{};
        socklen_t len = sizeof(addr);
        getsockname(it->second, reinterpret_cast<sockaddr *>(&addr), &len);
        return ntohs(addr.sin_port);
    }

private:
    // On success port is rewritten to the one really bound; on failure it keeps the asked value.
    static int32_t CreateSocket(uint32_t session, uint32_t type, const char *addr, uint16_t *port)
    {
        NeighboursFake *self = Current();
        // Recorded before the failure check, so refused attempts count as well. The line holds the
        // type and address but not the session.
        self->calls.push_back("RtcMediaCreateSocket:" + std::to_string(type) + ":" + addr);
        for (uint32_t failing : self->failingSocketTypes) {
            if (failing == type) {
                return -1;
            }
        }
        // Makes at most 50 attempts in steps of two, which keeps the port's parity: asked for
        // 12010, it tries 12010, 12012 and so on up to 12108.
        for (uint32_t step = 0; step < 100; step += 2) {
            int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(static_cast<uint16_t>(*port + step));
            inet_pton(AF_INET, addr, &sa.sin_addr);
            if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0) {
                self->sockets[{session, type}] = fd;
                *port = static_cast<uint16_t>(*port + step);
                return 0;
            }
            close(fd);
        }
        return -1;
    }

    // Closing a socket that is not open is recorded too and otherwise does nothing.
    static void CloseSocket(uint32_t session, uint32_t type)
    {
        NeighboursFake *self = Current();
        self->calls.push_back("RtcMediaCloseSocket:" + std::to_string(type));
        auto it = self->sockets.find({session, type});
        if (it != self->sockets.end()) {
            close(it->second);
            self->sockets.erase(it);
        }
    }
};

}  // namespace dodada_test

#endif
