// Test helper: the loopback mode of the fake video engine, installed over
// a FakeVideoEngine (it wraps the engine's table and restores it when it
// goes). With it, a numbered frame fed to a capture leaves every started
// RTP encoder connected to that capture as RTP packets carrying the number
// (two per frame, the last with the marker, each with a one-byte header
// extension element of id 1 and room for the hybrid-ARQ data); every
// started RTCP-only encoder can emit a receiver report about the stream it
// reports on; and an RTP packet fed to a started decoder that completes a
// frame fires the decoder's output hook (kind 8) with a 16x16 I420 frame
// whose first four bytes are the number. Emission runs on a thread of its
// own, as the engine's does. Decoders count what they are fed. A frame the
// application pushes into a capture (VME_V_Capture_InputData) whose first
// four bytes are a number is fed like FeedFrame.
//
// With CarryPushedFrames a pushed frame is carried whole instead: its bytes
// are cut into RTP packets (the number read with the frame-number code of
// the video engine) and a decoder that reassembled all of them hands the
// same bytes, format and size to its output hook; a decoder whose decoded
// size changed reports the engine's decode-size message, and each render
// drawing it its render-size message (both on the decoding thread, given
// the FakeVideoEngine the loopback was installed over). The channel
// statistics (CHR) of encoders and decoders report the RTP bytes and
// packets they sent or were fed and the last frame size.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_VIDEO_LOOPBACK_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_VIDEO_LOOPBACK_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "media_fake_rewritten_input.h"
#include "media_fake_video_engine.h"
#include "media_layer/engine/media_vme_video_ops.h"
#include "video_engine/common/frame_number_code.h"

namespace media_test {

class FakeVideoLoopback {
public:
    // Frame payload bytes: number (4) and filler.
    static constexpr uint32_t kFramePayload = 1600;
    static constexpr uint32_t kPayloadType = 106;
    static constexpr uint32_t kFrameSide = 16;

    // Bytes of a frame carried per packet.
    static constexpr uint32_t kCarriedChunk = 1100;

    explicit FakeVideoLoopback(FakeVideoEngine *engine = nullptr) : engine_(engine)
    {
        saved_ = *MediaVmeV();
        current_ = this;
        MediaVmeVideoOps ops = saved_;
        ops.VME_V_Encoder_Create = &EncoderCreate;
        ops.VME_V_Encoder_Delete = &EncoderDelete;
        ops.VME_V_Encoder_Start = &EncoderStart;
        ops.VME_V_Encoder_Stop = &EncoderStop;
        ops.VME_V_Encoder_SetPktCallBack = &EncoderSetPktCallBack;
        ops.VME_V_Encoder_SetLocalSSRC = &EncoderSetLocalSsrc;
        ops.VME_V_Capture_Connect = &CaptureConnect;
        ops.VME_V_Capture_Disconnect = &CaptureDisconnect;
        ops.VME_V_Decoder_Start = &DecoderStart;
        ops.VME_V_Decoder_Stop = &DecoderStop;
        ops.VME_V_Decoder_Delete = &DecoderDelete;
        ops.VME_V_Decoder_InputPacket = &DecoderInput;
        ops.VME_V_Decoder_InputPacketRewritten = [](VME_V_DEC_HANDLE h, const void *data, int32_t length,
                                                    uint32_t rtcp, VME_V_PACKET_REWRITE rewrite, void *context) {
            return dodada_test::FakeInputRewritten(&DecoderInput, h, data, length, rtcp, rewrite, context);
        };
        ops.VME_V_DFX_SetHookCallback = &SetHook;
        ops.VME_V_Capture_InputData = &CaptureInputData;
        ops.VME_V_Encoder_GetChrStatistics = &EncoderChr;
        ops.VME_V_Decoder_GetChrStatistics = &DecoderChr;
        MediaVmeVSetOps(&ops);
    }
    ~FakeVideoLoopback()
    {
        MediaVmeVSetOps(&saved_);
        current_ = nullptr;
    }
    FakeVideoLoopback(const FakeVideoLoopback &) = delete;
    FakeVideoLoopback &operator=(const FakeVideoLoopback &) = delete;

