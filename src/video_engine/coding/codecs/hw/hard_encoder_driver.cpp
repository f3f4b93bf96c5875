// What the H.264 and H.265 encoders over the platform's hardware compression
// session have in common.
#include "video_engine/coding/codecs/hw/hard_encoder_driver.h"

#include <algorithm>
#include <cstring>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Every failed HwCompressionSession::Create adds to the count this limits, and a later success
// does not take it back. InitEncode zeroes the count when it builds a new session.
constexpr int32_t kMaxCreateFailures = 4;
// Bounds both a whole sample and each unit inside it, so a sample of 1000000 bytes is refused
// before any unit is read.
constexpr uint32_t kMaxNalLength = 999999;
constexpr uint8_t kStartCode4[4] = {0, 0, 0, 1};
constexpr uint8_t kStartCode3[3] = {0, 0, 1};

// Appends bytes when they fit; false when they do not.
bool Put(uint8_t *output, uint32_t size, uint32_t &written, const uint8_t *data, size_t length)
{
    // Comparing with the room left cannot overflow the way written + length could, but it relies
    // on written never exceeding size. With size 10, written 8 and length 4, 4 > 2 refuses and
    // nothing is copied.
    if (length > size - written) {
        return false;
    }
    std::memcpy(output + written, data, length);
    written += static_cast<uint32_t>(length);
    return true;
}

// Reads a big-endian length: 00 00 01 02 gives 258. The casts come before the shifts because a
// plain uint8_t would be promoted to signed int, which a top byte of 0x80 or more would overflow.
// The caller makes sure four bytes are there.
uint32_t ReadLength(const uint8_t *data)
{
    return (static_cast<uint32_t>(data[0]) << 24) | (static_cast<uint32_t>(data[1]) << 16) |
           (static_cast<uint32_t>(data[2]) << 8) | data[3];
}

}  // namespace

int32_t CheckHardEncoderSettings(const VideoCodec *settings, int32_t numberOfCores)
{
    if (settings == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "settings == NULL");
        return -4;
    }
    if (settings->maxFramerate < 1 || settings->maxFramerate > 60) {
        VME_TRACE(kTraceModule, kTraceError, -1, "settings->maxFramerate:%d < 1 || settings->maxFramerate > 60",
                  settings->maxFramerate);
        return -4;
    }
    // A maxBitrate of 0 means no cap, here as in SetRates, so the start rate is then not compared
    // with it.
    if (settings->maxBitrate != 0 && settings->startBitrate > settings->maxBitrate) {
        VME_TRACE(kTraceModule, kTraceError, -1, "settings->startBitrate:%d > settings->maxBitrate:%d",
                  settings->startBitrate, settings->maxBitrate);
        return -4;
    }
    if (settings->width < 1 || settings->height < 1) {
        VME_TRACE(kTraceModule, kTraceError, -1, "settings->width:%d < 1 || settings->height:%d < 1",
                  settings->width, settings->height);
        return -4;
    }
    if (numberOfCores < 1) {
        VME_TRACE(kTraceModule, kTraceError, -1, "numberOfCores:%d < 1", numberOfCores);
        return -4;
    }
    return 0;
}

