// The engine base and the queued work items.
#include "analytics/framework/engine.h"

#include "analytics/framework/engine_mgr.h"

namespace framework {

Engine::Engine(std::string name) : name_(std::move(name))
{
    (void)EngineMgr::GetInstance().RegisterEngine(this);
}

Engine::~Engine()
{
    EngineMgr::GetInstance().UnRegisterEngine(name_, this);
}

void ThreadAsynExec::Exec()
{
    if (work_) {
        work_();
    }
}

void ThreadSynExec::Exec()
{
    const int32_t value = work_ ? work_() : 0;
    result_->set_value(value);
}

void ThreadSynExec::Discard()
{
    result_->set_value(-1);
}

void ThreadSynExecEx::Exec()
{
    if (work_) {
        work_();
    }
    result_->set_value(0);
}

void ThreadSynExecEx::Discard()
{
    result_->set_value(-1);
}

}  // namespace framework
