/*
 * Wraps the libopus encoder and decoder in the engine's own records, adding delayed FEC, a
 * concealment stage and a frame indicator. A create call allocates the record with room for the
 * libopus state, and the matching init call must succeed before anything else works, since it sets
 * the core pointer that other calls test. A decode passes from VL_ZRT_OPUS_decode, which picks the
 * packet, through PostProcessedDecode to CoreDecode and libopus. Control requests are answered
 * from the record or passed on, depending on the request and sometimes the sample rate. The packet
 * and repacketizer functions hand their arguments straight to libopus.
 */
#include "audio_engine/codec/opus_entry.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio_engine/codec/opus_conceal.h"

// The libopus states live in the same allocation, after our own records.
struct VL_ZRT_OPUS_DECODER {
    // The count the allocation was sized for. Init accepts this many channels or fewer and keeps
    // this value, so a later init can still use the full size.
    int32_t channels;
    int32_t sampleRate;
    int32_t delayedFec;       // 0 or 1
    int32_t previousLost;     // lost flag of the previous decode call
    // 0 means that no packet is held, and the next delayed decode conceals instead.
    int32_t storedLength;     // bytes of storedPacket
    int32_t storedFrameSize;  // samples
    int32_t postProcessing;
    int32_t previousCeltOnly; // the last decoded packet was CELT-only
    OpusConcealStage conceal;
    unsigned char storedPacket[kVlZrtOpusStoredPacketMax];
    // Points into this same allocation. It is null until init succeeds and must not be freed on
    // its own.
    OpusDecoder *core;
};

// The encoder's record, with the libopus state behind it as for the decoder. Create sets the
// channel count alone; init fills in the rest.
struct VL_ZRT_OPUS_ENCODER {
    int32_t channels;
    int32_t sampleRate;
    int32_t frameLength;      // request 4044
    // Held here without being passed on, so setting DTX at these rates leaves the libopus
    // encoder's own DTX setting as it was.
    int32_t highRateDtx;      // request 4016 at 24 and 48 kHz
    int32_t frameDuration;    // request 4040
    // Lets VL_ZRT_OPUS_encode notice a change of coding mode between packets.
    int32_t previousMode;     // coding mode of the previous packet, -1 none
    OpusEncoder *core;
};

