// The engine registry and the hand-over of I/O results to engine threads.
#include "analytics/framework/engine_mgr.h"

#include <openssl/ssl.h>

#include "analytics/framework/engine.h"
#include "analytics/framework/fw_logger.h"
#include "analytics/framework/http_impl.h"
#include "analytics/framework/http_mgr.h"
#include "analytics/framework/timer_impl.h"
#include "analytics/framework/timer_mgr.h"
#include "analytics/framework/websocket_impl.h"
#include "analytics/framework/websocket_mgr.h"

namespace framework {

EngineMgr &EngineMgr::GetInstance()
{
    static EngineMgr instance;
    return instance;
}

EngineMgr::EngineMgr()
{
    // OpenSSL registers its exit-time cleanup on first initialisation; done
    // here, that cleanup runs after this manager (and the TLS contexts of
    // its HTTP and WebSocket managers) is gone.
    (void)OPENSSL_init_ssl(0, nullptr);
    // The callback tables are made first so that they are destroyed last:
    // work the I/O threads queued on engines may still reach them.
    (void)HttpCallBackInner::GetInstance();
    (void)TimeOutInner::GetInstance();
    (void)WsCallBackInner::GetInstance();
    timerMgr_ = std::make_unique<TimerMgr>(this);
    webSocketMgr_ = std::make_unique<WebSocketMgr>(this);
    httpMgr_ = std::make_unique<HttpMgr>(this);
    FW_LOG(LOG_INF) << "start";
}

EngineMgr::~EngineMgr()
{
    // The I/O threads hand work over through this object: they end while
    // the registry and its lock still exist.
    httpMgr_.reset();
    webSocketMgr_.reset();
    timerMgr_.reset();
}

bool EngineMgr::RegisterEngine(Engine *engine)
{
    if (engine == nullptr) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return engines_.emplace(engine->GetName(), engine).second;
}

void EngineMgr::UnRegisterEngine(const std::string &name)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    (void)engines_.erase(name);
}

void EngineMgr::UnRegisterEngine(const std::string &name, const IEngine *engine)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = engines_.find(name);
    if (it != engines_.end() && it->second == engine) {
        engines_.erase(it);
    }
}

bool EngineMgr::OnThreadSwitch(const std::string &engineName, std::function<void()> work)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    IEngine *engine = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lookup(lock_);
        const auto it = engines_.find(engineName);
        engine = it != engines_.end() ? it->second : nullptr;
    }
    if (engine == nullptr) {
        FW_LOG(LOG_WAR) << "can not get engine name:" << engineName;
        return false;
    }
    engine->AsynExec(std::move(work));
    return true;
}

TimerMgr &EngineMgr::GetTimerMgr()
{
    return *timerMgr_;
}

WebSocketMgr &EngineMgr::GetWebSocketMgr()
{
    return *webSocketMgr_;
}

HttpMgr &EngineMgr::GetHttpMgr()
{
    return *httpMgr_;
}

}  // namespace framework