int32_t CopyI420IntoPixelBuffer(const RawImage &image, HwPixelBuffer &buffer)
{
    const uint32_t width = buffer.width();
    const uint32_t height = buffer.height();
    // A frame shorter than its size says is not read past its end.
    if (static_cast<uint64_t>(image._length) < static_cast<uint64_t>(width) * height * 3 / 2) {
        return -4;
    }
    // The planes are touched only between Lock and Unlock. The length check comes earlier, so its
    // return leaves nothing locked.
    if (buffer.Lock() != kHwStatusOk) {
        VME_TRACE(kTraceModule, kTraceError, -1, "pixelBuffer lock failed");
        return -1;
    }
    // The packed frame holds Y, then U, then V, each chroma plane a quarter of the luma size. At
    // 640x360, U starts at byte 230400, V at 288000, and the frame ends at 345600.
    const uint8_t *u = image._buffer + width * height;
    const uint8_t *v = image._buffer + width * height * 5 / 4;
    // One copy per plane is right only if no plane has row padding. With padding, a single block
    // would run picture bytes into the padding and shift each following row.
    if (buffer.BytesPerRow(0) == width && buffer.BytesPerRow(1) == buffer.BytesPerRow(2) &&
        buffer.BytesPerRow(1) == width / 2) {
        std::memcpy(buffer.Plane(0), image._buffer, static_cast<size_t>(width) * height);
        std::memcpy(buffer.Plane(1), u, static_cast<size_t>(width) * height / 4);
        std::memcpy(buffer.Plane(2), v, static_cast<size_t>(width) * height / 4);
    } else {
        // The destination advances by its own row stride and the source by the bare width, so
        // padding bytes are left alone. Chroma has half the rows at half the width.
        for (uint32_t row = 0; row < height; ++row) {
            std::memcpy(buffer.Plane(0) + row * buffer.BytesPerRow(0), image._buffer + row * width, width);
        }
        for (uint32_t row = 0; row < height / 2; ++row) {
            std::memcpy(buffer.Plane(1) + row * buffer.BytesPerRow(1), u + row * (width / 2), width / 2);
            std::memcpy(buffer.Plane(2) + row * buffer.BytesPerRow(2), v + row * (width / 2), width / 2);
        }
    }
    if (buffer.Unlock() != kHwStatusOk) {
        VME_TRACE(kTraceModule, kTraceError, -1, "pixelBuffer unlock failed");
        return -1;
    }
    return 0;
}

// Written is taken by value, so the caller's count stays as it was and the new total is the return
// value. For example, 00 00 00 02 AA BB 00 00 00 01 CC with written 0 becomes 00 00 00 01 AA BB 00
// 00 01 CC, and 10 is returned. After -1 the output may hold some units already, so the caller
// must drop it.
int32_t SampleToAnnexB(const uint8_t *sample, uint32_t sampleLength, uint8_t *output, uint32_t outputSize,
                       uint32_t written)
{
    // Refusing written > outputSize here keeps the subtraction in Put from wrapping around.
    if (sample == nullptr || sampleLength < 4 || sampleLength > kMaxNalLength || written > outputSize) {
        VME_TRACE(kTraceModule, kTraceError, -1, "length err lastsize_mpeg:%d size:%d M_slicesize.a:%d", 0,
                  sampleLength, 0);
        return -1;
    }
    uint32_t offset = 0;
    bool first = true;
    while (offset < sampleLength) {
        // One to three bytes left over cannot hold a length field, which makes the whole sample
        // malformed.
        if (offset + 4 > sampleLength) {
            return -1;
        }
        const uint32_t length = ReadLength(sample + offset);
        // The check above guarantees offset + 4 <= sampleLength, so the subtraction cannot wrap,
        // and a huge length cannot overflow a sum. A length of zero is refused as well.
        if (length == 0 || length > kMaxNalLength || length > sampleLength - offset - 4) {
            VME_TRACE(kTraceModule, kTraceError, -1, "length err lastsize_mpeg:%d size:%d M_slicesize.a:%d", offset,
                      sampleLength, length);
            return -1;
        }
        const bool fits = first ? Put(output, outputSize, written, kStartCode4, sizeof kStartCode4)
                                : Put(output, outputSize, written, kStartCode3, sizeof kStartCode3);
        if (!fits || !Put(output, outputSize, written, sample + offset + 4, length)) {
            VME_TRACE(kTraceModule, kTraceError, -1, "vtCallback error memcpy h264 Nal buf failed%d", -1);
            return -1;
        }
        first = false;
        offset += length + 4;
    }
    return static_cast<int32_t>(written);
}

// Can return false with the start code already written and counted, when that fits but the set
// does not.
bool PutParameterSet(uint8_t *output, uint32_t size, uint32_t &written, const std::vector<uint8_t> &set)
{
    return Put(output, size, written, kStartCode4, sizeof kStartCode4) &&
           Put(output, size, written, set.data(), set.size());
}

// ---- driver ----

HardEncoderDriver::HardEncoderDriver(const HardEncoderCodecTraits &codec)
    : lock_(CriticalSectionWrapper::CreateCriticalSection()),
      outputQueue_(new SerialQueue(codec.queueName)),
      codec_(codec)
{
}

