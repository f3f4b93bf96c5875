// The bookkeeping shared by the reference trackers: the POC list of the
// frames seen since the last key frame, the completeness map of the
// timestamp path and the error counters.
#include "vrtp/frame/frame_ref.h"

#include <algorithm>

#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

// A frame whose reference went with a lost packet is what loss gives: its
// lines are information, the first of each kind and then each 50th.
constexpr uint32_t kLossLogEvery = 50;

// Expects a counter that is already incremented: 1, 51 and 101 are due, 50 is not.
bool LossLogDue(uint32_t count)
{
    return count % kLossLogEvery == 1;
}

}  // namespace

std::vector<uint32_t> FindAllNalStartCodes(const uint8_t *data, uint32_t length)
{
    std::vector<uint32_t> offsets;
    if (data == nullptr) {
        return offsets;
    }
    uint32_t i = 0;
    while (i + 4 < length) {
        // The four-byte form is tested first, so 00 00 00 01 is reported at its first zero. The
        // three-byte test alone would find it one byte later.
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
            offsets.push_back(i);
            i += 4;
        } else if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            offsets.push_back(i);
            i += 3;
        } else {
            ++i;
        }
    }
    return offsets;
}

int32_t FrameRefBase::FindNalStartOffset(const uint8_t *data, uint32_t length)
{
    if (data == nullptr) {
        return -1;
    }
    // The result is also the count of bytes to skip. A buffer holding nothing but the start code
    // gives an offset equal to length, so the caller has to check before reading there.
    if (length > 3 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) {
        return 4;
    }
    if (length >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) {
        return 3;
    }
    return -1;
}

std::unique_ptr<FrameRefBase> FrameRefBase::Create(bool enableE2EE, VrtpCodecType codecType)
{
    VRTP_TRACE(VRTP_LOG_INFO, "enableE2EE: %d, type: %d", enableE2EE ? 1 : 0, static_cast<int32_t>(codecType));
    if (enableE2EE) {
        // Encrypted streams can still use RefedFrameComplete, which works from timestamps and
        // parses nothing.
        return std::make_unique<EncryptFrameRef>();
    }
    if (codecType == VRTP_CODEC_H264) {
        auto ref = std::make_unique<AvcFrameRef>();
        (void)ref->Init();
        return ref;
    }
    if (codecType == VRTP_CODEC_H265) {
        auto ref = std::make_unique<HevcFrameRef>();
        (void)ref->Init();
        return ref;
    }
    return nullptr;
}

// Steps back before reading, because end() itself cannot be read. If two entries share a POC, the
// one added later wins.
std::list<PocState>::iterator FrameRefBase::FindBySelfPoc(int32_t poc)
{
    for (auto it = m_pocList.end(); it != m_pocList.begin();) {
        --it;
        if (it->selfPoc == poc) {
            return it;
        }
    }
    return m_pocList.end();
}

// Keeps the smallest forward distance between a frame and its reference: distances 4, 2 and 6
// leave the step at 4, 2 and 2. A reference with an equal or higher POC teaches nothing. The
// subtraction is done in 64 bits so that it cannot overflow.
void FrameRefBase::UpdatePocDiff(int32_t selfPoc, int32_t refPoc)
{
    if (selfPoc <= refPoc) {
        return;
    }
    const uint32_t diff = static_cast<uint32_t>(static_cast<int64_t>(selfPoc) - refPoc);
    if (m_pocStep == 0 || diff < m_pocStep) {
        m_pocStep = diff;
    }
}

bool FrameRefBase::RefedFrameExist(const RefFrameInfo &info)
{
    return info.isKey ? RefedFrameExistForKey(info) : RefedFrameExistForNoneKey(info);
}

