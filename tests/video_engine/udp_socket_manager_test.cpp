// The UDP sockets and their manager on real loopback sockets: the pairing of
// sockets to workers, the worker cap, the process-wide instance, the default
// socket operations, what is and is not handed up, and the close handshake
// under traffic.
#include <gtest/gtest.h>
#include <errno.h>
#include <sys/ioctl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "trace_capture.h"
#include "udp_test_util.h"
#include "video_engine/transport/udp_socket_manager_linux.h"
#include "video_engine/transport/udp_socket_wrapper.h"

using namespace vme_engine;
using vme_test::PlainSocket;
using vme_test::WaitUntil;

namespace {

// Collects what a socket hands up. The callback runs on a socket thread while the test reads from
// its own, so the vector is guarded by the mutex and the counters and flag are atomic.
struct Sink {
    std::mutex mutex;
    std::vector<std::vector<int8_t>> datagrams;
    std::atomic<int> count{0};
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};

    // Static, so it fits a plain function pointer; obj is the Sink that was given to CreateSocket.
    // The closed flag is looked at first, so a callback that comes after the test declared the
    // socket closed is counted before anything else happens.
    static void Incoming(void *obj, const int8_t *data, int32_t length, const sockaddr_storage *)
    {
        auto *sink = static_cast<Sink *>(obj);
        if (sink->closed.load()) {
            sink->afterClose.fetch_add(1);
        }
        std::lock_guard<std::mutex> guard(sink->mutex);
        sink->datagrams.emplace_back(data, data + length);
        // Raised after the datagram is stored, so a test that sees a count of n finds at least n
        // datagrams once it takes the mutex.
        sink->count.fetch_add(1);
    }
};

// Asks the kernel which port the socket got, which is how a test learns the number after binding
// to port 0. The result is in host byte order; if getsockname fails, the zeroed address yields 0.
uint16_t BoundPort(UdpSocketWrapper *socket)
{
    sockaddr_storage bound{};
    socklen_t length = sizeof(bound);
    getsockname(socket->GetFd(), reinterpret_cast<sockaddr *>(&bound), &length);
    return ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
}

// Creates a socket on mgr and binds it to loopback. A null sink also means a null callback, which
// gives a send-only socket. Returns null when creation or binding fails, and a socket that could
// not bind is closed first. The caller ends a returned socket with CloseAndWait while the manager
// still exists.
UdpSocketWrapper *BoundSocket(UdpSocketManager *mgr, Sink *sink, uint16_t port = 0)
{
    UdpSocketWrapper *socket =
        UdpSocketWrapper::CreateSocket(1, mgr, sink, sink != nullptr ? Sink::Incoming : nullptr, false);
    if (socket != nullptr) {
        sockaddr_storage address = vme_test::LoopbackAddress("127.0.0.1", port);
        if (!socket->Bind(address)) {
            socket->CloseAndWait();
            return nullptr;
        }
    }
    return socket;
}

// Ties a started manager to a scope. Sockets made on it have to be closed before the scope ends,
// since the destructor stops the manager.
class OwnedManager {
public:
    explicit OwnedManager(uint8_t threads)
    {
        mgr_.reset(static_cast<UdpSocketManagerLinux *>(CreateUdpSocketManagerLinux(7, threads)));
        // The result is kept rather than asserted, because a fatal gtest assertion cannot be used
        // in a constructor. Each test that depends on it checks started_ itself.
        started_ = mgr_->Start();
    }
    ~OwnedManager()
    {
        // The manager is deleted only when Stop reports success. Otherwise the pointer is let go
        // without a delete, so that no thread still running loses the object under it.
        if (mgr_->Stop()) {
            mgr_.reset();
        } else {
            (void)mgr_.release();
        }
    }
    UdpSocketManagerLinux *operator->() { return mgr_.get(); }
    UdpSocketManagerLinux *get() { return mgr_.get(); }
    bool started_ = false;

private:
    std::unique_ptr<UdpSocketManagerLinux> mgr_;
};

class UdpSocketManagerTest : public ::testing::Test {
protected:
    vme_test::TraceCapture trace_{2};  // errors and warnings only
};