// The lock is freed only here because Shutdown, which has to run earlier, still takes it through
// Release.
HardEncoderDriver::~HardEncoderDriver()
{
    delete lock_;
}

void HardEncoderDriver::Shutdown()
{
    // Set before the session completes its frames: output arriving from then on is discarded by
    // OutputHandler, and conversions already queued return early in ConvertOutput.
    stopped_.store(true);
    DeleteSession();
    (void)Release();
    // Queued conversions finish before the output buffer goes.
    outputQueue_->Sync([this] {
        // Freed on the output queue because ConvertOutput fills this buffer there, so no
        // conversion can be halfway through it.
        delete[] encodedImage_._buffer;
        encodedImage_._buffer = nullptr;
        encodedImage_._size = 0;
    });
    // The queue pointer is null from here on, so neither FlushOutput nor a second Shutdown may
    // follow.
    outputQueue_.reset();
}

int32_t HardEncoderDriver::InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t, uint32_t)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "InitEncode");
    // Held through the whole setup. Release takes the same lock again further down, so the
    // critical section has to be re-entrant.
    CriticalSectionScope hold(lock_);
    const int32_t checked = CheckHardEncoderSettings(&settings, numberOfCores);
    if (checked != 0) {
        return checked;
    }
    // Decided before the members below are overwritten, since it compares the new settings with
    // the old ones. A kept session carries on with its clock, counters and failure counts and only
    // gets its properties set again.
    const bool keep = session_ && settings.width == encWidth_ && settings.height == encHeight_ &&
                      KeepsSession(settings);
    if (!keep) {
        DeleteSession();
        const int32_t released = Release();
        if (released < 0) {
            VME_TRACE(kTraceModule, kTraceWarning, -1, "h%s enc release failed!", codec_.tag);
            return released;
        }
    }
    // Settings carry kilobits per second and the members bits per second: 300 becomes 300000.
    bitRate_ = settings.startBitrate * 1000;
    frameRate_ = maxFrameRate_ = settings.maxFramerate;
    inputWidth_ = encWidth_ = settings.width;
    inputHeight_ = encHeight_ = settings.height;
    maxBitRate_ = settings.maxBitrate * 1000;
    TakeSettings(settings);
    if (!keep) {
        createFailures_ = 0;
        encodeFailures_ = 0;
        clock_ = 0;
        RestartCounters();
        if (CreateSession() != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "createSession failed");
            return -1;
        }
    }
    // Runs for a kept session too, which is how new rates and codec settings reach it.
    if (ApplyProperties() < 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "setSessionParameters failed");
        return -1;
    }
    return 0;
}

int32_t HardEncoderDriver::CreateSession()
{
    // An unavailable codec returns before the failure count is touched, so it does not use up
    // creation attempts.
    if (!SessionAvailable()) {
        return -1;
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1, "createSession --> start");
    // The session hands this pointer back to OutputHandler with each output, so the driver must
    // outlive the session.
    const int32_t status =
        HwCompressionSession::Create(encWidth_, encHeight_, codec_.sessionCodec, OutputHandler, this, session_);
    if (status != kHwStatusOk) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VVTCompressionSessionCreate error %d,encWidth(%d),encHeight(%d)",
                  status, encWidth_, encHeight_);
        ++createFailures_;
    } else {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "VVTCompressionSessionCreate  Success,encWidth(%d),encHeight(%d)",
                  encWidth_, encHeight_);
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1, "createSession --> end");
    return status;
}

// Does nothing without a session, so callers need not check first.
void HardEncoderDriver::DeleteSession()
{
    if (!session_) {
        return;
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1, "deleteSession --> start");
    // Pending output still reaches the handler while the session completes.
    (void)session_->CompleteFrames();
    VME_TRACE(kTraceModule, kTraceInfo, -1, "VTCompressionSessionCompleteFrames  Success");
    session_->Invalidate();
    session_.reset();
    VME_TRACE(kTraceModule, kTraceInfo, -1, "deleteSession --> end");
}

// Expects the old session to be gone already. Properties are set only on a session that was
// created, and the result is 0 only when the sum of both statuses is 0.
int32_t HardEncoderDriver::RecreateSession()
{
    const int32_t created = CreateSession();
    return created + (created == 0 ? ApplyProperties() : 0);
}

