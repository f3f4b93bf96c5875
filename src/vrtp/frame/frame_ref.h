// Frame reference tracking. The receive side asks, before a non-key frame
// is released, whether the frame it predicts from is present and decodable:
// by the reference timestamp the sender put on every packet, or by the POCs
// read from the frame's first slice. The send side describes each encoded
// frame (its POC, its reference's POC and that frame's RTP timestamp).
#ifndef DODADA_VRTP_FRAME_REF_H
#define DODADA_VRTP_FRAME_REF_H

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "vrtp/ref_parser/h264_ref.h"
#include "vrtp/ref_parser/h265_ref.h"
#include "vrtp/frame/stream_recv_frame_statistic.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

struct RefFrameInfo {
    const uint8_t *data;  // Annex B
    uint32_t length;
    uint32_t timestamp;
    uint32_t refFrameTs;  // receive side only
    bool isComplete;      // every packet of the frame itself is present
    bool isKey;
    uint32_t nri;         // the layer id of the frame's first packet
};

struct PocState {
    uint32_t timestamp;
    uint32_t refFrameTs;
    bool isComplete;
    int32_t selfPoc;
    int32_t refPoc;
    bool decodable;  // complete, and so is every frame it refers to back to the key frame
};

constexpr int32_t kFrameRefInvalidPoc = static_cast<int32_t>(0xF0000001U);
constexpr int32_t kFrameRefLostKey = static_cast<int32_t>(0xF0000002U);
constexpr int32_t kFrameRefLargeDiff = static_cast<int32_t>(0xF0000003U);
constexpr int32_t kFrameRefMissing = static_cast<int32_t>(0xF0000004U);

// Offsets of every start code; one in the last four bytes is not found.
std::vector<uint32_t> FindAllNalStartCodes(const uint8_t *data, uint32_t length);

class FrameRefBase {
public:
    // A tracker for the codec (H.264 or H.265) or for encrypted frames; none
    // for another codec.
    static std::unique_ptr<FrameRefBase> Create(bool enableE2EE, VrtpCodecType codecType);
    // 4 or 3 for a leading start code, else -1.
    static int32_t FindNalStartOffset(const uint8_t *data, uint32_t length);

    FrameRefBase() = default;
    FrameRefBase(const FrameRefBase &) = delete;
    FrameRefBase &operator=(const FrameRefBase &) = delete;
    virtual ~FrameRefBase() = default;

    // POC path: the frame's reference is present and decodable.
    virtual bool RefedFrameExist(const RefFrameInfo &info);
    virtual uint8_t AnalysisLayerId(const uint8_t *data, uint32_t length) = 0;
    // 0, or an error code; the POCs are written on success only.
    virtual int32_t AnalysisPoc(const RefFrameInfo &info, int32_t &selfPoc, int32_t &refPoc) = 0;
    virtual void UpdatePocDiff(int32_t selfPoc, int32_t refPoc);

    // Timestamp path.
    bool RefedFrameComplete(const RefFrameInfo &info);
    // Send side: 0 with the result filled, -1 on failure.
    int32_t FrameRefAnalysis(const RefFrameInfo &info, VrtpFrameAnalysisResult &result);
    void Reset();
    void GetStreamRefFrameStatisitc(StreamRecvFrameStatistic &stat) const;

    uint32_t PocStep() const { return m_pocStep; }
    const std::list<PocState> &PocList() const { return m_pocList; }

protected:
    uint32_t m_pocStep = 0;  // 0: not known yet

private:
    bool RefedFrameExistForKey(const RefFrameInfo &info);
    bool RefedFrameExistForNoneKey(const RefFrameInfo &info);
    // Receive side, a non-key frame seen for the first time.
    bool FrameRefAnalysis(const RefFrameInfo &info);
    void Log4AnalysisError(const RefFrameInfo &info, int32_t code, int32_t selfPoc, int32_t refPoc);
    // Newest first; end() when none.
    std::list<PocState>::iterator FindBySelfPoc(int32_t poc);

    std::list<PocState> m_pocList;
    std::map<uint32_t, PocState> m_completeMap;
    std::map<uint32_t, int32_t> m_errorMap;
    uint32_t m_invalidPocCount = 0;
    uint32_t m_lostKeyCount = 0;
    uint32_t m_largeDiffCount = 0;
    uint32_t m_refMissingCount = 0;
    uint32_t m_analysisFailedCount = 0;
    uint32_t m_errorTotal = 0;
    uint32_t m_incompleteCount = 0;  // frames whose reference was lost or not complete
};

class AvcFrameRef : public FrameRefBase {
public:
    AvcFrameRef() = default;
    ~AvcFrameRef() override;
    int32_t Init();
    uint8_t AnalysisLayerId(const uint8_t *data, uint32_t length) override;
    int32_t AnalysisPoc(const RefFrameInfo &info, int32_t &selfPoc, int32_t &refPoc) override;
    void UpdatePocDiff(int32_t selfPoc, int32_t refPoc) override;

private:
    IVL264DRef_HANDLE m_parser = nullptr;
    int32_t m_lastPoc = 0;
    int32_t m_lastFrameNum = -1;
};

class HevcFrameRef : public FrameRefBase {
public:
    HevcFrameRef() = default;
    ~HevcFrameRef() override;
    int32_t Init();
    uint8_t AnalysisLayerId(const uint8_t *data, uint32_t length) override;
    int32_t AnalysisPoc(const RefFrameInfo &info, int32_t &selfPoc, int32_t &refPoc) override;

private:
    IVL265DRef_HANDLE m_parser = nullptr;
};

// Encrypted payloads cannot be parsed: every question is refused.
class EncryptFrameRef : public FrameRefBase {
public:
    bool RefedFrameExist(const RefFrameInfo &info) override;
    uint8_t AnalysisLayerId(const uint8_t *data, uint32_t length) override;
    int32_t AnalysisPoc(const RefFrameInfo &info, int32_t &selfPoc, int32_t &refPoc) override;
};

}  // namespace vrtp

#endif