TEST_F(UdpSocketManagerTest, SocketsGoToWorkersInPairs)
{
    OwnedManager mgr(2);
    ASSERT_TRUE(mgr.started_);
    // Worker index for each socket in order of creation: two go to worker 0, the next two to
    // worker 1, and the fifth starts again at worker 0.
    const uint8_t expectedWorker[] = {0, 0, 1, 1, 0};
    std::vector<UdpSocketWrapper *> sockets;
    for (uint8_t expected : expectedWorker) {
        // Counts are taken before each creation so that both workers are checked by difference.
        // The third socket, for example, takes them from {2, 0} to {2, 1}. The index 1 - expected
        // names the other worker, which works only with two of them.
        const size_t before[2] = {mgr->SocketsOfWorker(0), mgr->SocketsOfWorker(1)};
        UdpSocketWrapper *socket = UdpSocketWrapper::CreateSocket(1, mgr.get(), nullptr, nullptr, false);
        ASSERT_NE(nullptr, socket);
        sockets.push_back(socket);
        EXPECT_EQ(before[expected] + 1, mgr->SocketsOfWorker(expected));
        EXPECT_EQ(before[1 - expected], mgr->SocketsOfWorker(static_cast<uint8_t>(1 - expected)));
    }
    for (UdpSocketWrapper *socket : sockets) {
        socket->CloseAndWait();
    }
    // Checked with no wait in between, so a socket must have left its worker's count by the time
    // CloseAndWait returns.
    EXPECT_EQ(0u, mgr->SocketsOfWorker(0));
    EXPECT_EQ(0u, mgr->SocketsOfWorker(1));
}

TEST_F(UdpSocketManagerTest, WorkerCountIsCappedAndZeroStillMakesOne)
{
    struct Case {
        uint8_t asked;
        uint8_t workers;
    };
    // The cap changes the number of workers but not the number reported back: asking for 12 gives
    // 8 workers while both thread counts still say 12, and asking for 0 gives 1 worker while they
    // say 0.
    for (const Case &c : {Case{12, 8}, Case{8, 8}, Case{1, 1}, Case{0, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.asked));
        OwnedManager mgr(c.asked);
        ASSERT_TRUE(mgr.started_);
        EXPECT_EQ(c.workers, mgr->WorkerCount());
        EXPECT_EQ(c.asked, mgr->ThreadCount());
        EXPECT_EQ(c.asked, mgr->WorkerThreadCount());
        // Every manager reads its sockets, the one asked for 0 workers too.
        Sink sink;
        UdpSocketWrapper *socket = BoundSocket(mgr.get(), &sink);
        ASSERT_NE(nullptr, socket);
        socket->StartReceiving();
        PlainSocket sender;
        sender.SendTo("127.0.0.1", BoundPort(socket), "ping", 4);
        EXPECT_TRUE(WaitUntil([&] { return sink.count.load() == 1; }));
        socket->CloseAndWait();
    }
}

// Only the pure operations; the defaults of the base are under test.
class BareSocket : public UdpSocketWrapper {
public:
    int32_t init() override { return 0; }
    bool SetCallback(void *, IncomingSocketCallback) override { return true; }
    bool Bind(const sockaddr_storage &) override { return true; }
    bool ValidHandle() override { return false; }
    bool SetSockopt(int32_t, int32_t, const void *, int32_t) override { return true; }
    int32_t SetTOS(int32_t) override { return 0; }
    int32_t SendTo(const void *, int32_t, const sockaddr_storage &) override { return 0; }
    int32_t SocketReservedB() override { return 0; }
    void ClearDeleteEvent() override {}
    bool SetSocketQoS(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const sockaddr_storage &, int32_t) override
    {
        return false;
    }
    bool ReceiveErrorSeen() override { return false; }
    int32_t GetErr() override { return 0; }
    int32_t SetId(int32_t) override { return 0; }
    // There is no descriptor behind this class, so whatever the steps below observe comes from the
    // base class alone.
    int32_t GetFd() override { return -1; }
};