// Unlike the needReset_ path in PrepareFrame, this also drops the input pixel buffer, and
// EncodeImage then allocates a new one.
int32_t HardEncoderDriver::ResetInternal()
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "ResetInternal");
    (void)Release();
    return RecreateSession();
}

// Rebuilds the session at the current encode size; the presentation clock and the failure counts
// keep running.
int32_t HardEncoderDriver::Reset()
{
    CriticalSectionScope hold(lock_);
    DeleteSession();
    return ResetInternal();
}

// Gives up only the driver's reference to the input pixel buffer and leaves the session alone. Any
// other holder of the shared buffer keeps it alive.
int32_t HardEncoderDriver::Release()
{
    CriticalSectionScope hold(lock_);
    inputPixelBuffer_.reset();
    return 0;
}

// The pointer is not owned. With null, CheckFrameCall refuses frames with -7 and ConvertOutput
// delivers nothing.
int32_t HardEncoderDriver::RegisterEncodeCompleteCallback(EncodedImageCallback *callback)
{
    callback_ = callback;
    return 0;
}

// The order decides the answer when several conditions hold: no picture gives -4 even if the
// callback is missing too.
int32_t HardEncoderDriver::CheckFrameCall(bool hasPicture) const
{
    if (!hasPicture) {
        return -4;
    }
    if (callback_ == nullptr) {
        return -7;
    }
    if (createFailures_ >= kMaxCreateFailures) {
        return -6;
    }
    return 0;
}

int32_t HardEncoderDriver::PrepareFrame(uint32_t encodeWidth, uint32_t encodeHeight, VideoFrameType frameType,
                                        bool forceKeyFrame)
{
    if (encodeWidth * encodeHeight != encWidth_ * encHeight_) {
        VME_TRACE(kTraceModule, kTraceInfo, -1,
                  "orignal encWidth %d, encHeight:%d,inputImage encWidth %d, inputImage encHeight %d\n", encWidth_,
                  encHeight_, encodeWidth, encodeHeight);
        DeleteSession();
        const uint32_t oldWidth = encWidth_;
        const uint32_t oldHeight = encHeight_;
        encWidth_ = encodeWidth;
        encHeight_ = encodeHeight;
        if (ResetInternal() != 0) {
            // Putting the old size back makes the next frame of the new size differ again, so it
            // retries the change instead of passing as already handled.
            encWidth_ = oldWidth;
            encHeight_ = oldHeight;
            VME_TRACE(kTraceModule, kTraceError, -1, "hard encoder reset err ");
            return -1;
        }
        return 0;
    }
    if (needReset_) {
        DeleteSession();
        const int32_t status = RecreateSession();
        if (status != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "Reset error %d", status);
        }
        // Cleared even after a failure. If no session came out of it, Submit finds none and raises
        // the flag again, so the next frame retries until CheckFrameCall refuses at the creation
        // limit.
        needReset_ = false;
        return 0;
    }
    // EncodeFinishedNotify stands first so that short-circuiting cannot skip it when a key frame
    // is wanted anyway.
    if ((callback_ != nullptr && callback_->EncodeFinishedNotify() != 0) || frameType == kKeyFrame ||
        forceKeyFrame) {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "VTSessionSetProperty kVTEncodeFrameOptionKey_ForceKeyFrame need");
        return 1;
    }
    return 0;
}

int32_t HardEncoderDriver::Submit(const std::shared_ptr<HwPixelBuffer> &buffer, bool forceKey, uint32_t timeStamp,
                                  int64_t captureTimeMs, int64_t encodeTimeMs, bool countFailure)
{
    // The clock moves even when the frame is then lost, so later frames keep their place in time.
    clock_ += PresentationStep();
    if (!session_) {
        // A failed re-creation: the frame cannot go anywhere; try again.
        needReset_ = true;
        return kHwStatusInvalidSession;
    }
    // Ownership goes to the session with the frame and comes back through OutputHandler, which
    // deletes the record on each of its paths. If submission fails, it is deleted below instead.
    auto *record = new FrameRecord{timeStamp, captureTimeMs, encodeTimeMs, TickTime::MillisecondTimestamp()};
    // The clock accumulates as a double and is cut to whole microseconds only here. Thirty steps
    // of 33333.33... reach about 1000000, where truncated steps would reach 999990.
    const int32_t status = session_->EncodeFrame(buffer, static_cast<int64_t>(clock_), forceKey, record);
    if (status != kHwStatusOk) {
        delete record;
        VME_TRACE(kTraceModule, kTraceError, -1, "VTCompressionSessionEncodeFrame error %d", status);
        needReset_ = true;
        if (countFailure) {
            ++encodeFailures_;
        }
    }
    return status;
}

