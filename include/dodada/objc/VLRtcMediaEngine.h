/* Raw media frames for the application: observers of captured and
 * rendered video, of played, mixed and recorded audio, and of encoded
 * frames to encrypt and decrypt.
 *
 * Observers need implement none of the optional selectors below: each is
 * preceded by respondsToSelector:. A frame object points at the library's
 * bytes (dataBuf, buffer) without copying them; they are valid only during
 * the call, and the observer may change them in place (that is what the
 * library then uses). Nothing else set on a frame object is read back.
 *
 * Threads: the selectors run on the media threads that carry the frames
 * (capture, render, audio and packet threads), never on the main thread,
 * concurrently with each other and with the delegates' events. An
 * exception an observer raises is caught and logged, and the frame counts
 * as not handled. An observer must not call the set methods from inside
 * one of its selectors. The require... selectors are asked while the set
 * method runs, on its thread.
 *
 * Results: the library's result code (0 taken); -1 when no engine exists.
 *
 * Lifetime (manual reference counting): each set with an observer retains
 * it. An audio or encryption observer is released as soon as a later set
 * (another observer or nil) replaces it; the library then calls it no
 * more. Video observers add up (there is no removal) and are released
 * when the engine is destroyed. Their last release may happen on the
 * thread that replaces them or destroys the engine. */
#ifndef DODADA_OBJC_VLRTCMEDIAENGINE_H
#define DODADA_OBJC_VLRTCMEDIAENGINE_H

#import <Foundation/Foundation.h>

#import "dodada/objc/VLRtcParams.h"

@protocol VLRtcVideoFrameDelegate <NSObject>
@optional
/* A captured local frame. */
- (void)onVideoFrameCapture:(VLRtcVideoFrame *)videoFrame;
/* A remote frame of the default room about to be rendered. */
- (void)onVideoFrameRender:(NSString *)userId videoFrame:(VLRtcVideoFrame *)videoFrame;
/* Asked when the observer is set: YES to get captured (rendered) frames;
 * without the selector the answer is NO. */
- (BOOL)requireCaptureVideoFrame;
- (BOOL)requireRenderVideoFrame;
@end

@protocol VLRtcAudioFrameDelegate <NSObject>
@optional
- (BOOL)onAudioFramePlayback:(VLRtcAudioFrame *)audioFrame;
- (BOOL)onAudioFrameMixed:(VLRtcAudioFrame *)audioFrame;
- (BOOL)onAudioFrameRecord:(VLRtcAudioFrame *)audioFrame;
/* Asked when the observer is set; without the selector the answer is NO. */
- (BOOL)requireRecordAudioFrame;
- (BOOL)requirePlaybackAudioFrame;
- (BOOL)requireMixedAudioFrame;
@end

/* frame.frameType: 0 audio, 1 video. Transform frame.buffer in place; the
 * size the library uses is its own (a changed bufferSize is not read). */
@protocol VLRtcEncDecryptFrameDelegate <NSObject>
@optional
- (void)onMediaFrameEncrypt:(VLRTCFrameBuffer *)frame;
- (void)onMediaFrameDecrypt:(VLRTCFrameBuffer *)frame;
@end

/* Stateless: every instance reaches the process's one engine. */
@interface VLRtcMediaEngine : NSObject
/* Adds a video observer (nil adds none). */
- (int)setVideoFrameObserver:(id<VLRtcVideoFrameDelegate>)observer;
/* Replaces the audio observer; nil stops audio frames. */
- (int)setAudioFrameObserver:(id<VLRtcAudioFrameDelegate>)observer;
/* Replaces the observer used by application-side frame encryption. */
- (int)setEncDecryptFrameObserver:(id<VLRtcEncDecryptFrameDelegate>)observer;
@end

#endif