TEST_F(UdpSocketManagerTest, DefaultSocketOperations)
{
    BareSocket socket;
    struct Step {
        const char *name;
        // The lambdas in the table capture nothing, so they convert to this pointer type. Bool
        // results are mapped to 1 or 0 to share one result column with the integer ones.
        int (*op)(UdpSocketWrapper &);
        int result;
        bool wants;
    };
    // The steps run in order on one socket, so wants is the state left by all steps so far.
    // Starting sets it, stopping clears it, starting with a number sets it again, and the last
    // three must leave it true. Reordering the rows changes the expected values.
    const Step steps[] = {
        {"StartReceiving()", [](UdpSocketWrapper &s) { return s.StartReceiving() ? 1 : 0; }, 1, true},
        {"StopReceiving", [](UdpSocketWrapper &s) { return s.StopReceiving() ? 1 : 0; }, 1, false},
        {"StartReceiving(n)", [](UdpSocketWrapper &s) { return s.StartReceiving(500u) ? 1 : 0; }, 1, true},
        {"SocketReservedA", [](UdpSocketWrapper &s) { return static_cast<int>(s.SocketReservedA()); }, -1, true},
        {"SocketReservedC", [](UdpSocketWrapper &s) { return static_cast<int>(s.SocketReservedC()); }, 0, true},
        {"CloseAndWait", [](UdpSocketWrapper &s) { s.CloseAndWait(); return 0; }, 0, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.result, step.op(socket));
        EXPECT_EQ(step.wants, socket.WantsIncoming());
    }
}

TEST_F(UdpSocketManagerTest, ProcessWideInstanceLivesWithItsReferences)
{
    // The count is passed by reference and written back: it goes in as a wish and comes out as the
    // count of the manager in use.
    uint8_t threads = 3;
    UdpSocketManager *first = UdpSocketManager::AcquireInstance(1, threads);
    ASSERT_NE(nullptr, first);
    uint8_t later = 7;
    EXPECT_EQ(first, UdpSocketManager::AcquireInstance(2, later));
    EXPECT_EQ(3, later);  // the first caller's count decided
    UdpSocketManager::ReleaseInstance();
    later = 1;
    EXPECT_EQ(first, UdpSocketManager::AcquireInstance(3, later));  // survived one release
    EXPECT_EQ(3, later);
    // Three acquires and one release so far leave two references, hence two releases here.
    UdpSocketManager::ReleaseInstance();
    UdpSocketManager::ReleaseInstance();  // the last: stopped and deleted
    uint8_t fresh = 5;
    // The new manager may be placed at the address of the deleted one, so the thread count, not
    // the pointer, shows that it is new.
    UdpSocketManager *second = UdpSocketManager::AcquireInstance(4, fresh);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(5, fresh);
    EXPECT_EQ(5, second->ThreadCount());  // a new manager, made with the new count
    UdpSocketManager::ReleaseInstance();
}

