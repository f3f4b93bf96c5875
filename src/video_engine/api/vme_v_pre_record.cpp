// DataPreRecode and VME_V_DFX_SetPreRecorde.
#include "video_engine/api/vme_v_pre_record.h"

#include <string.h>
#include <time.h>

#include <atomic>

#include "video_engine/api/vme_v_api.h"
#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/api/vme_v_log_files.h"

namespace {

int64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::atomic<int64_t (*)()> g_clock{MonotonicMs};

const char *FormatName(uint32_t rawType)
{
    static const char *const kNames[] = {"I420",  "YV12",   "YUY2",     "UYVY",     "IYUV",  "ARGB", "RGB24",
                                         "RGB565", "ARGB4444", "ARGB1555", "MJPEG", "NV12", "NV21"};
    return rawType < sizeof(kNames) / sizeof(kNames[0]) ? kNames[rawType] : "unknown";
}

const char *const kStems[] = {"",        "CapIn",   "CapOut", "EncIn",    "EncOut",   "EncSend",
                              "DecRecv", "DecIn",   "DecOut", "RenderIn", "RenderOut"};

#define PRE_RECORD_TRACE(level, ...) VME_TRACE(::vme_engine::kTraceModule, (level), 0, __VA_ARGS__)

}  // namespace

void VmeVSetPreRecordClock(int64_t (*clock)())
{
    g_clock.store(clock != nullptr ? clock : MonotonicMs);
}

void VmeVResetPreRecord(vme_engine::DataHook *writer)
{
    if (writer != nullptr) {
        static_cast<DataPreRecode *>(writer)->Reset();
    }
}

DataPreRecode::~DataPreRecode()
{
    Close();
}

void DataPreRecode::Close()
{
    delete recvPcap_;
    recvPcap_ = nullptr;
    delete sendPcap_;
    sendPcap_ = nullptr;
    if (file_ != nullptr) {
        (void)fclose(file_);
        file_ = nullptr;
    }
}

void DataPreRecode::SetHookValues(uint64_t userId, uint32_t kind)
{
    userId_ = userId;
    kind_ = kind;
}

void DataPreRecode::Reset()
{
    done_ = 0;
    first_ = 1;
    Close();
}

bool DataPreRecode::Name(char *name, const char *stem, bool sized, const vme_engine::DataHookFrame &frame,
                         const char *extension)
{
    char folder[VME_V_LOG_PATH_LEN];
    VmeVLogDirectory(folder);
    folder[VME_V_LOG_PATH_LEN - 1] = '\0';
    const auto user = static_cast<unsigned long long>(userId_);
    const int length = sized ? snprintf(name, kPreRecordMaxName + 1, "%s/%s%ux%u_%llu.%s", folder, stem,
                                        static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height), user,
                                        extension)
                             : snprintf(name, kPreRecordMaxName + 1, "%s/%s_%llu.%s", folder, stem, user, extension);
    if (length < 0 || length > kPreRecordMaxName) {
        // A cut name could name another file or folder: this dump ends here.
        PRE_RECORD_TRACE(vme_engine::kTraceError, "snprintf_s fails.");
        done_ = 1;
        return false;
    }
    return true;
}

void DataPreRecode::Timing()
{
    const int64_t now = g_clock.load()();
    if (first_ == 1) {
        startMs_ = now;
    } else if (now - startMs_ > kPreRecordWindowMs) {
        done_ = 1;
        Close();
    }
    first_ = 0;
}

int32_t DataPreRecode::OutputHookData(vme_engine::DataHookFrame &frame)
{
    if (done_ == 1 || kind_ == kPreRecordNone || kind_ > kPreRecordRenderOut) {
        return 0;
    }
    char name[kPreRecordMaxName + 1];
    const char *format = FormatName(frame.rawType);
    switch (kind_) {
        case kPreRecordCapIn:
        case kPreRecordCapOut:
        case kPreRecordEncIn:
        case kPreRecordDecOut:
        case kPreRecordRenderIn:
        case kPreRecordRenderOut: {
            const bool ownFormat = kind_ == kPreRecordCapIn || kind_ == kPreRecordEncIn || kind_ == kPreRecordRenderOut;
            if (!Name(name, kStems[kind_], true, frame, ownFormat ? format : "I420")) {
                return 0;
            }
            done_ = 1;
            FILE *file = fopen(name, "wb");
            if (file == nullptr) {
                PRE_RECORD_TRACE(vme_engine::kTraceWarning,
                                 kind_ <= kPreRecordEncIn ? "file:%s open failed" : "file :%s open failed", name);
                return 0;
            }
            if (frame.data != nullptr && fwrite(frame.data, 1, frame.length, file) != frame.length) {
                PRE_RECORD_TRACE(vme_engine::kTraceWarning, "fwrite failed");
            }
            (void)fclose(file);
            return 0;
        }
        case kPreRecordEncOut:
        case kPreRecordDecIn:
            if (!Name(name, kStems[kind_], false, frame, "h264")) {
                return 0;
            }
            if (file_ == nullptr) {
                file_ = fopen(name, "wb");
                if (file_ == nullptr) {
                    PRE_RECORD_TRACE(vme_engine::kTraceWarning, "file:%s open failed", name);
                    return 0;
                }
            }
            if (frame.data != nullptr && fwrite(frame.data, 1, frame.length, file_) != frame.length) {
                PRE_RECORD_TRACE(vme_engine::kTraceWarning, "fwrite failed");
            }
            Timing();
            return 0;
        default: {
            if (!Name(name, kStems[kind_], false, frame, "pcap")) {
                return 0;
            }
            vme_engine::RtpRtcpSaveToPcap *&writer = kind_ == kPreRecordDecRecv ? recvPcap_ : sendPcap_;
            if (first_ == 1 && writer == nullptr) {
                writer = new vme_engine::RtpRtcpSaveToPcap();
                (void)writer->OpenFile(name);
            }
            if (writer != nullptr) {
                (void)writer->SavePacketToPcap(frame.data, static_cast<int32_t>(frame.length), false);
            }
            Timing();
            return 0;
        }
    }
}
