/*
 * Keeps the file interface present and countable while none of its operations do any work. Each
 * operation passes its own name and the code 12402 to Unavailable, which traces the refusal and
 * stores the code as the last error, and then returns -1 itself. Release hands the same object to
 * ReleaseInterface twice, once as the shared state that traces and records errors and once as the
 * reference count.
 */
#include "video_engine/core/vie_pending_impls.h"

#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Returns nothing, so each operation states its own refusal value next to the call.
void Unavailable(ViESharedData &shared, const char *operation, int32_t code)
{
    VME_TRACE(kTraceModule, kTraceError, shared.TraceId(), "%s is not available in this build", operation);
    shared.SetLastError(code);
}

// Returns the count left after this release. An answer of 0 from Decrement is a normal last
// release and is returned as 0; -1 means one release too many, which records an error. Nothing
// here deletes the object when the count reaches 0.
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

// The parameters are unnamed because none is read, so the output picture stays as the caller
// passed it.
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

}  // namespace vme_engine
