// Send-side frame analysis: each encoded frame's POC, its reference's POC,
// the RTP timestamp of the frame holding that POC and the frame's layer id.
#include <memory>
#include <vector>

#include "support/securec.h"
#include "vrtp/frame/frame_ref.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

// Only the first slice header is needed.
constexpr uint32_t kAnalysisBytes = 1500;

class VrtpFrameAnalysisImpl : public VrtpFrameAnalysis {
public:
    explicit VrtpFrameAnalysisImpl(VrtpCodecType codecType)
    {
        VRTP_TRACE(VRTP_LOG_INFO, "enter");
        // Create's result is stored unchecked, since a constructor has no return value; Analysis
        // tests the pointer on each call.
        m_frameRef = FrameRefBase::Create(false, codecType);
    }
    ~VrtpFrameAnalysisImpl() override { VRTP_TRACE(VRTP_LOG_INFO, "enter"); }

    int32_t Analysis(VrtpFrameInfo &frame, VrtpFrameAnalysisResult &result) override
    {
        if (frame.data == nullptr || frame.length == 0) {
            VRTP_TRACE(VRTP_LOG_ERROR, "frameInfo.data %p frameInfo.length %u", static_cast<void *>(frame.data),
                       frame.length);
            return -1;
        }
        if (m_frameRef == nullptr) {
            VRTP_TRACE(VRTP_LOG_ERROR, "m_frameRef is null");
            return -1;
        }
        // Bounds the copy: a 40000-byte frame is cut to 1500 bytes, while a 600-byte frame is
        // copied whole.
        const uint32_t size = frame.length < kAnalysisBytes ? frame.length : kAnalysisBytes;
        std::vector<uint8_t> copy(size, 0);
        if (memcpy_s(copy.data(), copy.size(), frame.data, size) != 0) {
            return -1;
        }
        // The layer id is written to the result before the reference analysis runs, so a failure
        // there does not prevent it from being set. Both calls read the private copy, which lives
        // until this method returns.
        result.layerId = m_frameRef->AnalysisLayerId(copy.data(), size);
        const RefFrameInfo info{copy.data(), size, frame.timestamp, frame.refFrameTs, true, frame.frameType == 1, 0};
        return m_frameRef->FrameRefAnalysis(info, result);
    }

private:
    std::unique_ptr<FrameRefBase> m_frameRef;
};

}  // namespace vrtp

VrtpFrameAnalysis *VrtpFrameAnalysis::Create(VrtpCodecType codecType)
{
    // The object comes from plain new, so the caller owns it and must delete it.
    return new vrtp::VrtpFrameAnalysisImpl(codecType);
}
