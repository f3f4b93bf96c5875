// Decoded-file handler: any local audio file the demuxers and decoders
// know (WAV, FLAC, Ogg, MP3, ...) decoded and converted to 16000 Hz 16-bit
// mono, in 10 ms blocks. Reading only, one such file open at a time. Only
// the local file protocol and plain audio containers are allowed, so a
// path cannot make the decoder fetch from the network or follow playlists.
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <atomic>
#include <new>
#include <vector>

#include "audio_engine/file/vme_file_handler.h"
#include "audio_engine/log/vme_log.h"
#include "support/rtc_av_library.h"

namespace {

// Turns a compressed or plain audio file into 16000 Hz mono blocks through the media libraries.
// The factory builds a handler and calls Open once, which claims a process-wide flag and then sets
// up demuxer, decoder and converter in that order. Read pulls packets through DecodeMore, Drain
// and Convert into a sample queue until a block is there, and cuts blocks from it. When the queue
// runs dry at the end of the file, Rewind prepares the same objects for another pass. The
// destructor frees them and gives the flag back.
constexpr int kRate = 16000;
constexpr size_t kBlock = kRate / 100;
constexpr const char *kFormats = "wav,flac,ogg,mp3,aiff,au,caf,w64,aac,amr,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";

#define DEC_LOG(level, ...) VME_LOG(VME_LOG_SLOT_CONF, level, __VA_ARGS__)

std::atomic<bool> g_open {false};

class CDecodedHandler final : public IFileHandler {
public:
    // Also runs after a failed Open, when some pointers are still null; the library free functions
    // accept that. The flag is given up last, so another handler cannot start before these objects
    // are gone.
    ~CDecodedHandler() override
    {
        if (av_ != nullptr) {
            av_->av_packet_free(&packet_);
            av_->avcodec_free_context(&codec_);
            av_->avformat_close_input(&format_);
            av_->av_frame_free(&frame_);
            av_->swr_free(&swr_);
        }
        if (owner_) {
            g_open.store(false);
        }
    }

    uint32_t Open(const char *path)
    {
        bool expected = false;
        // Test and claim are one atomic step, so of two threads opening at once one is refused.
        // The refused handler keeps owner_ false, and its destructor leaves the other handler's
        // claim alone.
        if (!g_open.compare_exchange_strong(expected, true)) {
            DEC_LOG(VME_LOG_ERROR, "decoded file: another one is open");
            return VME_FILE_ERR_CONTENT;
        }
        // Set before the checks that follow, so that a failure in any of them still releases the
        // flag through the destructor.
        owner_ = true;
        if (av_ == nullptr) {
            DEC_LOG(VME_LOG_ERROR, "decoded file: no media libraries");
            return VME_FILE_ERR_CONTENT;
        }
        AVDictionary *options = nullptr;
        (void)av_->av_dict_set(&options, "protocol_whitelist", "file", 0);
        (void)av_->av_dict_set(&options, "format_whitelist", kFormats, 0);
        int err = av_->avformat_open_input(&format_, path, nullptr, &options);
        // The open call leaves the options it did not use in the dictionary, so it is freed on
        // success and on failure alike.
        av_->av_dict_free(&options);
        if (err < 0 || av_->avformat_find_stream_info(format_, nullptr) < 0) {
            DEC_LOG(VME_LOG_ERROR, "decoded file: cannot open (%d)", err);
            return VME_FILE_ERR_CONTENT;
        }
        const AVCodec *decoder = nullptr;
        stream_ = av_->av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream_ < 0 || decoder == nullptr) {
            return VME_FILE_ERR_CONTENT;
        }
        codec_ = av_->avcodec_alloc_context3(decoder);
        packet_ = av_->av_packet_alloc();
        frame_ = av_->av_frame_alloc();
        if (codec_ == nullptr || packet_ == nullptr || frame_ == nullptr) {
            return VME_FILE_ERR_MEMORY;
        }
        if (av_->avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0 ||
            av_->avcodec_open2(codec_, decoder, nullptr) < 0) {
            return VME_FILE_ERR_MEMORY;
        }
        // The converter takes the decoder's own layout, sample format and rate as input, which is
        // why it is set up after the codec is open.
        AVChannelLayout mono = RtcAvMonoLayout();
        if (av_->swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_S16, kRate, &codec_->ch_layout, codec_->sample_fmt,
                                codec_->sample_rate, 0, nullptr) < 0 ||
            av_->swr_init(swr_) < 0) {
            return VME_FILE_ERR_MEMORY;
        }
        return VME_FILE_OK;
    }

    uint32_t Rate() const override { return kRate; }

    uint32_t Read(int16_t *samples) override
    {
        // One pass may add no samples, since a decoder can hold back its first frames, hence the
        // loop. used_ stays at or below the queue's size, so the subtraction cannot wrap.
        while (pending_.size() - used_ < kBlock && !ended_) {
            if (!DecodeMore()) {
                ended_ = true;
            }
        }
        size_t have = pending_.size() - used_;
        // The end is reported in a call of its own, after the last padded block was delivered, and
        // samples is left untouched. The next Read starts again from the beginning of the file.
        if (have == 0) {
            return Rewind() ? VME_FILE_END : VME_FILE_ERR_CONTENT;
        }
        size_t take = have < kBlock ? have : kBlock;
        for (size_t i = 0; i < kBlock; ++i) {
            samples[i] = i < take ? pending_[used_ + i] : 0;  // the last block is completed with silence
        }
        used_ += take;
        // Consumed samples are removed in batches to avoid moving the queue for each block: with
        // full blocks of 160, used_ passes 640 at the fifth block and 800 samples are dropped at
        // once.
        if (used_ > 4 * kBlock) {
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(used_));
            used_ = 0;
        }
        return VME_FILE_OK;
    }

    uint32_t Write(const int16_t *, const int16_t *) override { return VME_FILE_ERR_REFUSED; }