namespace {

constexpr int kOpusTocConfigCeltOnly = 16;  // configurations 16..31
constexpr int kOpusTocConfigHybrid = 12;    // configurations 12..15
constexpr int kMaxOpusFrameBytes = 1276;

enum CodingMode { kModeSilk = 0, kModeHybrid = 1, kModeCelt = 2 };

size_t AlignUp(size_t n)
{
    // The libopus state starts at the rounded size, so it is suitably aligned for any type. With
    // an alignment of 16, 40 becomes 48 and 48 stays 48.
    constexpr size_t a = alignof(std::max_align_t);
    return (n + a - 1) / a * a;
}

CodingMode PacketMode(const unsigned char *packet)
{
    // The top five bits of an Opus packet's first byte are its configuration: 0x78 gives 15,
    // hybrid, and 0x80 gives 16, CELT-only. The packet must hold at least one byte.
    const int config = packet[0] >> 3;
    if (config >= kOpusTocConfigCeltOnly) {
        return kModeCelt;
    }
    return config >= kOpusTocConfigHybrid ? kModeHybrid : kModeSilk;
}

bool HighRate(int32_t sampleRate)
{
    return sampleRate == 24000 || sampleRate == 48000;
}

bool ValidRate(int32_t sampleRate)
{
    return sampleRate == 8000 || sampleRate == 12000 || sampleRate == 16000 || sampleRate == 24000 ||
           sampleRate == 48000;
}

// Requests whose argument is a pointer the request writes through.
bool IsGetRequest(int request)
{
    // For the encoder, a get request absent from this list would be passed to libopus with a
    // number where it expects an address.
    switch (request) {
        case OPUS_GET_APPLICATION_REQUEST:
        case OPUS_GET_BITRATE_REQUEST:
        case OPUS_GET_MAX_BANDWIDTH_REQUEST:
        case OPUS_GET_VBR_REQUEST:
        case OPUS_GET_BANDWIDTH_REQUEST:
        case OPUS_GET_COMPLEXITY_REQUEST:
        case OPUS_GET_INBAND_FEC_REQUEST:
        case OPUS_GET_PACKET_LOSS_PERC_REQUEST:
        case OPUS_GET_DTX_REQUEST:
        case OPUS_GET_VBR_CONSTRAINT_REQUEST:
        case OPUS_GET_FORCE_CHANNELS_REQUEST:
        case OPUS_GET_SIGNAL_REQUEST:
        case OPUS_GET_LOOKAHEAD_REQUEST:
        case OPUS_GET_SAMPLE_RATE_REQUEST:
        case OPUS_GET_FINAL_RANGE_REQUEST:
        case OPUS_GET_PITCH_REQUEST:
        case OPUS_GET_LSB_DEPTH_REQUEST:
        case OPUS_GET_LAST_PACKET_DURATION_REQUEST:
        case OPUS_GET_EXPERT_FRAME_DURATION_REQUEST:
        case OPUS_GET_PREDICTION_DISABLED_REQUEST:
        case VL_ZRT_OPUS_GET_GAIN:
        case VL_ZRT_OPUS_GET_FRAME_LENGTH:
        case VL_ZRT_OPUS_GET_POSTPROCESS:
        case 10015:  // the CELT mode
        case 11019:  // the voice ratio
            return true;
        default:
            return false;
    }
}

bool EncoderPassesThrough(int request)
{
    // The encoder requests handed to libopus; others end as OPUS_UNIMPLEMENTED. EncoderCtl handles
    // its own cases first, so the DTX pair in this range gets here only at rates other than 24 and
    // 48 kHz.
    return (request >= 4000 && request <= 4017) || (request >= 4020 && request <= 4025) || request == 4027 ||
           request == 4028 || request == 4029 || request == 4031 || request == 4036 || request == 4037 ||
           (request >= 4040 && request <= 4043) || request == 10015 || request == 10024 || request == 10026 ||
           request == 11002 || request == 11018 || request == 11019;
}

// One control request with its argument in either form: get requests need
// a pointer; set requests take the value (the pointer form's pointer cut to
// 32 bits).
struct CtlArgument {
    // Tells which of the two fields below counts. The plain ctl functions fill value and leave
    // pointer null; the _ptr variants do the reverse.
    bool isPointer;
    int32_t value;
    void *pointer;
};

// Works in three steps: requests kept in the record are answered first, then unsupported ones are
// refused, and the rest go to libopus in pointer or value form.
int EncoderCtl(VL_ZRT_OPUS_ENCODER *st, int request, const CtlArgument &arg)
{
    if (st == nullptr || st->core == nullptr) {
        return OPUS_BAD_ARG;
    }
    const bool get = IsGetRequest(request);
    if (get && (!arg.isPointer || arg.pointer == nullptr)) {
        return OPUS_BAD_ARG;
    }
    const int32_t value = arg.isPointer ? static_cast<int32_t>(reinterpret_cast<intptr_t>(arg.pointer)) : arg.value;
    switch (request) {
        case VL_ZRT_OPUS_SET_FRAME_LENGTH:
            // Stored without a check. An unusable length shows up as OPUS_BAD_ARG from the next
            // VL_ZRT_OPUS_encode.
            st->frameLength = value;
            return OPUS_OK;
        case VL_ZRT_OPUS_GET_FRAME_LENGTH:
            *static_cast<int32_t *>(arg.pointer) = st->frameLength;
            return OPUS_OK;
        case OPUS_SET_DTX_REQUEST:
            if (HighRate(st->sampleRate)) {
                if (value < 0 || value > 1) {
                    return OPUS_BAD_ARG;
                }
                st->highRateDtx = value;
                return OPUS_OK;
            }
            break;
        case OPUS_GET_DTX_REQUEST:
            if (HighRate(st->sampleRate)) {
                *static_cast<int32_t *>(arg.pointer) = st->highRateDtx;
                return OPUS_OK;
            }
            break;
        case OPUS_RESET_STATE:
            // Without this, the first packet after a reset could be reported as a mode change.
            st->previousMode = -1;
            return opus_encoder_ctl(st->core, OPUS_RESET_STATE);
        default:
            break;
    }
    if (!EncoderPassesThrough(request)) {
        return OPUS_UNIMPLEMENTED;
    }
    if (get) {
        return opus_encoder_ctl(st->core, request, arg.pointer);
    }
    if (request == 10026) {  // the energy mask is itself a pointer
        return arg.isPointer ? opus_encoder_ctl(st->core, request, arg.pointer) : OPUS_BAD_ARG;
    }
    const int result = opus_encoder_ctl(st->core, request, value);
    // The copy is updated only once libopus has accepted the value, because ValidEncodeLength
    // chooses its rule by it.
    if (result == OPUS_OK && request == OPUS_SET_EXPERT_FRAME_DURATION_REQUEST) {
        st->frameDuration = value;
    }
    return result;
}

// Returns the delayed FEC state to that of a stream with no packet yet. Init, reset and switching
// delayed FEC off all use it.
void ClearDelayedFec(VL_ZRT_OPUS_DECODER *st)
{
    st->previousLost = 0;
    st->storedLength = 0;
    std::memset(st->storedPacket, 0, sizeof(st->storedPacket));
    // Until a first packet is stored, the delayed output is 60 ms long, for example 2880 samples
    // at 48 kHz.
    st->storedFrameSize = 3 * (st->sampleRate / 50);
}

int DecoderCtl(VL_ZRT_OPUS_DECODER *st, int request, const CtlArgument &arg)
{
    if (st == nullptr || st->core == nullptr) {
        return OPUS_BAD_ARG;
    }
    const bool get = IsGetRequest(request);
    if (get && (!arg.isPointer || arg.pointer == nullptr)) {
        return OPUS_BAD_ARG;
    }
    const int32_t value = arg.isPointer ? static_cast<int32_t>(reinterpret_cast<intptr_t>(arg.pointer)) : arg.value;
    auto *out = static_cast<int32_t *>(arg.pointer);
    switch (request) {
        case VL_ZRT_OPUS_SET_DELAYED_FEC:
            if (value < 0 || value > 1) {
                return OPUS_BAD_ARG;
            }
            st->delayedFec = value;
            // Switching off drops the stored packet without decoding it, so its audio is not
            // played.
            if (value == 0) {
                ClearDelayedFec(st);
            }
            return OPUS_OK;
        case VL_ZRT_OPUS_GET_DELAYED_FEC:
            *out = st->delayedFec;
            return OPUS_OK;
        case VL_ZRT_OPUS_GET_GAIN:
            return opus_decoder_ctl(st->core, OPUS_GET_GAIN(out));
        case VL_ZRT_OPUS_SET_POSTPROCESS:
            // The stage is set up on first use only. Switching post-processing off and on again
            // keeps the old history, until a reset clears the flag.
            if (value != 0 && !st->conceal.initialised) {
                OpusConceal_Init(&st->conceal, st->sampleRate);
            }
            st->postProcessing = value;
            return OPUS_OK;
        case VL_ZRT_OPUS_GET_POSTPROCESS:
            *out = st->postProcessing;
            return OPUS_OK;
        case OPUS_RESET_STATE:
            // A reset also switches off delayed FEC and post-processing, so a caller that wants
            // them must request them again afterwards.
            st->delayedFec = 0;
            ClearDelayedFec(st);
            st->postProcessing = 0;
            st->previousCeltOnly = 0;
            // Clearing the flag is enough: the next request to enable the stage runs
            // OpusConceal_Init, which zeroes the history.
            st->conceal.initialised = false;
            return opus_decoder_ctl(st->core, OPUS_RESET_STATE);
        case OPUS_SET_GAIN_REQUEST:
            return opus_decoder_ctl(st->core, OPUS_SET_GAIN(value));
        case OPUS_GET_BANDWIDTH_REQUEST:
        case OPUS_GET_SAMPLE_RATE_REQUEST:
        case OPUS_GET_PITCH_REQUEST:
        case OPUS_GET_LAST_PACKET_DURATION_REQUEST:
        case OPUS_GET_FINAL_RANGE_REQUEST:
            return opus_decoder_ctl(st->core, request, arg.pointer);
        default:
            return OPUS_UNIMPLEMENTED;
    }
}

// One published decode, with the changed FEC rule: FEC decoding always
// covers the packet's whole duration (concealment of all but the last
// frame, or of all of it after or into CELT-only coding), whatever room
// the caller gave beyond that.
int CoreDecode(VL_ZRT_OPUS_DECODER *st, const unsigned char *data, int32_t len, int16_t *pcm, int frameSize, int fec)
{
    if (data == nullptr || len <= 0) {
        // Without data, libopus conceals frameSize samples, so here the caller's frame size
        // decides how much audio comes out.
        return opus_decode(st->core, nullptr, 0, pcm, frameSize, 0);
    }
    if (fec != 0) {
        const int duration = opus_packet_get_nb_samples(data, len, st->sampleRate);
        if (duration < 0) {
            return duration;
        }
        // Checked here because the decode below is given the packet's duration, not the caller's
        // room.
        if (duration > frameSize) {
            return OPUS_BUFFER_TOO_SMALL;
        }
        // The published decoder falls back to concealment for CELT-only
        // packets or after a CELT-only frame, as the rule asks.
        return opus_decode(st->core, data, len, pcm, duration, 1);
    }
    const int result = opus_decode(st->core, data, len, pcm, frameSize, 0);
    // Only a normal decode updates the flag. Concealment and FEC leave it describing the last
    // packet that was really decoded, which is what PostProcessedDecode needs to know during a
    // loss.
    if (result > 0) {
        st->previousCeltOnly = PacketMode(data) == kModeCelt ? 1 : 0;
    }
    return result;
}

// The post-processing stage: good frames are recorded, lost frames at
// 48 kHz after CELT-only coding come from the stage alone.
int PostProcessedDecode(VL_ZRT_OPUS_DECODER *st, const unsigned char *data, int32_t len, int16_t *pcm, int frameSize,
                        int fec)
{
    const bool lost = data == nullptr || len <= 0;
    // With the stage off, its history is neither used nor extended.
    if (st->postProcessing == 0 || !st->conceal.initialised) {
        return CoreDecode(st, data, len, pcm, frameSize, fec);
    }
    if (lost && st->sampleRate == 48000 && st->previousCeltOnly != 0) {
        // Keep the core's own state moving on, but use the stage's audio.
        const int result = opus_decode(st->core, nullptr, 0, pcm, frameSize, 0);
        if (result > 0) {
            // Overwrites the concealment libopus has just written. The result is not recorded, so
            // the run of lost frames goes on.
            OpusConceal_Build(&st->conceal, pcm, result);
        }
        return result;
    }
    const int result = CoreDecode(st, data, len, pcm, frameSize, fec);
    if (result > 0) {
        // Concealed and FEC-rebuilt frames go through the stage in 20 ms steps.
        const int step = st->sampleRate / 50;
        // The last step may be shorter: 1200 samples at 48 kHz are recorded as 960 and then 240.
        // Recording also ends a run of lost frames in the stage.
        for (int done = 0; done < result; done += step) {
            OpusConceal_Record(&st->conceal, pcm + done, std::min(step, result - done));
        }
    }
    return result;
}

// Size of our record followed by a libopus state of coreSize bytes; -1 for
// a bad channel count or core size.
int StateSize(int channels, size_t ownSize, int (*coreSize)(int))
{
    if (channels != 1 && channels != 2) {
        return -1;
    }
    const int core = coreSize(channels);
    if (core <= 0) {
        return -1;
    }
    // Init finds the libopus state at this same rounded offset, so the two calculations must stay
    // alike.
    return static_cast<int>(AlignUp(ownSize) + static_cast<size_t>(core));
}

// Allocates (zeroed, uninitialised) a record of type State with its libopus
// state behind it.
template <typename State>
State *CreateState(int channels, int *error, int (*coreSize)(int))
{
    const int size = StateSize(channels, sizeof(State), coreSize);
    void *block = size < 0 ? nullptr : std::calloc(1, static_cast<size_t>(size));
    if (block == nullptr) {
        // The error is written on failure only. After a success the caller's variable keeps its
        // old value, so the returned pointer is what tells success.
        if (error != nullptr) {
            *error = size < 0 ? OPUS_BAD_ARG : OPUS_ALLOC_FAIL;
        }
        return nullptr;
    }
    // The record is built inside the calloc block and its core pointer is null, which makes
    // decode, encode and control calls fail with OPUS_BAD_ARG until init has run.
    auto *st = new (block) State{};
    st->channels = channels;
    return st;
}

template <typename State>
void DestroyState(State *st)
{
    if (st != nullptr) {
        // One free releases both parts, since the libopus state lies in the same block; it must
        // not be passed to a libopus destroy function. Null is ignored.
        st->~State();
        std::free(st);
    }
}

}  // namespace