    // A pushed frame is carried whole (see above) from now on.
    void CarryPushedFrames(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        carry_ = on;
    }

    // Feeds frame number to every started RTP encoder connected to capture;
    // the packets handed to packet callbacks.
    size_t FeedFrame(void *capture, uint32_t number) { return Emit(capture, number, nullptr); }
    // Every started RTCP-only encoder sends one receiver report about the
    // stream it reports on; the reports handed over.
    size_t EmitReports()
    {
        std::vector<Encoder> targets;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto &entry : encoders_) {
                if (entry.second.dataType == 2 && entry.second.started && entry.second.fn != nullptr) {
                    targets.push_back(entry.second);
                }
            }
        }
        size_t sent = 0;
        std::thread([&] {
            for (const Encoder &enc : targets) {
                std::vector<uint8_t> rr(32, 0);
                rr[0] = 0x81;
                rr[1] = 201;
                rr[3] = 7;
                Put32(&rr[4], enc.rtcpSsrc);
                Put32(&rr[8], enc.rtpSsrc);
                (void)enc.fn(enc.user, 1, rr.data(), static_cast<int32_t>(rr.size()), 0);
                ++sent;
            }
        }).join();
        return sent;
    }
    // Packets a decoder was fed (rtcp 0: RTP, 1: RTCP).
    size_t Inputs(void *decoder, uint32_t rtcp) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = decoders_.find(decoder);
        return it == decoders_.end() ? 0 : it->second.history[rtcp != 0 ? 1 : 0].size();
    }
    // Every packet a decoder was fed, oldest first, and the last one.
    std::vector<std::vector<uint8_t>> History(void *decoder, uint32_t rtcp) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = decoders_.find(decoder);
        return it == decoders_.end() ? std::vector<std::vector<uint8_t>>{} : it->second.history[rtcp != 0 ? 1 : 0];
    }
    std::vector<uint8_t> LastInput(void *decoder, uint32_t rtcp) const
    {
        const auto history = History(decoder, rtcp);
        return history.empty() ? std::vector<uint8_t>{} : history.back();
    }
    // The decoder whose output hook was registered with user (null when
    // none).
    void *DecoderOfUser(uint64_t user) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &entry : decoders_) {
            if (entry.second.user == user && entry.second.output != nullptr) {
                return entry.first;
            }
        }
        return nullptr;
    }
    // Started encoders of a data type (0 RTP and RTCP, 2 RTCP only).
    size_t StartedEncoders(uint32_t dataType) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto &entry : encoders_) {
            n += entry.second.dataType == dataType && entry.second.started ? 1 : 0;
        }
        return n;
    }

    static uint32_t CaptureInputData(VME_V_CAP_HANDLE capture, const VME_V_FRAME *frame)
    {
        const uint32_t ret = current_->saved_.VME_V_Capture_InputData(capture, frame);
        if (ret != 0 || frame == nullptr || frame->pcData == nullptr || frame->uiDataLen < 4) {
            return ret;
        }
        bool carry = false;
        {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            carry = current_->carry_;
        }
        if (!carry) {
            (void)current_->FeedFrame(capture, FrameNumberOf(frame->pcData));
            return ret;
        }
        uint32_t number = 0;
        if (vme_engine::ReadFrameNumber(frame->pcData, frame->uiWidth, frame->uiWidth, frame->uiHeight, &number) !=
            0) {
            return ret;  // not a numbered picture: nothing to carry
        }
        Carried whole;
        whole.format = frame->eFormat;
        whole.width = frame->uiWidth;
        whole.height = frame->uiHeight;
        whole.bytes.assign(frame->pcData, frame->pcData + frame->uiDataLen);
        (void)current_->Emit(capture, number, &whole);
        return ret;
    }

    static uint32_t FrameNumberOf(const uint8_t *data)
    {
        return static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
               static_cast<uint32_t>(data[2]) << 8 | data[3];
    }