private:
    // Converts one decoded frame (or flushes the converter with null).
    void Convert(const AVFrame *frame)
    {
        int in = frame != nullptr ? frame->nb_samples : 0;
        // An upper bound that includes samples the converter still holds. The queue grows by this
        // room first and is cut back to the number really produced, or to its old size on an
        // error.
        int room = av_->swr_get_out_samples(swr_, in);
        if (room <= 0) {
            return;
        }
        size_t at = pending_.size();
        pending_.resize(at + static_cast<size_t>(room));
        // Taken after the resize, which may have moved the queue's storage.
        auto *out = reinterpret_cast<uint8_t *>(pending_.data() + at);
        int got = av_->swr_convert(swr_, &out, room, frame != nullptr ? const_cast<const uint8_t **>(frame->extended_data)
                                                                  : nullptr,
                              in);
        pending_.resize(at + static_cast<size_t>(got > 0 ? got : 0));
    }

    void Drain()
    {
        while (av_->avcodec_receive_frame(codec_, frame_) == 0) {
            Convert(frame_);
            av_->av_frame_unref(frame_);
        }
    }

    // false at the end of the file (decoder and converter flushed).
    bool DecodeMore()
    {
        for (;;) {
            int err = av_->av_read_frame(format_, packet_);
            // A read error counts as the end too. The null packet makes the decoder release its
            // delayed frames; these must pass through the converter before the converter itself is
            // flushed, or the tail would be lost or out of order.
            if (err < 0) {
                (void)av_->avcodec_send_packet(codec_, nullptr);
                Drain();
                Convert(nullptr);
                return false;
            }
            bool ours = packet_->stream_index == stream_;
            // Packets of other streams, and those the decoder does not accept, are dropped and the
            // loop reads on.
            if (ours && av_->avcodec_send_packet(codec_, packet_) == 0) {
                av_->av_packet_unref(packet_);
                Drain();
                return true;
            }
            av_->av_packet_unref(packet_);
        }
    }

    bool Rewind()
    {
        pending_.clear();
        used_ = 0;
        ended_ = false;
        // After the null packet the decoder takes no more input until its buffers are flushed, so
        // a second pass depends on this call.
        av_->avcodec_flush_buffers(codec_);
        AVChannelLayout mono = RtcAvMonoLayout();
        // The converter was flushed at the end of the data; a new one starts the next pass without
        // leftover state.
        av_->swr_free(&swr_);
        if (av_->swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_S16, kRate, &codec_->ch_layout, codec_->sample_fmt,
                                codec_->sample_rate, 0, nullptr) < 0 ||
            av_->swr_init(swr_) < 0) {
            return false;
        }
        return av_->av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD) >= 0;
    }

    const RtcAvLibrary *av_ = RtcAvLibraryGet();
    AVFormatContext *format_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    SwrContext *swr_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *frame_ = nullptr;
    int stream_ = -1;
    bool owner_ = false;
    bool ended_ = false;
    // Converted samples in playing order; those before used_ have been delivered already.
    std::vector<int16_t> pending_;
    size_t used_ = 0;
};

}  // namespace

uint32_t VME_FileHandler_CreateDecoded(const VME_FILE_HANDLER_REQ_STRU *req, IFileHandler **out)
{
    if (req->uiMode != 0 || req->stSource.enType != VME_FILE_TYPE_PATH || req->stSource.pData == nullptr ||
        static_cast<const char *>(req->stSource.pData)[0] == '\0') {
        return VME_FILE_ERR_REFUSED;
    }
    auto *handler = new (std::nothrow) CDecodedHandler();
    if (handler == nullptr) {
        return VME_FILE_ERR_MEMORY;
    }
    uint32_t ret = handler->Open(static_cast<const char *>(req->stSource.pData));
    // Deleting the handler undoes whatever part of Open succeeded, including the claim on the
    // flag.
    if (ret != VME_FILE_OK) {
        delete handler;
        return ret;
    }
    *out = handler;
    return VME_FILE_OK;
}
