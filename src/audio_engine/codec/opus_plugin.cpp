/*
 * Adapts the Opus interface in opus_entry.h to a codec operations table, which
 * VME_Codec_Opus_GetOps hands out. A caller creates an encoder or decoder instance, configures it
 * through EncCtl or DecCtl with an INIT control, and then passes records to Encode or Decode; Pack
 * joins encoded frames into one packet. The INIT step is required because creation only allocates.
 * One constant table of sample rates supplies both the defaults and the limits that settings are
 * checked against. Audio is mono throughout, and failures come back as VME_OPUS_ERR codes.
 */
#include "audio_engine/codec/opus_plugin.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <new>

#include "audio_engine/codec/opus_entry.h"

namespace {

// One supported sample rate with its only accepted frame length and its bit rates. GetDefaults
// hands out pointers to frameLength and bitRates, so rows have to outlive the records filled from
// them.
struct RateDefaults {
    int32_t sampleRate;
    int32_t frameLength;  // 20 ms
    std::array<int32_t, kVmeOpusBitRateLevels> bitRates;
};

// Bit rates must stay in ascending order: CheckSettings takes the first and last entries as the
// limits, and GetDefaults takes the last as the default. Frame lengths are the rate divided by 50,
// for example 16000 / 50 = 320 samples.
constexpr std::array<RateDefaults, 5> kRateDefaults = {{
    {8000, 160, {6000, 6500, 7000, 7500, 8000, 8500, 9000, 10000, 11000, 12000}},
    {12000, 240, {6000, 7000, 8000, 9000, 10000, 11000, 12000, 13000, 14000, 15000}},
    {16000, 320, {7000, 10000, 12000, 15000, 18000, 20000, 23000, 25000, 28000, 30000}},
    {24000, 480, {22000, 23000, 24000, 25000, 26000, 27000, 28000, 29000, 30000, 31000}},
    {48000, 960, {32000, 35000, 38000, 41000, 44000, 48000, 52000, 56000, 60000, 64000}},
}};

// An index, not a rate, so it has to be adjusted if rows are inserted before the 16000 Hz row or
// reordered.
constexpr size_t kDefaultRow = 2;  // 16000 Hz
constexpr char kVersionText[] = "LOG-Audio OPUS 7.1.1.B011 " __TIME__ " " __DATE__;

const RateDefaults *FindRate(int32_t sampleRate)
{
    for (const RateDefaults &row : kRateDefaults) {
        if (row.sampleRate == sampleRate) {
            return &row;
        }
    }
    return nullptr;
}

// Maps the record's classes 0, 1 and 2 to Opus complexity 1, 5 and 10. A class above 2 would
// become 1, though CheckSettings refuses such a value before EncCtl gets here.
int32_t OpusComplexity(uint32_t complexityClass)
{
    static constexpr int32_t kMap[] = {1, 5, 10};
    return kMap[complexityClass > 2 ? 0 : complexityClass];
}

// Inverse of OpusComplexity for reading settings back. A complexity other than 5 or 10 reads as
// class 0, so 7 would be reported as 0.
uint32_t ComplexityClass(int32_t complexity)
{
    if (complexity == 10) {
        return 2;
    }
    return complexity == 5 ? 1 : 0;
}

// Accepts off, on, or the "not set" marker.
bool SwitchValue(uint8_t value)
{
    return value == 0 || value == 1 || value == kVmeCodecNotSet;
}

// The sample rate is input as well as output: it selects the row, and an unsupported rate is
// replaced by 16000. Everything else set here is overwritten, so callers that report live settings
// must store them after this call.
void GetDefaults(VME_CODEC_INFO_STRU *info)
{
    if (info == nullptr) {
        return;
    }
    const RateDefaults *row = FindRate(info->sampleRate);
    if (row == nullptr) {
        row = &kRateDefaults[kDefaultRow];
    }
    std::memset(info->name, 0, sizeof(info->name));
    // Copies four letters without a terminator; the memset before it supplies the zero that ends
    // the name.
    std::memcpy(info->name, "opus", 4);
    info->payloadType = kVmeOpusPayloadType;
    // The highest rate, 48000, still fits the 16-bit field, whose limit is 65535.
    info->sampleRate = static_cast<uint16_t>(row->sampleRate);
    info->channels = 1;
    info->frameLengthCount = 1;
    // Points into the constant table instead of copying, so the record does not own this list or
    // the bit rate list and must not free them.
    info->frameLengths = &row->frameLength;
    info->bitRateCount = kVmeOpusBitRateLevels;
    info->bitRates = row->bitRates.data();
    info->encBitRate = row->bitRates.back();
    info->decBitRate = row->bitRates.back();
    info->encFrameLength = static_cast<uint32_t>(row->frameLength);
    info->decFrameLength = static_cast<uint32_t>(row->frameLength);
    // At 24 and 48 kHz the encoder merely stores the DTX request, so the default there is "not
    // set" instead of off.
    info->dtx = (row->sampleRate == 24000 || row->sampleRate == 48000) ? kVmeCodecNotSet : 0;
    info->secondSwitch = kVmeCodecNotSet;
    info->moduleWord1 = -1;
    info->moduleByte = kVmeCodecNotSet;
    info->moduleWord2 = -1;
    info->complexity = 0;
    info->fec = 0;
    info->lossPercent = 0;
    info->postProcessing = 0;
    info->kind = VME_CODEC_INFO_DEFAULTS;
}

int32_t GetId()
{
    return kVmeOpusCodecId;
}

int32_t GetVersion(char *buffer, uint32_t size)
{
    if (buffer == nullptr) {
        return VME_OPUS_ERR_NULL_HANDLE;
    }
    // The size of the text includes its terminating zero, so a buffer that passes this test
    // receives a complete string. The text takes 47 bytes, so a 46-byte buffer is refused and left
    // untouched.
    if (size < sizeof(kVersionText)) {
        return VME_OPUS_ERR_VERSION_BUFFER;
    }
    std::memcpy(buffer, kVersionText, sizeof(kVersionText));
    return 0;
}

// The encoder handle holds one pointer to the encoder state.
struct EncoderHolder {
    VL_ZRT_OPUS_ENCODER *state;
};

// The instance is the holder, not the encoder state itself, so EncCtl, Encode and EncDestroy all
// go through it. On failure the codec record is left unchanged and the holder is released.
int32_t EncCreate(VME_CODEC_INST_STRU *codec)
{
    if (codec == nullptr) {
        return VME_OPUS_ERR_NULL_HANDLE;
    }
    auto *holder = new (std::nothrow) EncoderHolder{nullptr};
    if (holder == nullptr) {
        return VME_OPUS_ERR_CREATE;
    }
    int error = 0;
    holder->state = VL_ZRT_OPUS_encoder_create(1, &error);
    if (holder->state == nullptr) {
        delete holder;
        return VME_OPUS_ERR_CREATE;
    }
    codec->instance = holder;
    return 0;
}

void EncDestroy(void *instance)
{
    auto *holder = static_cast<EncoderHolder *>(instance);
    if (holder != nullptr) {
        VL_ZRT_OPUS_encoder_destroy(holder->state);
        delete holder;
    }
}

// Unlike the encoder, the decoder state is stored directly as the instance. Encoder and decoder
// instances are therefore not interchangeable, and the casts in the other functions cannot detect
// a mix-up.
int32_t DecCreate(VME_CODEC_INST_STRU *codec)
{
    if (codec == nullptr) {
        return VME_OPUS_ERR_NULL_HANDLE;
    }
    int error = 0;
    VL_ZRT_OPUS_DECODER *state = VL_ZRT_OPUS_decoder_create(1, &error);
    if (state == nullptr) {
        return VME_OPUS_ERR_CREATE;
    }
    codec->instance = state;
    return 0;
}

void DecDestroy(void *instance)
{
    VL_ZRT_OPUS_decoder_destroy(static_cast<VL_ZRT_OPUS_DECODER *>(instance));
}

enum class Side { kEncoder, kDecoder };

// Validates a record against the row for its sample rate and returns the code of the first failing
// check. Only the bit rate and frame length of the given side are examined.
int32_t CheckSettings(const VME_CODEC_INFO_STRU &info, Side side)
{
    const RateDefaults *row = FindRate(info.sampleRate);
    if (row == nullptr) {
        return VME_OPUS_ERR_SAMPLE_RATE;
    }
    const int32_t bitRate = side == Side::kEncoder ? info.encBitRate : info.decBitRate;
    // Any value within the limits passes, not just the listed ones: at 16000 Hz, 21000 is accepted
    // while 31000 exceeds the maximum of 30000 and is refused.
    if (bitRate < row->bitRates.front() || bitRate > row->bitRates.back()) {
        return VME_OPUS_ERR_BIT_RATE;
    }
    const uint32_t frameLength = side == Side::kEncoder ? info.encFrameLength : info.decFrameLength;
    if (frameLength != static_cast<uint32_t>(row->frameLength)) {
        return VME_OPUS_ERR_FRAME_LENGTH;
    }
    if (side == Side::kEncoder && !SwitchValue(info.dtx)) {
        return VME_OPUS_ERR_DTX;
    }
    if (info.complexity > 2) {
        return VME_OPUS_ERR_COMPLEXITY;
    }
    if (!SwitchValue(info.fec)) {
        return VME_OPUS_ERR_FEC;
    }
    if (info.lossPercent > 100 && info.lossPercent != kVmeCodecNotSet) {
        return VME_OPUS_ERR_LOSS;
    }
    if (side == Side::kDecoder && !SwitchValue(info.postProcessing)) {
        return VME_OPUS_ERR_POSTPROCESS;
    }
    return 0;
}

// Common entry check for EncCtl and DecCtl. A READ control skips the settings check because the
// record is then output, and its old contents do not matter.
int32_t CheckControl(const void *instance, uint32_t type, const VME_CODEC_INFO_STRU *info, Side side)
{
    if (instance == nullptr) {
        return VME_OPUS_ERR_NULL_HANDLE;
    }
    if (info == nullptr) {
        return VME_OPUS_ERR_NULL_RECORD;
    }
    if (type > VME_CODEC_CTL_INIT) {
        return VME_OPUS_ERR_CTL_TYPE;
    }
    return type == VME_CODEC_CTL_READ ? 0 : CheckSettings(*info, side);
}

// The value starts at zero, so a request that writes nothing reads as 0; the control's return code
// is not passed on.
int32_t ReadInt(int (*ctl)(VL_ZRT_OPUS_ENCODER *, int, void *), VL_ZRT_OPUS_ENCODER *st, int request)
{
    opus_int32 value = 0;
    ctl(st, request, &value);
    return value;
}

int32_t EncCtl(void *instance, uint32_t type, VME_CODEC_INFO_STRU *info)
{
    const int32_t check = CheckControl(instance, type, info, Side::kEncoder);
    if (check != 0) {
        return check;
    }
    VL_ZRT_OPUS_ENCODER *st = static_cast<EncoderHolder *>(instance)->state;
    if (type == VME_CODEC_CTL_READ) {
        const auto get = VL_ZRT_OPUS_encoder_ctl_ptr;
        const int32_t rate = ReadInt(get, st, OPUS_GET_SAMPLE_RATE_REQUEST);
        const int32_t dtx = ReadInt(get, st, OPUS_GET_DTX_REQUEST);
        const int32_t complexity = ReadInt(get, st, OPUS_GET_COMPLEXITY_REQUEST);
        const int32_t fec = ReadInt(get, st, OPUS_GET_INBAND_FEC_REQUEST);
        const int32_t loss = ReadInt(get, st, OPUS_GET_PACKET_LOSS_PERC_REQUEST);
        // The live rate has to be in the record before GetDefaults runs, since it picks the row.
        // The live settings and the kind are stored afterwards, or the defaults would replace
        // them.
        info->sampleRate = static_cast<uint16_t>(rate);
        GetDefaults(info);
        info->encBitRate = ReadInt(get, st, OPUS_GET_BITRATE_REQUEST);
        info->encFrameLength = static_cast<uint32_t>(ReadInt(get, st, VL_ZRT_OPUS_GET_FRAME_LENGTH));
        info->complexity = ComplexityClass(complexity);
        info->dtx = static_cast<uint8_t>(dtx);
        info->fec = static_cast<uint8_t>(fec);
        info->lossPercent = static_cast<uint8_t>(loss);
        info->kind = VME_CODEC_INFO_ENCODER;
        return 0;
    }
    if (type == VME_CODEC_CTL_INIT) {
        // Initialisation comes first because it resets the encoder; settings applied before it
        // would be lost.
        if (VL_ZRT_OPUS_encoder_init(st, info->sampleRate, 1, OPUS_APPLICATION_VOIP) != OPUS_OK) {
            return VME_OPUS_ERR_INIT;
        }
        VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_BITRATE_REQUEST, info->encBitRate);
        VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_BANDWIDTH_REQUEST, OPUS_AUTO);
        VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_VBR_REQUEST, 1);
        VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_VBR_CONSTRAINT_REQUEST, 0);
        VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_COMPLEXITY_REQUEST, OpusComplexity(info->complexity));
        VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_INBAND_FEC_REQUEST, info->fec);
        VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_DTX_REQUEST, info->dtx);
        VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_PACKET_LOSS_PERC_REQUEST, info->lossPercent);
        VL_ZRT_OPUS_encoder_ctl(st, VL_ZRT_OPUS_SET_FRAME_LENGTH, static_cast<int32_t>(info->encFrameLength));
        VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_LSB_DEPTH_REQUEST, 16);
        // Leaves the duration to the frame size given to the encoder, which this layer takes from
        // the frame length request just above.
        VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_EXPERT_FRAME_DURATION_REQUEST, OPUS_FRAMESIZE_ARG);
        return 0;
    }
    // A value of 255 (not set) is refused by the encoder and so leaves its
    // setting unchanged.
    VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_BITRATE_REQUEST, info->encBitRate);
    VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_DTX_REQUEST, info->dtx);
    VL_ZRT_OPUS_encoder_ctl(st, VL_ZRT_OPUS_SET_FRAME_LENGTH, static_cast<int32_t>(info->encFrameLength));
    VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_COMPLEXITY_REQUEST, OpusComplexity(info->complexity));
    VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_INBAND_FEC_REQUEST, info->fec);
    VL_ZRT_OPUS_encoder_ctl(st, OPUS_SET_PACKET_LOSS_PERC_REQUEST, info->lossPercent);
    return 0;
}

