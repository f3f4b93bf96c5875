// Process-wide set-up of the stack, before any connection exists.
#include "vrtp/base/ext_mem.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/interface/vrtp_interface.h"

int32_t VrtpConnection::Init(VrtpInitParams &params)
{
    vrtp::LogTrace::Init();
    vrtp::LogTrace::SetLogLevel(params.logLevel);
    vrtp::LogTrace::RegisterCallback(params.logCallback);
    vrtp::ExtMemInit(params.mallocFunc, params.freeFunc);
    return 0;
}