bool FrameRefBase::RefedFrameExistForKey(const RefFrameInfo &info)
{
    // A key frame starts the history over, even when it is passed in again with the same
    // timestamp. If its analysis then fails, the list stays empty and later non-key frames find no
    // reference until a key frame is parsed.
    m_pocList.clear();
    m_errorMap.clear();
    int32_t selfPoc = -1;
    int32_t refPoc = -1;
    const int32_t ret = AnalysisPoc(info, selfPoc, refPoc);
    if (ret != 0) {
        if (LossLogDue(++m_incompleteCount)) {
            VRTP_TRACE(VRTP_LOG_INFO, "key analysis failed, ret 0x%x, ts %u", static_cast<uint32_t>(ret),
                       info.timestamp);
        }
        m_errorMap[info.timestamp] = ret;
        return false;
    }
    VRTP_TRACE(VRTP_LOG_DEBUG, "key success ts %u selfPoc %d refPoc %d", info.timestamp, selfPoc, refPoc);
    // An incomplete key frame is listed too, but as not decodable, and the frames that build on it
    // inherit that.
    m_pocList.push_back(PocState{info.timestamp, info.refFrameTs, info.isComplete, selfPoc, refPoc, info.isComplete});
    return info.isComplete;
}

// A frame may be asked about repeatedly while its packets arrive. The first successful analysis
// lists it; later calls find it by timestamp and settle its state without parsing again.
bool FrameRefBase::RefedFrameExistForNoneKey(const RefFrameInfo &info)
{
    auto entry = m_pocList.end();
    for (auto it = m_pocList.end(); it != m_pocList.begin();) {
        --it;
        if (it->timestamp == info.timestamp) {
            entry = it;
            break;
        }
    }
    if (entry == m_pocList.end()) {
        return FrameRefAnalysis(info);
    }
    if (!info.isComplete) {
        return false;
    }
    if (entry->decodable) {
        return true;
    }
    entry->isComplete = true;
    // std::next makes up for the decrement, so the search begins at the entry itself and goes on
    // to older ones. The reference's present state is read, so a frame refused earlier can pass
    // once its reference has become decodable.
    for (auto it = std::next(entry); it != m_pocList.begin();) {
        --it;
        if (it->selfPoc == entry->refPoc) {
            entry->decodable = it->decodable;
            return entry->decodable;
        }
    }
    if (LossLogDue(++m_incompleteCount)) {
        VRTP_TRACE(VRTP_LOG_INFO, "info exist, but refed not exist, refPoc %d, ts %u", entry->refPoc,
                   info.timestamp);
    }
    return false;
}

// The checks run from parsing through POC validity, reuse and distance to the reference lookup. A
// frame that fails one is not listed, so the next call for it analyses it from the start.
bool FrameRefBase::FrameRefAnalysis(const RefFrameInfo &info)
{
    int32_t selfPoc = -1;
    int32_t refPoc = -1;
    const int32_t ret = AnalysisPoc(info, selfPoc, refPoc);
    if (ret != 0) {
        Log4AnalysisError(info, ret, selfPoc, refPoc);
        return false;
    }
    if (selfPoc < 0 || refPoc < 0) {
        Log4AnalysisError(info, kFrameRefInvalidPoc, selfPoc, refPoc);
        return false;
    }
    // POCs are unique between key frames, so the same POC under another timestamp suggests that
    // the numbering restarted at a key frame that was not received.
    const auto same = FindBySelfPoc(selfPoc);
    if (same != m_pocList.end() && same->timestamp != info.timestamp) {
        Log4AnalysisError(info, kFrameRefLostKey, selfPoc, refPoc);
        return false;
    }
    // Runs before the distance test, so this frame's own distance may already have lowered the
    // step it is measured against.
    UpdatePocDiff(selfPoc, refPoc);
    if (m_pocStep != 0 && selfPoc > refPoc) {
        const int64_t diff = static_cast<int64_t>(selfPoc) - refPoc;
        const int64_t step = m_pocStep;
        // With a step of 2, distances up to 8 pass, or up to 4 when nri is 0. With a step of 1 the
        // bounds are 4 and 2. Larger gaps are refused even if the reference is listed.
        if (diff > 4 * step || (info.nri == 0 && diff > std::min<int64_t>(2 * step, 4))) {
            Log4AnalysisError(info, kFrameRefLargeDiff, selfPoc, refPoc);
            return false;
        }
    }
    const auto ref = FindBySelfPoc(refPoc);
    if (ref == m_pocList.end()) {
        Log4AnalysisError(info, kFrameRefMissing, selfPoc, refPoc);
        return false;
    }
    // The reference's flag already sums up its whole chain back to the key frame, so one step is
    // enough. An undecodable frame is listed as well, which lets a later call upgrade it.
    const bool decodable = ref->decodable && info.isComplete;
    VRTP_TRACE(VRTP_LOG_DEBUG, "success ts %u selfPoc %d refPoc %d refTs %u", info.timestamp, selfPoc, refPoc,
               ref->timestamp);
    m_pocList.push_back(PocState{info.timestamp, info.refFrameTs, info.isComplete, selfPoc, refPoc, decodable});
    return decodable;
}