int VL_ZRT_OPUS_decoder_get_size(int channels)
{
    return StateSize(channels, sizeof(VL_ZRT_OPUS_DECODER), opus_decoder_get_size);
}

VL_ZRT_OPUS_DECODER *VL_ZRT_OPUS_decoder_create(int channels, int *error)
{
    return CreateState<VL_ZRT_OPUS_DECODER>(channels, error, opus_decoder_get_size);
}

int VL_ZRT_OPUS_decoder_init(VL_ZRT_OPUS_DECODER *st, int32_t sampleRate, int channels)
{
    // More channels than at creation are refused, because the larger libopus state would not fit
    // in the allocation.
    if (st == nullptr || !ValidRate(sampleRate) || (channels != 1 && channels != 2) || channels > st->channels) {
        return OPUS_BAD_ARG;
    }
    auto *core = reinterpret_cast<OpusDecoder *>(reinterpret_cast<unsigned char *>(st) +
                                                 AlignUp(sizeof(VL_ZRT_OPUS_DECODER)));
    const int result = opus_decoder_init(core, sampleRate, channels);
    if (result != OPUS_OK) {
        // Any failure other than a bad argument is reported as OPUS_INTERNAL_ERROR.
        return result == OPUS_BAD_ARG ? OPUS_BAD_ARG : OPUS_INTERNAL_ERROR;
    }
    // Saved first, because the assignment below wipes the whole record. It is done after libopus
    // has accepted the arguments, so a refused init leaves the record's fields alone.
    const int32_t allocated = st->channels;
    *st = VL_ZRT_OPUS_DECODER{};
    st->channels = allocated;
    st->core = core;
    st->sampleRate = sampleRate;
    ClearDelayedFec(st);
    return OPUS_OK;
}