int32_t DecCtl(void *instance, uint32_t type, VME_CODEC_INFO_STRU *info)
{
    const int32_t check = CheckControl(instance, type, info, Side::kDecoder);
    if (check != 0) {
        return check;
    }
    auto *st = static_cast<VL_ZRT_OPUS_DECODER *>(instance);
    if (type == VME_CODEC_CTL_READ) {
        int32_t rate = 0;
        int32_t fecMode = 0;
        int32_t postProcessing = 0;
        VL_ZRT_OPUS_decoder_ctl_ptr(st, OPUS_GET_SAMPLE_RATE_REQUEST, &rate);
        VL_ZRT_OPUS_decoder_ctl_ptr(st, VL_ZRT_OPUS_GET_DELAYED_FEC, &fecMode);
        VL_ZRT_OPUS_decoder_ctl_ptr(st, VL_ZRT_OPUS_GET_POSTPROCESS, &postProcessing);
        info->sampleRate = static_cast<uint16_t>(rate);
        GetDefaults(info);
        info->fec = static_cast<uint8_t>(fecMode);
        info->postProcessing = static_cast<uint8_t>(postProcessing);
        info->kind = VME_CODEC_INFO_DECODER;
        return 0;
    }
    if (type == VME_CODEC_CTL_INIT && VL_ZRT_OPUS_decoder_init(st, info->sampleRate, 1) != OPUS_OK) {
        return VME_OPUS_ERR_INIT;
    }
    // Reached by both INIT and a plain update, so a fresh decoder and a running one receive these
    // two settings the same way. The record's bit rate and frame length are checked but never sent
    // to the decoder.
    VL_ZRT_OPUS_decoder_ctl(st, VL_ZRT_OPUS_SET_DELAYED_FEC, info->fec);
    VL_ZRT_OPUS_decoder_ctl(st, VL_ZRT_OPUS_SET_POSTPROCESS, info->postProcessing);
    return 0;
}

