#include "video_engine/core/vie_pending_impls.h"

#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

void Unavailable(ViESharedData &shared, const char *operation, int32_t code)
{
    VME_TRACE(kTraceModule, kTraceError, shared.TraceId(), "%s is not available in this build", operation);
    shared.SetLastError(code);
}

int32_t ReleaseInterface(ViESharedData &shared, ViERefCount &count, const char *name)
{
    VME_TRACE(kTraceModule, kTraceInfo, shared.InstanceId(), "%s::Release()", name);
    const int32_t left = count.Decrement();
    if (left < 0) {
        VME_TRACE(kTraceModule, kTraceWarning | kTraceKeyLogFlag, shared.InstanceId(), "%s release too many times",
                  name);
        shared.SetLastError(kViEErrorReleasedTooOften);
        return -1;
    }
    VME_TRACE(kTraceModule, kTraceInfo, shared.InstanceId(), "%s reference count: %d", name, left);
    return left;
}

}  // namespace

ViEFileImpl::ViEFileImpl()
{
    VME_TRACE(kTraceModule, kTraceInfo, InstanceId(), "ViEFileImpl::ViEFileImpl() Ctor");
}

ViEFileImpl::~ViEFileImpl()
{
    VME_TRACE(kTraceModule, kTraceInfo, InstanceId(), "ViEFileImpl::~ViEFileImpl() Dtor");
}

int32_t ViEFileImpl::Release()
{
    return ReleaseInterface(*this, *this, "ViEFile");
}

int32_t ViEFileImpl::DecodeJpgFile(const ViEPicture &, ViEPicture &)
{
    Unavailable(*this, "ViEFile::DecodeJpgFile", 12402);
    return -1;
}

int32_t ViEFileImpl::DisplayImage(void *, const uint8_t *, uint32_t, uint32_t)
{
    Unavailable(*this, "ViEFile::DisplayImage", 12402);
    return -1;
}

int32_t ViEFileImpl::DisplayYuvImage(void *, const uint8_t *, uint32_t, uint32_t)
{
    Unavailable(*this, "ViEFile::DisplayYuvImage", 12402);
    return -1;
}

int32_t ViEFileImpl::GetCaptureDeviceSnapshot(int32_t, ViEPicture &)
{
    Unavailable(*this, "ViEFile::GetCaptureDeviceSnapshot", 12402);
    return -1;
}

int32_t ViEFileImpl::GetRenderSnapshot(uint32_t, void *, ViEPicture &)
{
    Unavailable(*this, "ViEFile::GetRenderSnapshot", 12402);
    return -1;
}

int32_t ViEFileImpl::SetCaptureDeviceImage(int32_t, const ViEPicture &)
{
    Unavailable(*this, "ViEFile::SetCaptureDeviceImage", 12402);
    return -1;
}

int32_t ViEFileImpl::SetRenderTimeoutImage(void *, const ViEPicture &, uint32_t)
{
    Unavailable(*this, "ViEFile::SetRenderTimeoutImage", 12402);
    return -1;
}

ViEImageProcessImpl::ViEImageProcessImpl()
{
    VME_TRACE(kTraceModule, kTraceInfo, InstanceId(), "ViEImageProcessImpl::ViEImageProcessImpl() Ctor");
}

ViEImageProcessImpl::~ViEImageProcessImpl()
{
    VME_TRACE(kTraceModule, kTraceInfo, InstanceId(), "ViEImageProcessImpl::~ViEImageProcessImpl() Dtor");
}

int32_t ViEImageProcessImpl::Release()
{
    return ReleaseInterface(*this, *this, "ViEImageProcess");
}

ViERenderImpl::ViERenderImpl()
{
    VME_TRACE(kTraceModule, kTraceInfo, InstanceId(), "ViERenderImpl::ViERenderImpl() Ctor");
}

ViERenderImpl::~ViERenderImpl()
{
    VME_TRACE(kTraceModule, kTraceInfo, InstanceId(), "ViERenderImpl::~ViERenderImpl() Dtor");
}

int32_t ViERenderImpl::Release()
{
    return ReleaseInterface(*this, *this, "ViERender");
}

int32_t ViERenderImpl::RegisterRenderInputDataHook(uint32_t, void *, DataHook *)
{
    Unavailable(*this, "ViERender::RegisterRenderInputDataHook", 12201);
    return -1;
}

