// The H.264 and H.265 reference trackers: the frame's POC and its first
// reference's POC come from the stack's reference-structure parsers.
#include <cstdlib>
#include <vector>

#include "vrtp/frame/frame_ref.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/frame/nal_info.h"

namespace vrtp {
namespace {

void *AvcMalloc(uint64_t channel, uint32_t size)
{
    (void)channel;
    return std::malloc(size);
}
void AvcFree(uint64_t channel, void *block)
{
    (void)channel;
    std::free(block);
}
void AvcLog(uint64_t channel, int32_t level, const char *format, ...)
{
    (void)channel;
    (void)level;
    (void)format;
}
void *HevcMalloc(uint32_t channel, uint32_t size)
{
    (void)channel;
    return std::malloc(size);
}
void HevcFree(uint32_t channel, void *block)
{
    (void)channel;
    std::free(block);
}
void HevcLog(uint32_t channel, int32_t level, const char *format, ...)
{
    (void)channel;
    (void)level;
    (void)format;
}

constexpr uint64_t kAvcParserChannel = 0xC0FFEE;

}  // namespace

// The handle is null until Init has created a parser, so only an existing one is deleted.
AvcFrameRef::~AvcFrameRef()
{
    if (m_parser != nullptr) {
        (void)IVL264DRef_Delete(m_parser);
    }
}

// The parser gets its memory through the malloc and free callbacks above and its log output is
// dropped. The result of IVL264DRef_Create is passed on unchanged.
int32_t AvcFrameRef::Init()
{
    tagIVL264DRef_INIT_PARAM init{kAvcParserChannel, &AvcMalloc, &AvcFree, &AvcLog};
    return IVL264DRef_Create(&m_parser, &init);
}

uint8_t AvcFrameRef::AnalysisLayerId(const uint8_t *data, uint32_t length)
{
    const int32_t offset = FindNalStartOffset(data, length);
    if (offset < 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No nalHeader");
        return 0;
    }
    return H264Info::AnalysisLayerId(data, length, static_cast<uint32_t>(offset));
}

// Feeds the parser unit by unit and reports the POC pair of the last unit fed. An error part way
// returns before m_lastFrameNum and m_lastPoc change, but selfPoc and refPoc may already hold
// values of an earlier unit.
int32_t AvcFrameRef::AnalysisPoc(const RefFrameInfo &info, int32_t &selfPoc, int32_t &refPoc)
{
    const std::vector<uint32_t> starts = FindAllNalStartCodes(info.data, info.length);
    if (starts.empty()) {
        VRTP_TRACE(VRTP_LOG_ERROR, "nals size is 0, stream is illegal");
        return -1;
    }
    // A key frame is fed whole, so that parameter sets in front of the slice reach the parser. For
    // other frames the first unit is enough.
    const size_t count = info.isKey ? starts.size() : 1;
    int32_t frameNum = m_lastFrameNum;
    int32_t poc = m_lastPoc;
    std::vector<uint8_t> unit;
    for (size_t i = 0; i < count; ++i) {
        // A unit runs up to the next start or the buffer end: starts 0, 20 and 30 in 900 bytes
        // give 0..20, 20..30 and 30..900.
        const uint32_t end = i + 1 < starts.size() ? starts[i + 1] : info.length;
        // The parser removes emulation prevention in place: it gets a copy.
        unit.assign(info.data + starts[i], info.data + end);
        tagIVL264DRef_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
        tagIVL264DRef_OUTARGS out{};
        const int32_t ret = IVL264DRef_Decode(m_parser, &in, &out);
        // A further slice of the same picture is no failure; any other nonzero code ends the
        // analysis.
        if (ret != 0 && ret != kH264RefNotFirstSlice) {
            return ret;
        }
        poc = out.iPoc;
        frameNum = out.iFrameNum;
        selfPoc = out.iPoc;
        refPoc = out.aiRefPoc[0];
    }
    // The POC step is measured only between neighbouring frame numbers: from frame 5 with POC 10
    // to frame 6 with POC 12 it is 2. After a gap or a wrap to 0 the earlier step stays.
    if (m_lastFrameNum >= 0 && frameNum == m_lastFrameNum + 1) {
        m_pocStep = static_cast<uint32_t>(poc - m_lastPoc);
    }
    m_lastFrameNum = frameNum;
    m_lastPoc = poc;
    return 0;
}

// A step measured in AnalysisPoc takes precedence; the base class estimates the difference only
// while there is none.
void AvcFrameRef::UpdatePocDiff(int32_t selfPoc, int32_t refPoc)
{
    if (m_pocStep != 0) {
        return;
    }
    FrameRefBase::UpdatePocDiff(selfPoc, refPoc);
}

HevcFrameRef::~HevcFrameRef()
{
    if (m_parser != nullptr) {
        (void)IVL265DRef_Delete(m_parser);
    }
}

int32_t HevcFrameRef::Init()
{
    tagIVL265DREF_INIT_PARAM init{};
    init.uiChannel = 0;
    init.iMaxWidth = 4096;
    init.iMaxHeight = 2160;
    init.iMaxRefNum = 4;
    init.iMaxVPSNum = 16;
    init.iMaxSPSNum = 16;
    init.iMaxPPSNum = 16;
    init.iBitDepth = 8;
    init.eThreadType = 0;
    init.eOutputOrder = IH265D_DISPLAY_ORDER;
    init.MallocFxn = &HevcMalloc;
    init.FreeFxn = &HevcFree;
    init.LogFxn = &HevcLog;
    return IVL265DRef_Create(&m_parser, &init);
}

uint8_t HevcFrameRef::AnalysisLayerId(const uint8_t *data, uint32_t length)
{
    const int32_t offset = FindNalStartOffset(data, length);
    if (offset < 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "No nalHeader");
        return 0;
    }
    return H265Info::AnalysisLayerId(data, length, static_cast<uint32_t>(offset));
}

// Hands the whole frame to the parser as one access unit. selfPoc and refPoc are written only on
// success.
int32_t HevcFrameRef::AnalysisPoc(const RefFrameInfo &info, int32_t &selfPoc, int32_t &refPoc)
{
    if (info.data == nullptr || info.length == 0) {
        return -1;
    }
    // The parser takes a writable buffer, so it works on a copy and the caller's frame stays
    // unchanged.
    std::vector<uint8_t> frame(info.data, info.data + info.length);
    tagIH265DECREF_INARGS in{frame.data(), static_cast<uint32_t>(frame.size()), info.timestamp, 0};
    tagIVL265DRef_OUTARGS out{};
    const int32_t ret = IVL265DRef_DecodeAU(m_parser, &in, &out);
    if (ret == 0) {
        selfPoc = out.iPoc;
        refPoc = out.aiRefPoc[0];
    }
    return ret;
}

}  // namespace vrtp