int32_t Encode(void *instance, VME_CODEC_ENCODE_STRU *record)
{
    if (instance == nullptr) {
        return VME_OPUS_ERR_NULL_HANDLE;
    }
    if (record == nullptr) {
        return VME_OPUS_ERR_NULL_RECORD;
    }
    if (record->pcm == nullptr) {
        return VME_OPUS_ERR_NULL_PCM;
    }
    if (record->output == nullptr) {
        return VME_OPUS_ERR_NULL_OUTPUT;
    }
    switch (record->frameLength) {
        case 160: case 240: case 320: case 480: case 960:
            break;
        default:
            return VME_OPUS_ERR_FRAME_LENGTH;
    }
    uint32_t indicator = 0;
    // The call carries no frame size: the encoder uses the one set through EncCtl.
    const int32_t bytes = VL_ZRT_OPUS_encode(static_cast<EncoderHolder *>(instance)->state, record->pcm,
                                             record->output, kVmeOpusMaxPacketBytes, &indicator);
    record->frameIndicator = indicator;
    // Zero bytes count as a failure too. The output length is written only on success, while the
    // frame indicator is stored either way.
    if (bytes < 1) {
        return VME_OPUS_ERR_ENCODE;
    }
    record->outputLength = bytes;
    return 0;
}