// With delayed FEC off, the packet is decoded at once. With it on, output runs one packet late.
// For packets A, B (lost) and C, the call for A stores A and returns concealment, the call for B
// decodes A, the call for C rebuilds B from C's FEC data and stores C, and the next call decodes
// C.
int VL_ZRT_OPUS_decode(VL_ZRT_OPUS_DECODER *st, const unsigned char *data, int32_t len, int16_t *pcm, int frameSize,
                       int lost)
{
    if (st == nullptr || st->core == nullptr || pcm == nullptr || frameSize < 1) {
        return OPUS_BAD_ARG;
    }
    // The lost flag overrides any data the caller passed along.
    if (lost != 0) {
        data = nullptr;
        len = 0;
    }
    if (st->delayedFec == 0) {
        const int result = PostProcessedDecode(st, data, len, pcm, frameSize, 0);
        st->previousLost = lost;
        return result;
    }
    int result;
    // If this call is lost as well, there is no FEC data, and CoreDecode conceals the earlier
    // frame instead.
    if (st->previousLost != 0) {
        // Rebuild the previously lost frame from this packet's FEC data.
        result = PostProcessedDecode(st, data, len, pcm, frameSize, 1);
    } else {
        // The room given is that of the call which stored the packet, not this call's frameSize,
        // so pcm must be able to hold storedFrameSize samples per channel.
        result = PostProcessedDecode(st, st->storedLength > 0 ? st->storedPacket : nullptr, st->storedLength, pcm,
                                     st->storedFrameSize, 0);
    }
    // A lost call leaves the old packet in place. It is not played twice: previousLost sends the
    // next call to the FEC branch, and the next packet to arrive replaces or clears it.
    if (lost == 0) {
        if (data != nullptr && len > 0 && len <= kVlZrtOpusStoredPacketMax) {
            std::memcpy(st->storedPacket, data, static_cast<size_t>(len));
            st->storedLength = len;
        } else {
            // Nothing usable to keep (empty, or above the engine's packet
            // limit): the next call conceals this packet's time.
            st->storedLength = 0;
        }
        st->storedFrameSize = frameSize;
    }
    st->previousLost = lost;
    return result;
}

