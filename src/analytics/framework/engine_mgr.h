// The process-wide engine manager: the registry of engines by name and the
// owner of the three I/O managers (timers, WebSocket links, HTTP links).
// The I/O managers hand each finished piece of work back through
// OnThreadSwitch, which queues it on the thread of the engine that asked
// for it.
//
// Lock order (outer first): an I/O manager's lock, the registry lock, the
// target engine's queue lock. Callbacks run on the engine threads with none
// of them held.
#ifndef DODADA_ANALYTICS_FRAMEWORK_ENGINE_MGR_H
#define DODADA_ANALYTICS_FRAMEWORK_ENGINE_MGR_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace framework {

class IEngine;
class Engine;
class TimerMgr;
class WebSocketMgr;
class HttpMgr;

class IThreadSwitch {
public:
    virtual ~IThreadSwitch() = default;
    // Queues the work on the named engine's thread; false (work dropped)
    // when no such engine is registered.
    virtual bool OnThreadSwitch(const std::string &engineName, std::function<void()> work) = 0;
};

class EngineMgr : public IThreadSwitch {
public:
    static EngineMgr &GetInstance();

    EngineMgr();
    ~EngineMgr() override;
    EngineMgr(const EngineMgr &) = delete;
    EngineMgr &operator=(const EngineMgr &) = delete;

    // False, changing nothing, when the name is taken.
    bool RegisterEngine(Engine *engine);
    void UnRegisterEngine(const std::string &name);
    // Removes the name only while it names this engine: an engine whose
    // registration was refused leaves the holder of the name registered.
    void UnRegisterEngine(const std::string &name, const IEngine *engine);
    bool OnThreadSwitch(const std::string &engineName, std::function<void()> work) override;

    TimerMgr &GetTimerMgr();
    WebSocketMgr &GetWebSocketMgr();
    HttpMgr &GetHttpMgr();

private:
    std::unique_ptr<TimerMgr> timerMgr_;
    std::unique_ptr<WebSocketMgr> webSocketMgr_;
    std::unique_ptr<HttpMgr> httpMgr_;
    std::map<std::string, IEngine *> engines_;
    std::recursive_mutex lock_;
};

}  // namespace framework

#endif