// Joins one to three encoded frames into a single packet. The instance is only tested for null; no
// encoder state is used.
int32_t Pack(void *instance, const VME_CODEC_PACK_FRAME_STRU *frames, int32_t count, unsigned char *output,
             int32_t *outputLength)
{
    if (instance == nullptr) {
        return VME_OPUS_ERR_NULL_HANDLE;
    }
    if (frames == nullptr) {
        return VME_OPUS_ERR_NULL_FRAMES;
    }
    if (output == nullptr) {
        return VME_OPUS_ERR_NULL_PACK_BUFFER;
    }
    if (outputLength == nullptr) {
        return VME_OPUS_ERR_NULL_PACK_LENGTH;
    }
    if (count < 1 || count > 3) {
        return VME_OPUS_ERR_PACK_COUNT;
    }
    // The repacketizer lives on the stack: packing allocates nothing.
    alignas(std::max_align_t) unsigned char storage[1024];
    // The size is known only at run time, so it is checked before the buffer is used. The buffer
    // has maximum alignment because it is reinterpreted as a repacketizer.
    if (VL_ZRT_OPUS_repacketizer_get_size() > static_cast<int>(sizeof(storage))) {
        return VME_OPUS_ERR_PACK_ADD;
    }
    VL_ZRT_OPUS_REPACKETIZER *rp = VL_ZRT_OPUS_repacketizer_init(reinterpret_cast<VL_ZRT_OPUS_REPACKETIZER *>(storage));
    for (int32_t i = 0; i < count; ++i) {
        // The repacketizer keeps pointers to the payloads instead of copying them, so they must
        // stay valid until the packet is written out. Frames whose Opus configurations differ
        // cannot be joined and end up here as an error.
        if (VL_ZRT_OPUS_repacketizer_cat(rp, frames[i].payload, frames[i].payloadLength) < 0) {
            return VME_OPUS_ERR_PACK_ADD;
        }
    }
    *outputLength = VL_ZRT_OPUS_repacketizer_out(rp, output, kVmeOpusMaxPacketBytes);
    return 0;
}