int VL_ZRT_OPUS_decoder_ctl(VL_ZRT_OPUS_DECODER *st, int request, int32_t value)
{
    return DecoderCtl(st, request, CtlArgument{false, value, nullptr});
}

int VL_ZRT_OPUS_decoder_ctl_ptr(VL_ZRT_OPUS_DECODER *st, int request, void *pointer)
{
    return DecoderCtl(st, request, CtlArgument{true, 0, pointer});
}

void VL_ZRT_OPUS_decoder_destroy(VL_ZRT_OPUS_DECODER *st)
{
    DestroyState(st);
}

int VL_ZRT_OPUS_decoder_get_nb_samples(const VL_ZRT_OPUS_DECODER *st, const unsigned char *packet, int32_t len)
{
    if (st == nullptr || st->core == nullptr) {
        return OPUS_BAD_ARG;
    }
    return opus_decoder_get_nb_samples(st->core, packet, len);
}

int VL_ZRT_OPUS_encoder_get_size(int channels)
{
    return StateSize(channels, sizeof(VL_ZRT_OPUS_ENCODER), opus_encoder_get_size);
}

VL_ZRT_OPUS_ENCODER *VL_ZRT_OPUS_encoder_create(int channels, int *error)
{
    return CreateState<VL_ZRT_OPUS_ENCODER>(channels, error, opus_encoder_get_size);
}

