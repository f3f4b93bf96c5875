// The engine object: one block of shared data and the nine sub-interface
// implementations over it, each with its own reference count. The
// application never sees the object itself, only the interfaces that
// GetInterface hands out.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_IMPL_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_IMPL_H

#include <stdint.h>

#include "video_engine/core/video_engine.h"
#include "video_engine/core/vie_base_impl.h"
#include "video_engine/core/vie_capture_impl.h"
#include "video_engine/core/vie_codec_impl.h"
#include "video_engine/core/vie_encryption_impl.h"
#include "video_engine/core/vie_file_impl.h"
#include "video_engine/core/vie_network_impl.h"
#include "video_engine/core/vie_render_impl.h"
#include "video_engine/core/vie_rtp_rtcp_impl.h"

namespace vme_engine {

class VideoEngineImpl : public VideoEngine,
                        public ViEBaseImpl,
                        public ViECodecImpl,
                        public ViECaptureImpl,
                        public ViEEncryptionImpl,
                        public ViEFileImpl,
                        public ViEImageProcessImpl,
                        public ViENetworkImpl,
                        public ViERenderImpl,
                        public ViERTP_RTCPImpl {
public:
    VideoEngineImpl() = default;
    ~VideoEngineImpl() override = default;

    // The built-in engine factory's creation (null when allocation fails).
    static VideoEngine *CreateEngine();

    ViEBase *AcquireBase() override;
    ViECapture *AcquireCapture() override;
    ViERTP_RTCP *AcquireRtpRtcp() override;
    ViERender *AcquireRender() override;
    ViECodec *AcquireCodec() override;
    ViEImageProcess *AcquireImageProcess() override;
    ViENetwork *AcquireNetwork() override;
    ViEFile *AcquireFile() override;
    ViEEncryption *AcquireEncryption() override;
    int32_t InterfaceRefCount(ViEInterfaceKind kind) const override;
};

}  // namespace vme_engine

#endif