int32_t HardEncoderDriver::Encode(const RawImage &image, const void *, VideoFrameType &frameType, uint32_t)
{
    return EncodeImage(image, frameType, false);
}

int32_t HardEncoderDriver::EncodeImage(const RawImage &image, VideoFrameType frameType, bool forceKeyFrame)
{
    CriticalSectionScope hold(lock_);
    const int32_t refused =
        CheckFrameCall(image._buffer != nullptr && !(codec_.refusesEmptyFrames && image._length == 0));
    if (refused != 0) {
        return refused;
    }
    // The picture size and the encode size are separate: the pixel buffer follows the first and
    // the session the second, so they may differ, but none may be zero.
    if (image._width == 0 || image._height == 0 || image._encodeWidth == 0 || image._encodeHeight == 0) {
        return -4;
    }
    const int32_t prepared = PrepareFrame(image._encodeWidth, image._encodeHeight, frameType, forceKeyFrame);
    if (prepared < 0) {
        return prepared;
    }
    // The buffer is reused from frame to frame. The null test matters after InitEncode, which sets
    // the input size without allocating a buffer.
    if (image._width != inputWidth_ || image._height != inputHeight_ || !inputPixelBuffer_) {
        VME_TRACE(kTraceModule, kTraceInfo, -1,
                  "orignal width = %d, height = %d,inputImage width: %d, inputImage height %d\n", inputWidth_,
                  inputHeight_, image._width, image._height);
        inputWidth_ = image._width;
        inputHeight_ = image._height;
        inputPixelBuffer_ = HwPixelBuffer::Create(HwPixelBuffer::kI420, inputWidth_, inputHeight_);
    }
    const int32_t copied = CopyI420IntoPixelBuffer(image, *inputPixelBuffer_);
    if (copied != 0) {
        return copied;
    }
    return Submit(inputPixelBuffer_, prepared == 1, image._timeStamp, image._captureTimeMs, image._encodeTimeMs, true);
}

void HardEncoderDriver::OutputHandler(void *driverRef, void *frameRef, int32_t status, uint32_t infoFlags,
                                      const std::shared_ptr<HwSampleBuffer> &sample)
{
    auto *driver = static_cast<HardEncoderDriver *>(driverRef);
    auto *record = static_cast<FrameRecord *>(frameRef);
    if (driver == nullptr) {
        delete record;
        return;
    }
    if (driver->stopped_.load()) {
        VME_TRACE(kTraceModule, kTraceError, -1, "%s encoder is stopped", driver->codec_.tag);
        delete record;
        return;
    }
    // Output counts as usable only if it was not dropped, has a ready sample and an OK status, and
    // belongs to a frame, unless the codec also accepts unmatched samples.
    if ((infoFlags & kHwInfoFrameDropped) == 0 && sample && status == kHwStatusOk && sample->dataReady &&
        (record != nullptr || driver->codec_.keepsUnmatchedOutput)) {
        const FrameRecord copy = record != nullptr ? *record : FrameRecord{0, 0, 0, 0};
        delete record;
        // The job owns a copy of the record and a reference to the sample, so both outlast this
        // call. The bare driver pointer holds because Shutdown waits for the queue.
        driver->outputQueue_->Async([driver, copy, sample] { driver->ConvertOutput(copy, *sample); });
        return;
    }
    VME_TRACE(kTraceModule, kTraceError, -1, "%s sampleBuffer is invalid,status:%d,sampleBuffer:%p,infoFlags:%d",
              driver->codec_.tag, status, static_cast<const void *>(sample.get()), infoFlags);
    driver->NoteDroppedOutput();
    delete record;
}