int VL_ZRT_OPUS_encoder_init(VL_ZRT_OPUS_ENCODER *st, int32_t sampleRate, int channels, int application)
{
    // The sample rate and application are left for libopus to check, and its error code is
    // returned unchanged.
    if (st == nullptr || (channels != 1 && channels != 2) || channels > st->channels) {
        return OPUS_BAD_ARG;
    }
    auto *core = reinterpret_cast<OpusEncoder *>(reinterpret_cast<unsigned char *>(st) +
                                                 AlignUp(sizeof(VL_ZRT_OPUS_ENCODER)));
    const int result = opus_encoder_init(core, sampleRate, channels, application);
    if (result != OPUS_OK) {
        return result;
    }
    st->core = core;
    st->sampleRate = sampleRate;
    // The default frame is 20 ms, 960 samples at 48 kHz, until a frame length request changes it.
    st->frameLength = sampleRate / 50;
    st->highRateDtx = 0;
    st->frameDuration = OPUS_FRAMESIZE_ARG;
    st->previousMode = -1;
    return OPUS_OK;
}

namespace {

// The frame length must be one the published encoder takes as its frame
// size argument, at most 60 ms.
bool ValidEncodeLength(const VL_ZRT_OPUS_ENCODER *st)
{
    const int32_t n = st->frameLength;
    const int32_t fs = st->sampleRate;
    // With an explicit frame duration set in libopus, any length up to 60 ms passes here and
    // libopus makes the final decision.
    if (st->frameDuration != OPUS_FRAMESIZE_ARG) {
        return n > 0 && n <= 3 * fs / 50;
    }
    // The accepted lengths are 2.5, 5, 10, 20, 40 and 60 ms, which at 48 kHz means 120, 240, 480,
    // 960, 1920 and 2880 samples.
    return n == fs / 400 || n == fs / 200 || n == fs / 100 || n == fs / 50 || n == fs / 25 || n == 3 * fs / 50;
}

// The voice-activity flag of the last SILK frame of the packet: the range
// coder's first bits hold one flag per SILK frame and then the LBRR flag.
bool SilkVoiceActive(const unsigned char *packet, int32_t len, int32_t sampleRate)
{
    unsigned char toc = 0;
    const unsigned char *frames[48];
    opus_int16 sizes[48];
    const int count = opus_packet_parse(packet, len, &toc, frames, sizes, nullptr);
    // A packet that cannot be parsed or whose first frame is empty counts as having no voice.
    if (count < 1 || sizes[0] < 1) {
        return false;
    }
    const int frameSamples = opus_packet_get_samples_per_frame(packet, sampleRate);
    // A SILK frame covers 20 ms. A 60 ms frame at 48 kHz gives 2880 / 960 = 3, so the flag is at
    // bit 5; a 10 ms frame gives 0, which is raised to 1, so the flag is at bit 7.
    const int silkFrames = std::max(1, frameSamples / (sampleRate / 50));
    return ((frames[0][0] >> (7 - (silkFrames - 1))) & 1) != 0;
}

}  // namespace