int32_t Decode(void *instance, VME_CODEC_DECODE_STRU *record, int32_t lost)
{
    if (instance == nullptr) {
        return VME_OPUS_ERR_NULL_HANDLE;
    }
    if (record == nullptr) {
        return VME_OPUS_ERR_NULL_RECORD;
    }
    if (record->pcm == nullptr) {
        return VME_OPUS_ERR_NULL_OUTPUT;
    }
    auto *st = static_cast<VL_ZRT_OPUS_DECODER *>(instance);
    int result;
    if (lost == 1) {
        int32_t duration = 0;
        // Concealment is asked to cover as many samples as the last packet did, so the output
        // timeline keeps its length when a packet is lost.
        VL_ZRT_OPUS_decoder_ctl_ptr(st, OPUS_GET_LAST_PACKET_DURATION_REQUEST, &duration);
        result = VL_ZRT_OPUS_decode(st, record->payload, 0, record->pcm, duration, 1);
    } else {
        int32_t rate = 0;
        VL_ZRT_OPUS_decoder_ctl_ptr(st, OPUS_GET_SAMPLE_RATE_REQUEST, &rate);
        // Allows up to three 20 ms frames, the most Pack joins: at 16000 Hz this is 3 * 320 = 960
        // samples, which the caller's PCM buffer must be able to hold.
        result = VL_ZRT_OPUS_decode(st, record->payload, static_cast<int32_t>(record->payloadLength), record->pcm,
                                    3 * (rate / 50), 0);
    }
    // Holds the decoder's raw result, so after a failure it contains the negative Opus code while
    // the return value is one fixed error.
    record->decodedSamples = result;
    record->framesDecoded = 1;
    return result < 0 ? VME_OPUS_ERR_FRAME_LENGTH : 0;
}

// Entries are matched by position, so their order must follow the member order of the structure.
// The slot between DecCtl and Decode is deliberately null and has no function to call.
const VME_CODEC_OPS_STRU kOpusOps = {
    GetDefaults, GetId, GetVersion, EncCreate, EncDestroy, DecCreate, DecDestroy,
    EncCtl,      Pack,  Encode,     DecCtl,    nullptr,    Decode,
};

}  // namespace

// The table has static storage, so the pointer stays valid for the life of the program and is not
// to be freed. A null argument is ignored.
void VME_Codec_Opus_GetOps(const VME_CODEC_OPS_STRU **ops)
{
    if (ops != nullptr) {
        *ops = &kOpusOps;
    }
}
