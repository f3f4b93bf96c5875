// The pre-record dump writer: fed by the engine like a data hook, it writes
// one raw picture, or the first 30 seconds of a bitstream or of the packets,
// of its dump point into the log folder.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_PRE_RECORD_H
#define DODADA_VIDEO_ENGINE_API_VME_V_PRE_RECORD_H

#include <stdint.h>
#include <stdio.h>

#include "video_engine/common/vie_observers.h"
#include "video_engine/utility/rtp_rtcp_save_to_pcap.h"

// Dump points.
enum : uint32_t {
    kPreRecordNone = 0,
    kPreRecordCapIn = 1,
    kPreRecordCapOut = 2,
    kPreRecordEncIn = 3,
    kPreRecordEncOut = 4,
    kPreRecordEncSend = 5,
    kPreRecordDecRecv = 6,
    kPreRecordDecIn = 7,
    kPreRecordDecOut = 8,
    kPreRecordRenderIn = 9,
    kPreRecordRenderOut = 10,
};

// How long bitstream and packet dumps run.
constexpr int64_t kPreRecordWindowMs = 30000;
// Longest dump file name.
constexpr int kPreRecordMaxName = 235;

class DataPreRecode : public vme_engine::DataHook {
public:
    DataPreRecode() = default;
    ~DataPreRecode() override;
    DataPreRecode(const DataPreRecode &) = delete;
    DataPreRecode &operator=(const DataPreRecode &) = delete;
    int32_t OutputHookData(vme_engine::DataHookFrame &frame) override;
    // Arms the writer: (user id, dump point).
    void SetHookValues(uint64_t userId, uint32_t kind) override;
    // Done cleared, first set, writers released, file closed.
    void Reset();
    uint32_t Kind() const
    {
        return kind_;
    }

private:
    void Close();
    void Timing();
    bool Name(char *name, const char *stem, bool sized, const vme_engine::DataHookFrame &frame, const char *extension);

    vme_engine::RtpRtcpSaveToPcap *recvPcap_ = nullptr;
    vme_engine::RtpRtcpSaveToPcap *sendPcap_ = nullptr;
    uint32_t kind_ = kPreRecordNone;
    uint64_t userId_ = 0;
    uint32_t done_ = 0;
    uint32_t first_ = 1;
    FILE *file_ = nullptr;
    int64_t startMs_ = 0;
};

// The clock of the 30-second window: monotonic milliseconds; null restores
// the real clock (tests put a clock of their own).
void VmeVSetPreRecordClock(int64_t (*clock)());

// Resets a writer slot's writer (a stop of its handle); null is skipped.
void VmeVResetPreRecord(vme_engine::DataHook *writer);

// Detaches one pre-record writer of a channel from the engine interface vie
// (when there is one) through detach, and drops it. Nothing without one.
template <typename Interface>
void VmeVReleasePreRecord(Interface *vie, int32_t (Interface::*detach)(int32_t, vme_engine::DataHook *),
                          int32_t channel, vme_engine::DataHook *&writer)
{
    if (writer == nullptr) {
        return;
    }
    if (vie != nullptr) {
        (void)(vie->*detach)(channel, nullptr);
    }
    delete writer;
    writer = nullptr;
}

#endif