// Encodes one frame of the length set in the record. The frame indicator is read as well as
// written: a nonzero value from the caller is kept, so it must be set to 0 before the call to get
// a fresh result. It becomes 1 or 2 for a packet without voice under DTX, or 1 for a change of
// coding mode.
int32_t VL_ZRT_OPUS_encode(VL_ZRT_OPUS_ENCODER *st, const int16_t *pcm, unsigned char *data, int32_t maxBytes,
                           uint32_t *frameIndicator)
{
    if (st == nullptr || st->core == nullptr || pcm == nullptr || data == nullptr || !ValidEncodeLength(st)) {
        return OPUS_BAD_ARG;
    }
    const int32_t limit = std::min(maxBytes, kMaxOpusFrameBytes);
    const int32_t bytes = opus_encode(st->core, pcm, st->frameLength, data, limit);
    // On failure neither the indicator nor the remembered mode changes.
    if (bytes < 1) {
        return bytes;
    }
    const CodingMode mode = PacketMode(data);
    uint32_t indicator = frameIndicator != nullptr ? *frameIndicator : 0;
    opus_int32 dtxOn = 0;
    opus_encoder_ctl(st->core, OPUS_GET_DTX(&dtxOn));
    // CELT-only packets are left out because they carry no SILK voice flags to read.
    if (indicator == 0 && dtxOn != 0 && mode != kModeCelt) {
        opus_int32 inDtx = 0;
        opus_encoder_ctl(st->core, OPUS_GET_IN_DTX(&inDtx));
        // A packet of at most two bytes carries no coded frame at all.
        if (bytes <= 2 || !SilkVoiceActive(data, bytes, st->sampleRate)) {
            // Gives 2 when libopus reports that it is in DTX, otherwise 1.
            indicator = 1u + static_cast<uint32_t>(inDtx != 0);
        }
    }
    // A first packet after init or reset has no earlier mode and is not reported. SILK followed by
    // CELT-only, 0 then 2, sets the indicator to 1.
    if (indicator == 0 && st->previousMode >= 0 && mode != st->previousMode) {
        indicator = 1;
    }
    st->previousMode = mode;
    if (frameIndicator != nullptr) {
        *frameIndicator = indicator;
    }
    return bytes;
}

