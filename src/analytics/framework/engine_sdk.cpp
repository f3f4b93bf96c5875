// The message-thread engine: one FIFO of work items served by one thread.
#include "analytics/framework/engine_sdk.h"

#include <pthread.h>

#include "analytics/framework/fw_logger.h"
#include "analytics/framework/http_impl.h"
#include "analytics/framework/timer_impl.h"
#include "analytics/framework/websocket_impl.h"

namespace framework {

EngineSDK &EngineSDK::GetInstance()
{
    static EngineSDK instance("SDK");
    return instance;
}

EngineSDK::EngineSDK(const std::string &name) : Engine(name) {}

EngineSDK::~EngineSDK()
{
    Stop();
    DiscardQueued();
}

bool EngineSDK::OnEngineThread() const
{
    return threadId_.load() == std::this_thread::get_id();
}

bool EngineSDK::Running()
{
    std::lock_guard<std::mutex> guard(startLock_);
    return started_;
}

void EngineSDK::Start()
{
    std::lock_guard<std::mutex> guard(startLock_);
    if (started_) {
        return;
    }
    stopRequest_.store(false);
    thread_ = std::make_shared<std::thread>(&EngineSDK::MsgThreadFunc, this);
    started_ = true;
}

void EngineSDK::Stop()
{
    if (OnEngineThread()) {
        FW_LOG(LOG_ERR) << "Stop on the engine's own thread ignored, name:" << GetName();
        return;
    }
    std::lock_guard<std::mutex> guard(startLock_);
    if (!started_) {
        return;
    }
    if (thread_) {
        stopRequest_.store(true);
        DiscardQueued();
        if (thread_->joinable()) {
            thread_->join();
        }
        thread_.reset();
    }
    started_ = false;
}

void EngineSDK::DiscardQueued()
{
    std::list<std::shared_ptr<IThreadExec>> dropped;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        dropped.swap(queue_);
        queueCond_.notify_all();
    }
    // Released outside the queue lock: a released caller may queue again.
    for (const auto &item : dropped) {
        item->Discard();
    }
}

size_t EngineSDK::QueuedCount()
{
    std::lock_guard<std::mutex> lock(queueLock_);
    return queue_.size();
}

void EngineSDK::Post(std::shared_ptr<IThreadExec> item)
{
    std::lock_guard<std::mutex> lock(queueLock_);
    queue_.push_back(std::move(item));
    queueCond_.notify_all();
}

int32_t EngineSDK::PostAndWait(std::shared_ptr<IThreadExec> item, std::promise<int32_t> *slot)
{
    if (OnEngineThread()) {
        FW_LOG(LOG_ERR) << "synchronous call on the engine's own thread refused, name:" << GetName();
        return -1;
    }
    std::future<int32_t> done = slot->get_future();
    Post(std::move(item));
    return done.get();
}

void EngineSDK::AsynExec(AsynFunc work)
{
    Post(std::make_shared<ThreadAsynExec>(std::move(work)));
}

int32_t EngineSDK::SynExec(SynFunc work)
{
    std::promise<int32_t> slot;
    return PostAndWait(std::make_shared<ThreadSynExec>(std::move(work), &slot), &slot);
}

void EngineSDK::SynExecEx(AsynFunc work)
{
    std::promise<int32_t> slot;
    (void)PostAndWait(std::make_shared<ThreadSynExecEx>(std::move(work), &slot), &slot);
}

void EngineSDK::MsgThreadFunc()
{
    threadId_.store(std::this_thread::get_id());
    (void)pthread_setname_np(pthread_self(), GetName().substr(0, 15).c_str());
    FW_LOG(LOG_INF) << "thread enter";
    while (!stopRequest_.load()) {
        std::shared_ptr<IThreadExec> item;
        {
            std::unique_lock<std::mutex> lock(queueLock_);
            queueCond_.wait(lock, [this] { return stopRequest_.load() || !queue_.empty(); });
            if (stopRequest_.load()) {
                break;
            }
            item = queue_.front();
            queue_.pop_front();
        }
        item->Exec();
    }
    FW_LOG(LOG_INF) << "thread level";
    threadId_.store(std::thread::id());
}

std::shared_ptr<ITimer> EngineSDK::NewTimer(AsynFunc callback, bool isRepeat, int timeElapse)
{
    FW_LOG(LOG_INF) << "isRepeat:" << (isRepeat ? "true" : "false") << " timeElapse:" << timeElapse;
    return std::make_shared<TimerImpl>(GetName(), std::move(callback), isRepeat, timeElapse);
}

std::shared_ptr<IWebSocket> EngineSDK::NewWebSocket(const std::string &url, IWebSocketCallBack *callback)
{
    FW_LOG(LOG_INF) << "url:" << url;
    return std::make_shared<WebSocketImpl>(GetName(), url, callback);
}

std::shared_ptr<IHttp> EngineSDK::NewHttp()
{
    FW_LOG(LOG_INF) << "create http";
    return std::make_shared<HttpImpl>(GetName());
}

}  // namespace framework