void FrameRefBase::Log4AnalysisError(const RefFrameInfo &info, int32_t code, int32_t selfPoc, int32_t refPoc)
{
    // Repeated calls for one frame count an error once: three lookups that miss the same reference
    // add 1. A different code for the same timestamp is counted again.
    const auto known = m_errorMap.find(info.timestamp);
    if (known != m_errorMap.end() && known->second == code) {
        return;
    }
    m_errorMap[info.timestamp] = code;
    ++m_errorTotal;
    // Each kind has its own counter, so a frequent error cannot hide the first line of a rare one.
    switch (code) {
        case kFrameRefInvalidPoc:
            if (LossLogDue(++m_invalidPocCount)) {
                VRTP_TRACE(VRTP_LOG_INFO, "invalid poc: selfPoc %d, refedPoc %d, ts %u", selfPoc, refPoc,
                           info.timestamp);
            }
            break;
        case kFrameRefLostKey:
            if (LossLogDue(++m_lostKeyCount)) {
                VRTP_TRACE(VRTP_LOG_INFO, "There may be lost key frame, ts %u", info.timestamp);
            }
            break;
        case kFrameRefLargeDiff:
            if (LossLogDue(++m_largeDiffCount)) {
                VRTP_TRACE(VRTP_LOG_INFO, "Large diff, self %d, refed %d, ts %u, nri %u diff %d", selfPoc, refPoc,
                           info.timestamp, info.nri, static_cast<int32_t>(m_pocStep));
            }
            break;
        case kFrameRefMissing:
            if (LossLogDue(++m_refMissingCount)) {
                VRTP_TRACE(VRTP_LOG_INFO, "refed not exist, refPoc %d, ts %u, selfPoc %d", refPoc, info.timestamp,
                           selfPoc);
            }
            break;
        default:
            if (LossLogDue(++m_analysisFailedCount)) {
                VRTP_TRACE(VRTP_LOG_INFO, "analysis failed, ret 0x%x, ts %u", static_cast<uint32_t>(code),
                           info.timestamp);
            }
            break;
    }
}

bool FrameRefBase::RefedFrameComplete(const RefFrameInfo &info)
{
    if (!info.isComplete) {
        return false;
    }
    // The POCs are -1 because this path never parses the frame.
    const PocState entry{info.timestamp, info.refFrameTs, true, -1, -1, true};
    if (info.isKey) {
        VRTP_TRACE(VRTP_LOG_INFO, "New key frame %u", info.timestamp);
        // Frames from before the key frame are dropped, which also keeps the map from growing over
        // the whole stream.
        m_completeMap.clear();
        m_completeMap[info.timestamp] = entry;
        return true;
    }
    // Being in the map means that the whole chain is complete. After key frame 1000, frame 4000
    // referring to 1000 enters, and 7000 referring to 4000 enters only if 4000 did. A refused
    // frame is left out and can be asked about again.
    if (m_completeMap.find(info.refFrameTs) != m_completeMap.end()) {
        m_completeMap[info.timestamp] = entry;
        return true;
    }
    if (LossLogDue(++m_incompleteCount)) {
        VRTP_TRACE(VRTP_LOG_INFO, "The ref(%u) of frame(%u) is not complete.", info.refFrameTs, info.timestamp);
    }
    return false;
}