int VL_ZRT_OPUS_encoder_ctl(VL_ZRT_OPUS_ENCODER *st, int request, int32_t value)
{
    return EncoderCtl(st, request, CtlArgument{false, value, nullptr});
}

int VL_ZRT_OPUS_encoder_ctl_ptr(VL_ZRT_OPUS_ENCODER *st, int request, void *pointer)
{
    return EncoderCtl(st, request, CtlArgument{true, 0, pointer});
}

void VL_ZRT_OPUS_encoder_destroy(VL_ZRT_OPUS_ENCODER *st)
{
    DestroyState(st);
}

int VL_ZRT_OPUS_packet_get_bandwidth(const unsigned char *data)
{
    return opus_packet_get_bandwidth(data);
}

int VL_ZRT_OPUS_packet_get_samples_per_frame(const unsigned char *data, int32_t sampleRate)
{
    return opus_packet_get_samples_per_frame(data, sampleRate);
}

int VL_ZRT_OPUS_packet_get_nb_channels(const unsigned char *data)
{
    return opus_packet_get_nb_channels(data);
}

int VL_ZRT_OPUS_packet_get_nb_frames(const unsigned char *packet, int32_t len)
{
    return opus_packet_get_nb_frames(packet, len);
}

int VL_ZRT_OPUS_packet_get_nb_samples(const unsigned char *packet, int32_t len, int32_t sampleRate)
{
    return opus_packet_get_nb_samples(packet, len, sampleRate);
}

int VL_ZRT_OPUS_packet_parse(const unsigned char *data, int32_t len, unsigned char *outToc,
                             const unsigned char *frames[48], int16_t size[48], int *payloadOffset)
{
    // The frame pointers returned point into data, so the packet must outlive their use.
    return opus_packet_parse(data, len, outToc, frames, size, payloadOffset);
}

int VL_ZRT_OPUS_packet_pad(unsigned char *data, int32_t len, int32_t newLen)
{
    // Padding is done in place; the buffer must have room for newLen bytes.
    return opus_packet_pad(data, len, newLen);
}

int VL_ZRT_OPUS_repacketizer_get_size()
{
    return opus_repacketizer_get_size();
}

VL_ZRT_OPUS_REPACKETIZER *VL_ZRT_OPUS_repacketizer_init(VL_ZRT_OPUS_REPACKETIZER *rp)
{
    // The caller supplies the memory, sized by VL_ZRT_OPUS_repacketizer_get_size.
    return opus_repacketizer_init(rp);
}

int VL_ZRT_OPUS_repacketizer_cat(VL_ZRT_OPUS_REPACKETIZER *rp, const unsigned char *data, int32_t len)
{
    // libopus keeps pointers to the packet, not a copy, so data must stay unchanged until the
    // output has been written.
    return opus_repacketizer_cat(rp, data, len);
}

int VL_ZRT_OPUS_repacketizer_get_nb_frames(VL_ZRT_OPUS_REPACKETIZER *rp)
{
    return opus_repacketizer_get_nb_frames(rp);
}

int32_t VL_ZRT_OPUS_repacketizer_out_range(VL_ZRT_OPUS_REPACKETIZER *rp, int begin, int end, unsigned char *data,
                                           int32_t maxLen)
{
    // Writes frames begin up to but not including end; 0 and 2 select the first two.
    return opus_repacketizer_out_range(rp, begin, end, data, maxLen);
}

int32_t VL_ZRT_OPUS_repacketizer_out(VL_ZRT_OPUS_REPACKETIZER *rp, unsigned char *data, int32_t maxLen)
{
    return opus_repacketizer_out(rp, data, maxLen);
}

const char *VL_ZRT_OPUS_strerror(int error)
{
    return opus_strerror(error);
}

const char *VL_ZRT_OPUS_get_version_string()
{
    // A fixed text, so it does not change with the libopus that is linked.
    return "libopus unknown-fixed";
}
