// The video engine's process-wide trace. A line is filtered by the level
// filter, given a fixed head and delivered to the application's callbacks: at
// once for API lines and errors, otherwise through a two-bank queue that the
// writer thread "VMEV_Trace" drains. The trace writes no file itself.
#ifndef DODADA_VIDEO_ENGINE_COMMON_TRACE_H
#define DODADA_VIDEO_ENGINE_COMMON_TRACE_H

#include <stdint.h>

namespace vme_engine {

// Who writes a line; decides filtering, head and delivery.
enum TraceKind {
    kTraceApi = 1,          // API-level lines (delivered at once)
    kTraceArgument = 2,     // argument and copy errors
    kTraceTiming = 3,       // timing warnings
    kTraceModule = 4,       // ordinary module lines
    kTraceStatus = 5,       // periodic status lines
    kTracePacket = 6,       // packet and stream details
    kTraceRateControl = 7,  // rate control
    kTraceResolution = 8,   // resolution adaptation
    kTraceFrameRate = 9,    // frame dropping and frame rate
    kTraceVrtp = 10,        // lines relayed from the RTP stack
};

// Low four bits of a level byte.
enum TraceLevel {
    kTraceError = 0,
    kTraceWarning = 1,
    kTraceInfo = 2,
    kTraceDebug = 3,
};

// Added to a level byte: the line goes to the key-log callback as well.
constexpr int kTraceKeyLogFlag = 0x10;

// Size of a line buffer; a line keeps at most kTraceMaxLineLength characters
// before its line feed.
constexpr int kTraceLineBufferSize = 400;
constexpr int kTraceMaxLineLength = 398;

// Receivers installed by the engine's API. Calls come under the trace's
// interface (or report) lock; a receiver may trace from the same thread but
// must not wait for another thread that traces.
class TraceCallback {
public:
    // text holds length characters ending with the line feed; queued is 1
    // when the writer thread delivers it, 0 when delivered at once.
    virtual void Print(int kind, int level, char *text, int length, int queued) = 0;
    virtual ~TraceCallback() = default;
};

class TraceReportCallback {
public:
    virtual void Report(const char *tag, const char *text) = 0;
    virtual ~TraceReportCallback() = default;
};

class TraceKeyLogCB {
public:
    // type 0: an API line; 1: a line flagged with kTraceKeyLogFlag.
    virtual void KeyLog(int type, const char *text) = 0;
    virtual ~TraceKeyLogCB() = default;
};

// Local date and time of a trace line (and of dump file names).
struct LocalTimeRecord {
    int32_t year;
    int32_t month;  // 1 to 12
    int32_t unused;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t millisecond;
};

class Trace {
public:
    // Takes a reference on the singleton, creating it on the first one.
    static Trace *CreateTrace();
    // Drops a reference; the last one deletes the instance (and stops its
    // writer thread).
    static void ReturnTrace();

    static void Add(const char *file, int line, const char *function, int kind, int levelByte, int id,
                    const char *format, ...) __attribute__((format(printf, 7, 8)));

    static int32_t SetLevelFilter(int32_t filter);
    static int32_t GetLevelFilter(int32_t &filter);

    // Keeps up to 236 characters of path; 0.
    static int32_t SetTraceFilePath(const char *path);
    // The 256-byte folder buffer from which dump and hook file names are
    // built.
    static const char *GetTraceFilePath();

    // -1 when no trace exists, else 0. Null removes the receiver.
    static int32_t SetTraceCallback(TraceCallback *callback);
    static int32_t SetTraceReportCallback(TraceReportCallback *callback);
    static int32_t SetTraceKeyLogCallback(TraceKeyLogCB *callback);

    // path "x_1.log" and n 5 give "x_5.log" in output (1024 bytes); 0 when
    // the path is longer than 1024 characters, else 1.
    static int32_t CreateFileName(const char *path, char *output, uint32_t n);

    virtual ~Trace() = default;

protected:
    Trace() = default;
};

// API trace lines (not filtered). flag 1 prints the label, 0 a blank label
// for continuation lines.
void TraceArgumentsIn(int flag, const char *format, ...) __attribute__((format(printf, 2, 3)));
void TraceIn(int flag, const char *format, ...) __attribute__((format(printf, 2, 3)));
void TraceArgumentsOut(int flag, const char *format, ...) __attribute__((format(printf, 2, 3)));
void TraceOut(int flag, const char *format, ...) __attribute__((format(printf, 2, 3)));
void TraceConf(int flag, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Entry banners and exit lines of API functions; the Ex variants are queued.
void TraceFxnIn(const char *function);
void TraceFxnInEx(const char *function);
void TraceFxnOut(const char *function);
void TraceFxnOutEx(const char *function);

// A tagged line for the report callback; backslashes and braces become
// blanks.
void TraceReport(const char *tag, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Masked copies for log lines: "a{b}c" gives "a{****}c", "abcdef" gives
// "abc****". A source too long for the destination leaves it empty.
void GetMaskStr(const char *source, char *destination, uint32_t size);
// 192.168.1.10 gives 192.***.***.10; IPv6 keeps the first two and last two
// groups. destination needs at least 46 bytes.
void MaskIPAddress(const char *source, char *destination, uint32_t size);

int32_t SetHookParams(int32_t mode, const void *params, uint32_t length);
// The stored hook values (mode, 256-byte parameters).
int32_t GetHookMode();
const char *GetHookParams();

void GetLocalTimeRecord(LocalTimeRecord &record);
// Appends "/" when the last character is not "/"; the buffer must have room.
int32_t AppendPathSlash(char *path);

// A named place whose time stamps may be printed.
struct TraceDebugPoint {
    char className[100];
    char functionName[100];
    int32_t printMode;  // non-zero: enabled

    int32_t Mark(uint32_t timeStamp, uint32_t sequence) const
    {
        (void)timeStamp;
        (void)sequence;
        return 0;
    }
};

void trace_debug_point(TraceDebugPoint &point, const char *className, const char *functionName, int32_t printMode);
void ConnectInnerTSAndRtpTS(const TraceDebugPoint &point, uint32_t innerTimeStamp, uint32_t rtpTimeStamp);

}  // namespace vme_engine

// A line from the calling place.
#define VME_TRACE(kind, levelByte, id, ...) \
    ::vme_engine::Trace::Add(__FILE__, __LINE__, __FUNCTION__, (kind), (levelByte), (id), __VA_ARGS__)

#endif