void HardEncoderDriver::ConvertOutput(const FrameRecord &record, const HwSampleBuffer &sample)
{
    if (!ConvertsOutput()) {
        return;
    }
    // Catches jobs that were queued before stopped_ was set.
    if (stopped_.load()) {
        VME_TRACE(kTraceModule, kTraceError, -1, "%s encoder is stopped 2", codec_.tag);
        return;
    }
    const uint32_t width = encWidth_;
    const uint32_t height = encHeight_;
    // Room for the frame whatever its size: its own bytes plus a start code
    // per unit and the parameter sets.
    uint64_t need = static_cast<uint64_t>(width) * height * 2;
    // Length fields and start codes take at most four bytes each, so a unit never grows; the
    // quarter and the 16 are margin. At 640x360 a 1000-byte sample needs 1266 here, and the 460800
    // from the picture size wins.
    uint64_t frameNeed = sample.data.size() + sample.data.size() / 4 + 16;
    if (sample.format) {
        for (const auto &set : sample.format->parameterSets) {
            frameNeed += set.size() + 4;
        }
    }
    need = std::max(need, frameNeed);
    // The buffer only grows and is otherwise reused by later frames.
    if (encodedImage_._buffer == nullptr || encodedImage_._size < need) {
        delete[] encodedImage_._buffer;
        encodedImage_._buffer = new uint8_t[need];
        encodedImage_._size = static_cast<uint32_t>(need);
    }
    uint8_t *out = encodedImage_._buffer;
    const uint32_t size = encodedImage_._size;
    uint32_t written = 0;
    // A sample without attachments counts as a non-key frame, so no parameter sets are written for
    // it.
    const bool key = sample.hasAttachments && !sample.dependsOnOthers;
    if (key) {
        WriteParameterSets(sample, out, size, written);
    }
    const int32_t length =
        SampleToAnnexB(sample.data.data(), static_cast<uint32_t>(sample.data.size()), out, size, written);
    if (length < 0) {
        return;
    }
    encodedImage_._length = static_cast<uint32_t>(length);
    encodedImage_._timeStamp = record.timeStamp;
    encodedImage_._frameType = key ? kKeyFrame : kAltRefFrame;
    encodedImage_._codecType = codec_.codecType;
    encodedImage_._encodedWidth = width;
    encodedImage_._encodedHeight = height;
    if (!FinishImage(record, out)) {
        return;
    }
    // The image points into the buffer that the next conversion overwrites, so a callback that
    // keeps the data has to copy it.
    if (callback_ != nullptr) {
        (void)callback_->Encoded(encodedImage_, nullptr, nullptr);
    }
}

int32_t HardEncoderDriver::SetRates(uint32_t bitrateKbit, uint32_t frameRate)
{
    CriticalSectionScope hold(lock_);
    if (frameRate != kKeepFrameRate && (frameRate < 1 || frameRate > 30)) {
        return -4;
    }
    if (codec_.ratesNeedSession && !session_) {
        return -1;
    }
    uint32_t newBitRate = bitrateKbit * 1000;
    // With a maximum of 1000000, a request for 1500 kbit becomes 1500000 and is cut to 1000000.
    if (maxBitRate_ != 0 && newBitRate > maxBitRate_) {
        newBitRate = maxBitRate_;
    }
    const uint32_t oldBitRate = bitRate_;
    const uint32_t oldFrameRate = frameRate_;
    const int32_t result = ApplyRates(newBitRate, frameRate);
    // ApplyRates may have changed the members before failing, so the saved values are put back.
    if (result != 0) {
        bitRate_ = oldBitRate;
        frameRate_ = oldFrameRate;
    }
    return result;
}

void HardEncoderDriver::FlushOutput()
{
    {
        // The lock is released before the wait below. A callback on the output queue that calls
        // SetRates or Encode needs it, and waiting with it held would deadlock.
        CriticalSectionScope hold(lock_);
        if (session_) {
            (void)session_->CompleteFrames();
        }
    }
    // On a serial queue, an empty job finishes only after all the conversions queued before it.
    outputQueue_->Sync([] {});
}

}  // namespace vme_engine