TEST_F(UdpSocketManagerTest, WhatIsHandedUp)
{
    OwnedManager mgr(1);
    Sink sink;
    UdpSocketWrapper *socket = BoundSocket(mgr.get(), &sink);
    ASSERT_NE(nullptr, socket);
    const uint16_t port = BoundPort(socket);
    PlainSocket sender;

    // Before StartReceiving a datagram is read and dropped. The socket
    // thread reads one datagram at a time and looks at the receiving switch
    // after each read: once the one sent after "early" was read too, "early"
    // was read and dropped before receiving started. That second one may
    // still be in the thread's hands when receiving starts, so it may be
    // handed up.
    sender.SendTo("127.0.0.1", port, "early", 5);
    sender.SendTo("127.0.0.1", port, "sync", 4);
    int pending = 1;
    EXPECT_TRUE(vme_test::WaitDrained(socket->GetFd()));
    socket->StartReceiving();
    sender.SendTo("127.0.0.1", port, "", 0);  // 0 bytes: no callback
    sender.SendTo("127.0.0.1", port, "first", 5);
    // Reads the vector without locking, so the caller must hold sink.mutex. It cannot lock by
    // itself, because the callers already do and std::mutex is not recursive.
    const auto text = [&sink](size_t i) {
        return std::string(sink.datagrams[i].begin(), sink.datagrams[i].end());
    };
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(sink.mutex);
        return !sink.datagrams.empty() && text(sink.datagrams.size() - 1) == "first";
    }));
    size_t head = 0;
    {
        std::lock_guard<std::mutex> guard(sink.mutex);
        // Index of "first": 0 when "sync" was dropped, 1 when it was handed up. An empty datagram
        // handed up would show here too, either as a third entry or as an entry 0 that is not
        // "sync".
        head = sink.datagrams.size() - 1;
        ASSERT_LE(head, 1u);
        if (head == 1) {
            EXPECT_EQ("sync", text(0)) << "a datagram read before StartReceiving was handed up";
        }
    }

    // A failed read marks the socket and keeps the error; it stays watched.
    UdpSocketFailNextReceiveForTest(socket->GetFd(), ENOTCONN);
    sender.SendTo("127.0.0.1", port, "lost", 4);
    ASSERT_TRUE(WaitUntil([&] { return socket->ReceiveErrorSeen(); }));
    EXPECT_EQ(ENOTCONN, socket->GetErr());
    sender.SendTo("127.0.0.1", port, "after", 5);
    ASSERT_TRUE(WaitUntil([&] { return sink.count.load() >= static_cast<int>(head) + 2; }));
    {
        std::lock_guard<std::mutex> guard(sink.mutex);
        // An exact size, with "after" directly behind "first", shows that "lost" was never handed
        // up. With head at 1 the vector holds "sync", "first" and "after".
        ASSERT_EQ(head + 2, sink.datagrams.size());
        EXPECT_EQ("first", text(head));
        EXPECT_EQ("after", text(head + 1));
    }

    // A send-only socket is watched too: what arrives is read and dropped.
    UdpSocketWrapper *sendOnly = BoundSocket(mgr.get(), nullptr);
    ASSERT_NE(nullptr, sendOnly);
    sendOnly->StartReceiving();
    sender.SendTo("127.0.0.1", BoundPort(sendOnly), "drop", 4);
    // FIONREAD gives the size of the next queued datagram: 4 while "drop" waits, 0 once it has
    // been read.
    EXPECT_TRUE(WaitUntil([&] { return ioctl(sendOnly->GetFd(), FIONREAD, &pending) == 0 && pending == 0; }));
    // Sends go out directly.
    sockaddr_storage to = vme_test::LoopbackAddress("127.0.0.1", sender.Port());
    EXPECT_EQ(4, sendOnly->SendTo("back", 4, to));
    char buffer[16];
    EXPECT_EQ(4, sender.Receive(buffer, sizeof(buffer)));
    sendOnly->CloseAndWait();
    socket->CloseAndWait();
}

TEST_F(UdpSocketManagerTest, NoCallbackAfterCloseAndWaitUnderTraffic)
{
    OwnedManager mgr(1);
    // The temporary socket is gone at the end of this statement. Every round binds this same port
    // again, so traffic can hit a socket while it opens and while it closes.
    const uint16_t port = PlainSocket().Port();  // free once the probe is gone
    std::atomic<bool> stop{false};
    struct Joiner {
        std::atomic<bool> &stop;
        std::thread &thread;
        ~Joiner()
        {
            stop.store(true);
            if (thread.joinable()) {
                thread.join();
            }
        }
    };
    std::thread traffic([&] {
        PlainSocket sender;
        const char payload[64] = {1};
        while (!stop.load()) {
            sender.SendTo("127.0.0.1", port, payload, sizeof(payload));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Declared after the thread, so it is destroyed first. A failed ASSERT leaves the test early,
    // and destroying a thread that is still joinable would end the process.
    Joiner joiner{stop, traffic};
    int delivered = 0;
    for (int i = 0; i < 150; ++i) {
        auto sink = std::make_unique<Sink>();
        UdpSocketWrapper *socket = UdpSocketWrapper::CreateSocket(1, mgr.get(), sink.get(), Sink::Incoming, false);
        ASSERT_NE(nullptr, socket);
        sockaddr_storage address = vme_test::LoopbackAddress("127.0.0.1", port);
        ASSERT_TRUE(socket->Bind(address));
        socket->StartReceiving();
        // Every tenth round, 15 of 150, waits up to 2 s for a datagram; the others close right
        // after starting, so the close meets the traffic at varying moments.
        if (i % 10 == 0) {
            WaitUntil([&] { return sink->count.load() > 0; }, 2);
        }
        socket->CloseAndWait();
        // Set only after CloseAndWait has returned, so callbacks that ran during the close are not
        // counted as late.
        sink->closed.store(true);
        delivered += sink->count.load();
        EXPECT_EQ(0, sink->afterClose.load());
        // Freed at once: a late callback would be a use after free.
    }
    stop.store(true);
    // Without any delivery the loop would pass while proving nothing about callbacks.
    EXPECT_GT(delivered, 0);
}

}  // namespace