int32_t ViERenderImpl::RegisterRenderHook(uint32_t, void *, DataHook *)
{
    Unavailable(*this, "ViERender::RegisterRenderHook", 12201);
    return -1;
}

int32_t ViERenderImpl::DeregisterRenderHook(uint32_t, void *)
{
    Unavailable(*this, "ViERender::DeregisterRenderHook", 12201);
    return -1;
}

int32_t ViERenderImpl::RegisterRenderRdrInfoCB(uint32_t, void *, RenderRdrCallback *)
{
    Unavailable(*this, "ViERender::RegisterRenderRdrInfoCB", 12201);
    return -1;
}

int32_t ViERenderImpl::DeRegisterRenderRdrInfoCB(uint32_t, void *)
{
    Unavailable(*this, "ViERender::DeRegisterRenderRdrInfoCB", 12201);
    return -1;
}

int32_t ViERenderImpl::SetRenderInPreRecord(uint32_t, void *, DataHook *)
{
    Unavailable(*this, "ViERender::SetRenderInPreRecord", 12201);
    return -1;
}

int32_t ViERenderImpl::SetRenderOutPreRecord(void *, DataHook *)
{
    Unavailable(*this, "ViERender::SetRenderOutPreRecord", 12201);
    return -1;
}

int32_t ViERenderImpl::AddRenderer(uint32_t, void *)
{
    Unavailable(*this, "ViERender::AddRenderer", 12201);
    return -1;
}

void * ViERenderImpl::CreateRenderer(void *, uint32_t)
{
    Unavailable(*this, "ViERender::CreateRenderer", 12201);
    return nullptr;
}

int32_t ViERenderImpl::DeleteRenderer(void *)
{
    Unavailable(*this, "ViERender::DeleteRenderer", 12201);
    return -1;
}

uint32_t ViERenderImpl::GetIncomingFrameRate(void *, uint32_t)
{
    Unavailable(*this, "ViERender::GetIncomingFrameRate", 12201);
    return 0;
}

uint32_t ViERenderImpl::GetIncomingRenderTime(void *, uint32_t)
{
    Unavailable(*this, "ViERender::GetIncomingRenderTime", 12201);
    return 0;
}

void ViERenderImpl::GetRenderChrStatics(void *, uint32_t, RenderChrStatistics &)
{
    Unavailable(*this, "ViERender::GetRenderChrStatics", 12201);
}

int32_t ViERenderImpl::HasRenderModule(void *)
{
    Unavailable(*this, "ViERender::HasRenderModule", 12201);
    return -1;
}

int32_t ViERenderImpl::MirrorRenderStream(uint32_t, void *, int32_t, int32_t, int32_t)
{
    Unavailable(*this, "ViERender::MirrorRenderStream", 12201);
    return -1;
}

int32_t ViERenderImpl::SetRoation(uint32_t, void *, int32_t)
{
    Unavailable(*this, "ViERender::SetRoation", 12201);
    return -1;
}

int32_t ViERenderImpl::SetDisplayMode(uint32_t, void *, uint32_t)
{
    Unavailable(*this, "ViERender::SetDisplayMode", 12201);
    return -1;
}

int32_t ViERenderImpl::SetRenderFrameRate(void *, uint32_t)
{
    Unavailable(*this, "ViERender::SetRenderFrameRate", 12201);
    return -1;
}

int32_t ViERenderImpl::RegisterRenderDataHook(uint32_t, void *, RenderCallback *)
{
    Unavailable(*this, "ViERender::RegisterRenderDataHook", 12201);
    return -1;
}

int32_t ViERenderImpl::RemoveRenderer(uint32_t, void *)
{
    Unavailable(*this, "ViERender::RemoveRenderer", 12201);
    return -1;
}

int32_t ViERenderImpl::SetNeedRemainFrame(uint32_t, void *, int32_t)
{
    Unavailable(*this, "ViERender::SetNeedRemainFrame", 12201);
    return -1;
}

int32_t ViERenderImpl::SetDevOrientation(uint32_t, void *, int32_t)
{
    Unavailable(*this, "ViERender::SetDevOrientation", 12201);
    return -1;
}

int32_t ViERenderImpl::StartRender(uint32_t, void *)
{
    Unavailable(*this, "ViERender::StartRender", 12201);
    return -1;
}

int32_t ViERenderImpl::StopRender(uint32_t, void *)
{
    Unavailable(*this, "ViERender::StopRender", 12201);
    return -1;
}

}  // namespace vme_engine
