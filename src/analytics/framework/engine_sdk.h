// The message-thread engine. The process has one, named "SDK"
// (GetInstance); the analytics SDK starts it, runs its report steps on it
// and stops it. Further engines of other names can be made the same way.
#ifndef DODADA_ANALYTICS_FRAMEWORK_ENGINE_SDK_H
#define DODADA_ANALYTICS_FRAMEWORK_ENGINE_SDK_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "analytics/framework/engine.h"

namespace framework {

class EngineSDK : public Engine {
public:
    // The "SDK" engine, made stopped on first use.
    static EngineSDK &GetInstance();

    explicit EngineSDK(const std::string &name = "SDK");
    ~EngineSDK() override;

    // Starts the message thread; nothing when it runs already.
    void Start() override;
    // Ends the message thread after the item it runs; queued items are
    // discarded unrun and their waiting callers released (SynExec gives -1).
    // Nothing when stopped. Not from the engine's own thread.
    void Stop() override;
    void AsynExec(AsynFunc work) override;
    // Waits for the engine's thread to run the work and returns its value
    // (0 for an empty callable); -1 when the item was discarded by Stop or
    // when called on the engine's own thread (it would wait for itself).
    int32_t SynExec(SynFunc work) override;
    void SynExecEx(AsynFunc work) override;
    std::shared_ptr<ITimer> NewTimer(AsynFunc callback, bool isRepeat, int timeElapse) override;
    std::shared_ptr<IWebSocket> NewWebSocket(const std::string &url, IWebSocketCallBack *callback) override;
    std::shared_ptr<IHttp> NewHttp() override;

    // True on the engine's message thread.
    bool OnEngineThread() const;
    // True between Start and Stop (a synchronous call while stopped waits
    // for the next Start).
    bool Running();
    // Items waiting in the queue (not the one running).
    size_t QueuedCount();

private:
    void Post(std::shared_ptr<IThreadExec> item);
    int32_t PostAndWait(std::shared_ptr<IThreadExec> item, std::promise<int32_t> *slot);
    void DiscardQueued();
    void MsgThreadFunc();

    std::shared_ptr<std::thread> thread_;
    std::atomic<bool> stopRequest_{false};
    bool started_ = false;
    std::mutex startLock_;  // serialises Start and Stop
    std::mutex queueLock_;
    std::list<std::shared_ptr<IThreadExec>> queue_;
    std::condition_variable queueCond_;
    std::atomic<std::thread::id> threadId_{};
};

}  // namespace framework

#endif
