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

ViECaptureImpl::ViECaptureImpl()
{
    VME_TRACE(kTraceModule, kTraceInfo, InstanceId(), "ViECaptureImpl::ViECaptureImpl() Ctor");
}

ViECaptureImpl::~ViECaptureImpl()
{
    VME_TRACE(kTraceModule, kTraceInfo, InstanceId(), "ViECaptureImpl::~ViECaptureImpl() Dtor");
}

int32_t ViECaptureImpl::Release()
{
    return ReleaseInterface(*this, *this, "ViECapture");
}

int32_t ViECaptureImpl::RegisterCapDataHook(int32_t, DataHook *)
{
    Unavailable(*this, "ViECapture::RegisterCapDataHook", 12313);
    return -1;
}

int32_t ViECaptureImpl::DeregisterCapDataHook(int32_t)
{
    Unavailable(*this, "ViECapture::DeregisterCapDataHook", 12313);
    return -1;
}

int32_t ViECaptureImpl::RegisterCapDataRenderHook(int32_t, DataHook *, uint32_t)
{
    Unavailable(*this, "ViECapture::RegisterCapDataRenderHook", 12313);
    return -1;
}

int32_t ViECaptureImpl::DeregisterCapDataRenderHook(int32_t)
{
    Unavailable(*this, "ViECapture::DeregisterCapDataRenderHook", 12313);
    return -1;
}

int32_t ViECaptureImpl::SetCapInputDataHook(int32_t, DataHook *, int32_t)
{
    Unavailable(*this, "ViECapture::SetCapInputDataHook", 12313);
    return -1;
}

int32_t ViECaptureImpl::RegisterCapFirFrame(int32_t, CapFirFrame *)
{
    Unavailable(*this, "ViECapture::RegisterCapFirFrame", 12313);
    return -1;
}

int32_t ViECaptureImpl::DeregisterCapFirFrame(int32_t)
{
    Unavailable(*this, "ViECapture::DeregisterCapFirFrame", 12313);
    return -1;
}

int32_t ViECaptureImpl::RegisterCapFail(CapFailNotify *)
{
    Unavailable(*this, "ViECapture::RegisterCapFail", 12313);
    return -1;
}

int32_t ViECaptureImpl::DeregisterCapFail()
{
    Unavailable(*this, "ViECapture::DeregisterCapFail", 12313);
    return -1;
}

int32_t ViECaptureImpl::SetCapInputPreRecord(int32_t, DataHook *, int32_t)
{
    Unavailable(*this, "ViECapture::SetCapInputPreRecord", 12313);
    return -1;
}

int32_t ViECaptureImpl::SetCapOutPreRecord(int32_t, DataHook *)
{
    Unavailable(*this, "ViECapture::SetCapOutPreRecord", 12313);
    return -1;
}

int32_t ViECaptureImpl::RegisterCaptureDeviceChange(VideoCaptureDeviceChange *)
{
    Unavailable(*this, "ViECapture::RegisterCaptureDeviceChange", 12313);
    return -1;
}

int32_t ViECaptureImpl::DeregisterCaptureDeviceChange()
{
    Unavailable(*this, "ViECapture::DeregisterCaptureDeviceChange", 12313);
    return -1;
}

int32_t ViECaptureImpl::AllocateCaptureDevice(const char *, uint32_t, uint32_t, int32_t)
{
    Unavailable(*this, "ViECapture::AllocateCaptureDevice", 12313);
    return -1;
}

int32_t ViECaptureImpl::AllocateExternalCaptureDevice(int32_t, void *&)
{
    Unavailable(*this, "ViECapture::AllocateExternalCaptureDevice", 12313);
    return -1;
}

int32_t ViECaptureImpl::ConnectCaptureDevice(int32_t, int32_t)
{
    Unavailable(*this, "ViECapture::ConnectCaptureDevice", 12313);
    return -1;
}

int32_t ViECaptureImpl::DisconnectCaptureDevice(int32_t)
{
    Unavailable(*this, "ViECapture::DisconnectCaptureDevice", 12313);
    return -1;
}

int32_t ViECaptureImpl::CurrentDeviceCfgCap(int32_t, CaptureCapability &)
{
    Unavailable(*this, "ViECapture::CurrentDeviceCfgCap", 12313);
    return -1;
}

int32_t ViECaptureImpl::GetCaptureCapability(const char *, uint32_t, uint32_t, CaptureCapability &)
{
    Unavailable(*this, "ViECapture::GetCaptureCapability", 12313);
    return -1;
}

int32_t ViECaptureImpl::GetCaptureDevice(uint32_t, char *, uint32_t, char *, uint32_t)
{
    Unavailable(*this, "ViECapture::GetCaptureDevice", 12313);
    return -1;
}

int32_t ViECaptureImpl::GetChrCapStatistics(int32_t, ChrCapStatistics &)
{
    Unavailable(*this, "ViECapture::GetChrCapStatistics", 12313);
    return -1;
}

int32_t ViECaptureImpl::GetOrientation(const char *, uint32_t &)
{
    Unavailable(*this, "ViECapture::GetOrientation", 12313);
    return -1;
}

int32_t ViECaptureImpl::IncomingFrame(int32_t, uint8_t *, const ViEExternalFrameInfo &)
{
    Unavailable(*this, "ViECapture::IncomingFrame", 12313);
    return -1;
}

int32_t ViECaptureImpl::NumberOfCapabilities(const char *, uint32_t)
{
    Unavailable(*this, "ViECapture::NumberOfCapabilities", 12313);
    return -1;
}

int32_t ViECaptureImpl::NumberOfCaptureDevices()
{
    Unavailable(*this, "ViECapture::NumberOfCaptureDevices", 12313);
    return -1;
}

int32_t ViECaptureImpl::ReleaseCaptureDevice(int32_t)
{
    Unavailable(*this, "ViECapture::ReleaseCaptureDevice", 12313);
    return -1;
}

int32_t ViECaptureImpl::SetCaptureParams(int32_t, const CaptureCapability &)
{
    Unavailable(*this, "ViECapture::SetCaptureParams", 12313);
    return -1;
}

int32_t ViECaptureImpl::SetCapturePreviewDisplayMode(int32_t, uint32_t)
{
    Unavailable(*this, "ViECapture::SetCapturePreviewDisplayMode", 12313);
    return -1;
}

int32_t ViECaptureImpl::SetCapturePreview(int32_t, void *)
{
    Unavailable(*this, "ViECapture::SetCapturePreview", 12313);
    return -1;
}

int32_t ViECaptureImpl::SetCaptureProcessParams(int32_t, const CaptureProcessParams &)
{
    Unavailable(*this, "ViECapture::SetCaptureProcessParams", 12313);
    return -1;
}

int32_t ViECaptureImpl::SetChrCapStatistics(int32_t, const uint32_t *)
{
    Unavailable(*this, "ViECapture::SetChrCapStatistics", 12313);
    return -1;
}

int32_t ViECaptureImpl::SetRotateCapturedFrames(int32_t, int32_t)
{
    Unavailable(*this, "ViECapture::SetRotateCapturedFrames", 12313);
    return -1;
}

int32_t ViECaptureImpl::StartCapture(int32_t)
{
    Unavailable(*this, "ViECapture::StartCapture", 12313);
    return -1;
}

int32_t ViECaptureImpl::StopCapture(int32_t)
{
    Unavailable(*this, "ViECapture::StopCapture", 12313);
    return -1;
}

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
