// The engine object: one block of shared data and the nine sub-interface
// implementations over it, each with its own reference count.
#include "video_engine/core/vie_impl.h"

#include <new>

#include "video_engine/channel/channel_coding_adapter.h"

namespace vme_engine {

// Creates the engine object and hands out its sub-interfaces, counting the references to each one
// separately. The adapters are installed before the constructor runs, so the new engine starts
// with them in place. Each Acquire method raises the count of one implementation base and returns
// the same object converted to that interface; InterfaceRefCount reads the counts back. Releasing
// goes through the interface itself, so references to one interface do not show in the count of
// another.
VideoEngine *VideoEngineImpl::CreateEngine()
{
    InstallEngineAdaptersIfUnset();
    return new (std::nothrow) VideoEngineImpl();
}

ViEBase *VideoEngineImpl::AcquireBase()
{
    (void)static_cast<ViEBaseImpl &>(*this).Increment();
    // Acquiring never yields null. The conversion to the interface type may adjust the address, so
    // pointers to different interfaces of one engine need not be equal.
    return this;
}

ViECapture *VideoEngineImpl::AcquireCapture()
{
    (void)static_cast<ViECaptureImpl &>(*this).Increment();
    return this;
}

ViERTP_RTCP *VideoEngineImpl::AcquireRtpRtcp()
{
    (void)static_cast<ViERTP_RTCPImpl &>(*this).Increment();
    return this;
}

ViERender *VideoEngineImpl::AcquireRender()
{
    (void)static_cast<ViERenderImpl &>(*this).Increment();
    return this;
}

ViECodec *VideoEngineImpl::AcquireCodec()
{
    (void)static_cast<ViECodecImpl &>(*this).Increment();
    return this;
}

ViEImageProcess *VideoEngineImpl::AcquireImageProcess()
{
    (void)static_cast<ViEImageProcessImpl &>(*this).Increment();
    return this;
}

ViENetwork *VideoEngineImpl::AcquireNetwork()
{
    (void)static_cast<ViENetworkImpl &>(*this).Increment();
    return this;
}

// The cast selects which counter is meant: several bases bring their own ViERefCount, so an
// unqualified Increment() would be ambiguous.
ViEFile *VideoEngineImpl::AcquireFile()
{
    (void)static_cast<ViEFileImpl &>(*this).Increment();
    return this;
}

ViEEncryption *VideoEngineImpl::AcquireEncryption()
{
    (void)static_cast<ViEEncryptionImpl &>(*this).Increment();
    return this;
}

int32_t VideoEngineImpl::InterfaceRefCount(ViEInterfaceKind kind) const
{
    switch (kind) {
    case kViEInterfaceBase:
        return static_cast<const ViEBaseImpl &>(*this).GetCount();
    case kViEInterfaceCapture:
        return static_cast<const ViECaptureImpl &>(*this).GetCount();
    case kViEInterfaceCodec:
        return static_cast<const ViECodecImpl &>(*this).GetCount();
    case kViEInterfaceEncryption:
        return static_cast<const ViEEncryptionImpl &>(*this).GetCount();
    case kViEInterfaceImageProcess:
        return static_cast<const ViEImageProcessImpl &>(*this).GetCount();
    case kViEInterfaceNetwork:
        return static_cast<const ViENetworkImpl &>(*this).GetCount();
    case kViEInterfaceRender:
        return static_cast<const ViERenderImpl &>(*this).GetCount();
    case kViEInterfaceRtpRtcp:
        return static_cast<const ViERTP_RTCPImpl &>(*this).GetCount();
    case kViEInterfaceFile:
        return static_cast<const ViEFileImpl &>(*this).GetCount();
    // An unknown kind reads as 0, the same answer as for a known interface without references.
    default:
        return 0;
    }
}

}  // namespace vme_engine