int32_t FrameRefBase::FrameRefAnalysis(const RefFrameInfo &info, VrtpFrameAnalysisResult &result)
{
    int32_t selfPoc = -1;
    int32_t refPoc = -1;
    const int32_t ret = AnalysisPoc(info, selfPoc, refPoc);
    if (ret != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "analysis failed, ret 0x%x, ts %u", static_cast<uint32_t>(ret), info.timestamp);
        return -1;
    }
    uint32_t refTs = info.timestamp;
    // POC 0, not isKey, starts a new list here. Such a frame needs no reference and reports its
    // own timestamp as refTs.
    if (selfPoc == 0) {
        m_pocList.clear();
    } else {
        const auto ref = FindBySelfPoc(refPoc);
        if (ref == m_pocList.end()) {
            VRTP_TRACE(VRTP_LOG_ERROR, "can not find refed frame, ts %u, selfPoc %d, refPoc %d", info.timestamp,
                       selfPoc, refPoc);
            return -1;
        }
        refTs = ref->timestamp;
    }
    VRTP_TRACE(VRTP_LOG_DEBUG, "Success ts %u selfPoc %d refPoc %d refTs %u", info.timestamp, selfPoc, refPoc, refTs);
    // Later send-side lookups read just selfPoc and timestamp. The entry is not marked decodable,
    // so the receive-side checks would refuse frames referring to it: one tracker should serve one
    // side only.
    m_pocList.push_back(PocState{info.timestamp, info.refFrameTs, info.isComplete, selfPoc, selfPoc, false});
    // Filled after the last check, so a failed call leaves the caller's result untouched.
    result.selfPoc = selfPoc;
    result.refPoc = refPoc;
    result.refTs = refTs;
    return 0;
}

// Clears both paths and the counters. The learned m_pocStep is kept, so distance checks continue
// with it.
void FrameRefBase::Reset()
{
    VRTP_TRACE(VRTP_LOG_INFO, "enter");
    m_pocList.clear();
    m_completeMap.clear();
    m_errorMap.clear();
    m_invalidPocCount = 0;
    m_lostKeyCount = 0;
    m_largeDiffCount = 0;
    m_refMissingCount = 0;
    m_analysisFailedCount = 0;
    m_errorTotal = 0;
    m_incompleteCount = 0;
}

// refErrorTotal equals the sum of the other five, since Log4AnalysisError raises it together with
// exactly one of them. m_incompleteCount is not reported.
void FrameRefBase::GetStreamRefFrameStatisitc(StreamRecvFrameStatistic &stat) const
{
    stat.refErrorTotal = m_errorTotal;
    stat.refInvalidPoc = m_invalidPocCount;
    stat.refLostKeyFrame = m_lostKeyCount;
    stat.refLargeDiff = m_largeDiffCount;
    stat.refMissing = m_refMissingCount;
    stat.refAnalysisFailed = m_analysisFailedCount;
}

// Answers false for complete frames too, so a caller with encrypted video has to take the
// timestamp path.
bool EncryptFrameRef::RefedFrameExist(const RefFrameInfo &info)
{
    (void)info;
    VRTP_TRACE(VRTP_LOG_ERROR, "It's not supported for encrypted data.");
    return false;
}

uint8_t EncryptFrameRef::AnalysisLayerId(const uint8_t *data, uint32_t length)
{
    (void)data;
    (void)length;
    VRTP_TRACE(VRTP_LOG_ERROR, "It's not supported for encrypted data.");
    return 0;
}

// Returns 0 but leaves both POCs as passed in. The send-side FrameRefAnalysis starts them at -1,
// finds no entry for that POC in its empty list and so returns -1 for encrypted frames.
int32_t EncryptFrameRef::AnalysisPoc(const RefFrameInfo &info, int32_t &selfPoc, int32_t &refPoc)
{
    (void)info;
    (void)selfPoc;
    (void)refPoc;
    return 0;
}

}  // namespace vrtp