private:
    // A carried packet: after the number, this tag, then format (4), width
    // (2), height (2), offset (4) and total length (4) of the frame, then the
    // bytes.
    static constexpr uint32_t kCarriedTag = 0x57484F4C;
    static constexpr uint32_t kCarriedHead = 20;

    struct Carried {
        uint32_t format = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint8_t> bytes;
    };
    struct Encoder {
        uint32_t dataType = 0;
        bool started = false;
        uint64_t user = 0;
        VME_V_PKT_CALLBACK fn = nullptr;
        uint32_t rtpSsrc = 0;
        uint32_t rtcpSsrc = 0;
        uint16_t seq = 0x7F00;
        uint64_t bytesSent = 0;
        uint64_t packetsSent = 0;
        uint32_t width = 0;
        uint32_t height = 0;
    };
    struct Decoder {
        bool started = false;
        uint64_t user = 0;
        VME_V_HOOK_CALLBACK output = nullptr;
        std::vector<std::vector<uint8_t>> history[2];
        uint32_t frame = 0;
        uint32_t parts = 0;
        uint8_t image[kFrameSide * kFrameSide * 3 / 2] = {};
        uint64_t bytesFed = 0;
        uint64_t packetsFed = 0;
        // The carried frame being put together, and the size last decoded.
        Carried whole;
        uint32_t wholeNumber = 0;
        uint32_t wholeGot = 0;
        uint32_t width = 0;
        uint32_t height = 0;
    };

    // Packets of frame number (two numbered ones, or the carried frame's)
    // to every started RTP encoder connected to capture, from a thread of
    // their own.
    size_t Emit(void *capture, uint32_t number, const Carried *whole)
    {
        const size_t chunks = whole == nullptr ? 2 : (whole->bytes.size() + kCarriedChunk - 1) / kCarriedChunk;
        const uint32_t parts = std::max<uint32_t>(1U, static_cast<uint32_t>(chunks));
        std::vector<std::pair<Encoder, void *>> targets;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto &entry : encoders_) {
                Encoder &enc = entry.second;
                if (enc.dataType != 2 && enc.started && enc.fn != nullptr &&
                    links_.count({capture, entry.first}) == 1) {
                    targets.push_back({enc, entry.first});
                    enc.seq = static_cast<uint16_t>(enc.seq + parts);
                    if (whole != nullptr) {
                        enc.width = whole->width;
                        enc.height = whole->height;
                    }
                }
            }
        }
        size_t sent = 0;
        std::thread([&] {
            for (auto &target : targets) {
                Encoder &enc = target.first;
                enc.seq = static_cast<uint16_t>(enc.seq - parts);
                for (uint32_t part = 0; part < parts; ++part) {
                    std::vector<uint8_t> packet = whole == nullptr ? RtpPacket(enc, number, part)
                                                                   : CarriedPacket(enc, number, part, parts, *whole);
                    (void)enc.fn(enc.user, 0, packet.data(), static_cast<int32_t>(packet.size()), 0);
                    CountSent(target.second, packet.size());
                    ++sent;
                }
            }
        }).join();
        return sent;
    }
    void CountSent(void *encoder, size_t bytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = encoders_.find(encoder);
        if (it != encoders_.end()) {
            it->second.bytesSent += bytes;
            ++it->second.packetsSent;
        }
    }

    static uint32_t Get32(const uint8_t *p) { return FrameNumberOf(p); }
    static void Put32(uint8_t *p, uint32_t v)
    {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    }
    // A carried frame's packet part of parts (the marker on the last); the
    // sequence numbers were reserved from enc.seq on.
    static std::vector<uint8_t> CarriedPacket(const Encoder &enc, uint32_t number, uint32_t part, uint32_t parts,
                                              const Carried &whole)
    {
        const size_t offset = static_cast<size_t>(part) * kCarriedChunk;
        const size_t chunk = std::min<size_t>(kCarriedChunk, whole.bytes.size() - offset);
        std::vector<uint8_t> p(32 + kCarriedHead + chunk, 0);
        const uint16_t seq = static_cast<uint16_t>(enc.seq + part);
        p[0] = 0x90;  // version 2, extension
        p[1] = static_cast<uint8_t>(kPayloadType | (part + 1 == parts ? 0x80 : 0));
        p[2] = static_cast<uint8_t>(seq >> 8);
        p[3] = static_cast<uint8_t>(seq);
        Put32(&p[4], number * 3000);
        Put32(&p[8], enc.rtpSsrc);
        p[12] = 0xBE;
        p[13] = 0xDE;
        p[15] = 3;            // three words of elements
        p[16] = 1 << 4 | 10;  // id 1, 11 data octets
        Put32(&p[28], number);
        Put32(&p[32], kCarriedTag);
        Put32(&p[36], whole.format);
        p[40] = static_cast<uint8_t>(whole.width >> 8);
        p[41] = static_cast<uint8_t>(whole.width);
        p[42] = static_cast<uint8_t>(whole.height >> 8);
        p[43] = static_cast<uint8_t>(whole.height);
        Put32(&p[44], static_cast<uint32_t>(offset));
        Put32(&p[48], static_cast<uint32_t>(whole.bytes.size()));
        std::memcpy(&p[52], whole.bytes.data() + offset, chunk);
        return p;
    }
    // Packets 0 and 1 of a numbered frame; the sequence numbers were
    // reserved from enc.seq on.
    static std::vector<uint8_t> RtpPacket(const Encoder &enc, uint32_t number, uint32_t part)
    {
        const uint16_t seq = static_cast<uint16_t>(enc.seq + part);
        std::vector<uint8_t> p(12 + 16 + 4 + kFramePayload / 2, 0);
        p[0] = 0x90;  // version 2, extension
        p[1] = static_cast<uint8_t>(kPayloadType | (part == 1 ? 0x80 : 0));
        p[2] = static_cast<uint8_t>(seq >> 8);
        p[3] = static_cast<uint8_t>(seq);
        Put32(&p[4], number * 3000);
        Put32(&p[8], enc.rtpSsrc);
        p[12] = 0xBE;
        p[13] = 0xDE;
        p[15] = 3;            // three words of elements
        p[16] = 1 << 4 | 10;  // id 1, 11 data octets
        Put32(&p[28], number);
        for (size_t i = 32; i < p.size(); ++i) {
            p[i] = static_cast<uint8_t>(number + i);
        }
        return p;
    }

    static uint32_t EncoderCreate(VME_V_ENC_HANDLE *handle, uint32_t externalSend, uint32_t dataType)
    {
        const uint32_t ret = current_->saved_.VME_V_Encoder_Create(handle, externalSend, dataType);
        if (ret == 0 && handle != nullptr) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->encoders_[*handle].dataType = dataType;
        }
        return ret;
    }
    static uint32_t EncoderDelete(VME_V_ENC_HANDLE handle)
    {
        const uint32_t ret = current_->saved_.VME_V_Encoder_Delete(handle);
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->encoders_.erase(handle);
        }
        return ret;
    }
    static uint32_t SetEncoderStarted(VME_V_ENC_HANDLE handle, bool started, uint32_t ret)
    {
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            auto it = current_->encoders_.find(handle);
            if (it != current_->encoders_.end()) {
                it->second.started = started;
            }
        }
        return ret;
    }
    static uint32_t EncoderStart(VME_V_ENC_HANDLE handle)
    {
        return SetEncoderStarted(handle, true, current_->saved_.VME_V_Encoder_Start(handle));
    }
    static uint32_t EncoderStop(VME_V_ENC_HANDLE handle)
    {
        return SetEncoderStarted(handle, false, current_->saved_.VME_V_Encoder_Stop(handle));
    }
    static uint32_t EncoderSetPktCallBack(VME_V_ENC_HANDLE handle, uint64_t user, VME_V_PKT_CALLBACK fn)
    {
        const uint32_t ret = current_->saved_.VME_V_Encoder_SetPktCallBack(handle, user, fn);
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            auto it = current_->encoders_.find(handle);
            if (it != current_->encoders_.end()) {
                it->second.user = user;
                it->second.fn = fn;
            }
        }
        return ret;
    }
    static uint32_t EncoderSetLocalSsrc(VME_V_ENC_HANDLE handle, const VME_V_LOCAL_SSRC_PARAMS *params)
    {
        const uint32_t ret = current_->saved_.VME_V_Encoder_SetLocalSSRC(handle, params);
        if (ret == 0 && params != nullptr) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            auto it = current_->encoders_.find(handle);
            if (it != current_->encoders_.end()) {
                it->second.rtpSsrc = params->uiRtpLocalSSRC;
                it->second.rtcpSsrc = params->uiRtcpLocalSSRC;
            }
        }
        return ret;
    }
    static uint32_t CaptureConnect(VME_V_CAP_HANDLE capture, VME_V_ENC_HANDLE encoder)
    {
        const uint32_t ret = current_->saved_.VME_V_Capture_Connect(capture, encoder);
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->links_.insert({capture, encoder});
        }
        return ret;
    }
    static uint32_t CaptureDisconnect(VME_V_CAP_HANDLE capture, VME_V_ENC_HANDLE encoder)
    {
        const uint32_t ret = current_->saved_.VME_V_Capture_Disconnect(capture, encoder);
        std::lock_guard<std::mutex> lock(current_->mutex_);
        current_->links_.erase({capture, encoder});
        return ret;
    }
    static uint32_t SetDecoderStarted(VME_V_DEC_HANDLE handle, bool started, uint32_t ret)
    {
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->decoders_[handle].started = started;
        }
        return ret;
    }
    static uint32_t DecoderStart(VME_V_DEC_HANDLE handle)
    {
        return SetDecoderStarted(handle, true, current_->saved_.VME_V_Decoder_Start(handle));
    }
    static uint32_t DecoderStop(VME_V_DEC_HANDLE handle)
    {
        return SetDecoderStarted(handle, false, current_->saved_.VME_V_Decoder_Stop(handle));
    }
    static uint32_t DecoderDelete(VME_V_DEC_HANDLE handle)
    {
        const uint32_t ret = current_->saved_.VME_V_Decoder_Delete(handle);
        if (ret == 0) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            current_->decoders_.erase(handle);
        }
        return ret;
    }
    static uint32_t SetHook(void *handle, uint64_t user, int32_t kind, VME_V_HOOK_CALLBACK fn)
    {
        const uint32_t ret = current_->saved_.VME_V_DFX_SetHookCallback(handle, user, kind, fn);
        if (ret == 0 && kind == VME_V_HOOK_DECODER_OUTPUT) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            auto it = current_->decoders_.find(handle);
            if (fn == nullptr) {
                if (it != current_->decoders_.end()) {
                    it->second.output = nullptr;
                }
            } else {
                Decoder &dec = current_->decoders_[handle];
                dec.user = user;
                dec.output = fn;
            }
        }
        return ret;
    }
    // Counts the packet; an RTP packet that completes its frame fires the
    // output hook (outside the lock).
    static uint32_t DecoderInput(VME_V_DEC_HANDLE handle, const void *data, int32_t length, uint32_t rtcp)
    {
        const uint32_t ret = current_->saved_.VME_V_Decoder_InputPacket(handle, data, length, rtcp);
        if (ret != 0 || data == nullptr || length <= 0) {
            return ret;
        }
        const auto *p = static_cast<const uint8_t *>(data);
        VME_V_HOOK_CALLBACK fire = nullptr;
        uint64_t user = 0;
        VME_V_HOOK_DATA frame{};
        std::vector<uint8_t> decoded;  // a carried frame, handed out of the lock
        bool resized = false;
        {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            auto it = current_->decoders_.find(handle);
            if (it == current_->decoders_.end() || !it->second.started) {
                return ret;
            }
            Decoder &dec = it->second;
            const uint32_t slot = rtcp != 0 ? 1 : 0;
            dec.history[slot].emplace_back(p, p + length);
            if (rtcp == 0) {
                dec.bytesFed += static_cast<uint64_t>(length);
                ++dec.packetsFed;
            }
            uint32_t number = 0;
            bool marker = false;
            if (rtcp == 0 && CarriedPart(dec, p, static_cast<uint32_t>(length))) {
                if (dec.wholeGot == dec.whole.bytes.size() && (p[1] & 0x80U) != 0) {
                    frame.eFormat = dec.whole.format;
                    frame.uiWidth = dec.whole.width;
                    frame.uiHeight = dec.whole.height;
                    frame.uiLength = static_cast<uint32_t>(dec.whole.bytes.size());
                    frame.uiBufferSize = frame.uiLength;
                    resized = dec.width != frame.uiWidth || dec.height != frame.uiHeight;
                    dec.width = frame.uiWidth;
                    dec.height = frame.uiHeight;
                    if (dec.output != nullptr) {
                        decoded = dec.whole.bytes;
                        fire = dec.output;
                        user = dec.user;
                    }
                }
            } else if (rtcp == 0 && PayloadNumber(p, static_cast<uint32_t>(length), &number, &marker)) {
                if (number != dec.frame) {
                    dec.frame = number;
                    dec.parts = 0;
                }
                ++dec.parts;
                if (marker && dec.parts == 2 && dec.output != nullptr) {
                    Put32(dec.image, number);
                    frame.eFormat = 100;
                    frame.uiWidth = kFrameSide;
                    frame.uiHeight = kFrameSide;
                    frame.pcData = dec.image;
                    frame.uiLength = sizeof(dec.image);
                    frame.uiBufferSize = sizeof(dec.image);
                    fire = dec.output;
                    user = dec.user;
                }
            }
        }
        if (fire != nullptr) {
            if (!decoded.empty()) {
                frame.pcData = decoded.data();
            }
            fire(user, VME_V_HOOK_DECODER_OUTPUT, &frame);
        }
        if (resized) {
            current_->ReportSize(handle, frame.uiWidth, frame.uiHeight);
        }
        return ret;
    }
    // Takes a carried packet into the decoder's frame (false for any other
    // packet); a packet of a new number starts the frame again.
    static bool CarriedPart(Decoder &dec, const uint8_t *p, uint32_t length)
    {
        if (length < 32 + kCarriedHead || (p[0] >> 6) != 2 || p[12] != 0xBE || p[13] != 0xDE ||
            Get32(&p[32]) != kCarriedTag) {
            return false;
        }
        const uint32_t number = Get32(&p[28]);
        const uint32_t offset = Get32(&p[44]);
        const uint32_t total = Get32(&p[48]);
        const uint32_t chunk = length - 32 - kCarriedHead;
        if (number != dec.wholeNumber || dec.whole.bytes.size() != total) {
            dec.wholeNumber = number;
            dec.wholeGot = 0;
            dec.whole.bytes.assign(total, 0);
        }
        if (offset > total || chunk > total - offset) {
            return true;  // damaged: the frame never completes
        }
        dec.whole.format = Get32(&p[36]);
        dec.whole.width = static_cast<uint32_t>(p[40]) << 8 | p[41];
        dec.whole.height = static_cast<uint32_t>(p[42]) << 8 | p[43];
        std::memcpy(dec.whole.bytes.data() + offset, &p[32 + kCarriedHead], chunk);
        dec.wholeGot += chunk;
        return true;
    }
    // The engine's decode-size message of the decoder and the render-size
    // message of each render drawing it, on this (the decoding) thread.
    void ReportSize(void *decoder, uint32_t width, uint32_t height)
    {
        if (engine_ == nullptr) {
            return;
        }
        uint64_t user = 0;
        VME_V_MSG_CALLBACK fn = nullptr;
        if (engine_->MessageCallback(decoder, VME_V_MSG_DECODE_SIZE_CHANGED, &user, &fn)) {
            const VME_V_DECODE_SIZE_INFO size{0, width, height};
            fn(user, VME_V_MSG_DECODE_SIZE_CHANGED, &size);
        }
        for (void *render : engine_->RendersOf(decoder)) {
            if (engine_->MessageCallback(render, VME_V_MSG_RENDER_SIZE_CHANGED, &user, &fn)) {
                const VME_V_RENDER_SIZE_INFO size{width | height << 16, reinterpret_cast<uintptr_t>(render)};
                fn(user, VME_V_MSG_RENDER_SIZE_CHANGED, &size);
            }
        }
    }
    // The channel statistics: what the channel sent or was fed, and the
    // last frame size.
    static uint32_t EncoderChr(VME_V_ENC_HANDLE handle, VME_V_ENC_CHR_STATISTICS *out)
    {
        const uint32_t ret = current_->saved_.VME_V_Encoder_GetChrStatistics(handle, out);
        if (ret == 0 && out != nullptr) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            auto it = current_->encoders_.find(handle);
            if (it != current_->encoders_.end()) {
                out->uiBytesSent = it->second.bytesSent;
                out->uiPacketsSent = it->second.packetsSent;
                out->uiImageWidth = it->second.width;
                out->uiImageHeight = it->second.height;
            }
        }
        return ret;
    }
    static uint32_t DecoderChr(VME_V_DEC_HANDLE handle, VME_V_DEC_CHR_STATISTICS *out)
    {
        const uint32_t ret = current_->saved_.VME_V_Decoder_GetChrStatistics(handle, out);
        if (ret == 0 && out != nullptr) {
            std::lock_guard<std::mutex> lock(current_->mutex_);
            auto it = current_->decoders_.find(handle);
            if (it != current_->decoders_.end()) {
                out->uiRcvBytes = it->second.bytesFed;
                out->uiRcvPkts = it->second.packetsFed;
                out->uiImageWidth = it->second.width;
                out->uiImageHeight = it->second.height;
            }
        }
        return ret;
    }
    static bool PayloadNumber(const uint8_t *p, uint32_t length, uint32_t *number, bool *marker)
    {
        if (length < 12 || (p[0] >> 6) != 2) {
            return false;
        }
        uint32_t at = 12 + 4U * (p[0] & 0x0FU);
        if ((p[0] & 0x10U) != 0) {
            if (at + 4 > length) {
                return false;
            }
            at += 4 + 4U * (static_cast<uint32_t>(p[at + 2]) << 8 | p[at + 3]);
        }
        if (at + 4 > length) {
            return false;
        }
        *number = FrameNumberOf(p + at);
        *marker = (p[1] & 0x80U) != 0;
        return true;
    }

    static inline FakeVideoLoopback *current_ = nullptr;
    FakeVideoEngine *engine_ = nullptr;
    bool carry_ = false;
    MediaVmeVideoOps saved_{};
    mutable std::mutex mutex_;
    std::map<void *, Encoder> encoders_;
    std::map<void *, Decoder> decoders_;
    std::set<std::pair<void *, void *>> links_;
};

}  // namespace media_test

#endif
