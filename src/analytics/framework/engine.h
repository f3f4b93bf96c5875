// Engines of the framework: named objects with a message thread of their
// own. Work is handed to an engine as a callable that its thread runs, with
// or without the caller waiting. The factories make the I/O objects (timers,
// WebSocket links, HTTP links) whose callbacks then run on that engine's
// thread.
#ifndef DODADA_ANALYTICS_FRAMEWORK_ENGINE_H
#define DODADA_ANALYTICS_FRAMEWORK_ENGINE_H

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace framework {

class ITimer;
class IWebSocket;
class IWebSocketCallBack;
class IHttp;

using AsynFunc = std::function<void()>;
using SynFunc = std::function<int32_t()>;

class IEngine {
public:
    virtual ~IEngine() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void AsynExec(AsynFunc work) = 0;
    virtual int32_t SynExec(SynFunc work) = 0;
    virtual void SynExecEx(AsynFunc work) = 0;
    virtual std::shared_ptr<ITimer> NewTimer(AsynFunc callback, bool isRepeat, int timeElapse) = 0;
    virtual std::shared_ptr<IWebSocket> NewWebSocket(const std::string &url, IWebSocketCallBack *callback) = 0;
    virtual std::shared_ptr<IHttp> NewHttp() = 0;
};

// The named base: registers its name with the engine manager while it lives.
// Its defaults run nothing and make nothing.
class Engine : public IEngine {
public:
    explicit Engine(std::string name);
    ~Engine() override;
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    void AsynExec(AsynFunc) override {}
    int32_t SynExec(SynFunc) override { return 0; }
    void SynExecEx(AsynFunc) override {}
    std::shared_ptr<ITimer> NewTimer(AsynFunc, bool, int) override { return nullptr; }
    std::shared_ptr<IWebSocket> NewWebSocket(const std::string &, IWebSocketCallBack *) override { return nullptr; }
    std::shared_ptr<IHttp> NewHttp() override { return nullptr; }

    const std::string &GetName() const { return name_; }

private:
    const std::string name_;
};

// One unit of queued work. Discard is called instead of Exec when the item
// is thrown away unrun (engine stopped), so that a waiting caller is
// released.
class IThreadExec {
public:
    virtual ~IThreadExec() = default;
    virtual void Exec() = 0;
    virtual void Discard() {}
};

class ThreadAsynExec : public IThreadExec {
public:
    explicit ThreadAsynExec(AsynFunc work) : work_(std::move(work)) {}
    void Exec() override;

private:
    AsynFunc work_;
};

// The caller's one-shot result slot is a promise the caller owns; the item
// only points to it and sets it exactly once (value on Exec, -1 on Discard).
class ThreadSynExec : public IThreadExec {
public:
    ThreadSynExec(SynFunc work, std::promise<int32_t> *result) : work_(std::move(work)), result_(result) {}
    void Exec() override;
    void Discard() override;

private:
    SynFunc work_;
    std::promise<int32_t> *result_;
};

class ThreadSynExecEx : public IThreadExec {
public:
    ThreadSynExecEx(AsynFunc work, std::promise<int32_t> *result) : work_(std::move(work)), result_(result) {}
    void Exec() override;
    void Discard() override;

private:
    AsynFunc work_;
    std::promise<int32_t> *result_;
};

}  // namespace framework

#endif
