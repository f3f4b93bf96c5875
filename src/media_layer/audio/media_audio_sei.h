/* Audio SEI messages: short texts that ride in the RTP header extension of
 * the next outgoing audio packets, each repeated a requested number of
 * times. One process-wide queue under one mutex holds the pending messages
 * with a byte limiter (8000 bytes of text x repeats per second) and a
 * message limiter (30 sends per second); the engine asks for one text per
 * packet it builds and hands over every text it finds in a received packet.
 * Texts are bytes with a length: they are copied exactly, and the log shows
 * their lengths and a masked user number only. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_SEI_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_SEI_H

#include <stddef.h>
#include <stdint.h>

#define AUDIO_SEI_TEXT_MAX 500U
#define AUDIO_SEI_REPEAT_MAX 10
#define AUDIO_SEI_BYTES_PER_SECOND 8000U
#define AUDIO_SEI_SENDS_PER_SECOND 30U
#define AUDIO_SEI_LIMIT_WINDOW_MS 1000U
#define AUDIO_SEI_LIMIT_SUB_WINDOWS 5U
/* A message is accepted while at most this many wait. */
#define AUDIO_SEI_QUEUE_MAX 100U
/* Capacity the engine offers for one text and its terminating zero. */
#define AUDIO_SEI_BUILD_CAPACITY 501U

/* Results of AddAudioSeiMsg. */
#define AUDIO_SEI_OK 0
#define AUDIO_SEI_ERR_EMPTY (-1)
#define AUDIO_SEI_ERR_TOO_LONG (-2)
#define AUDIO_SEI_ERR_REFUSED (-3)

/* Queues length bytes of text to be sent repeatCount times. */
int32_t AddAudioSeiMsg(const uint8_t *text, size_t length, int32_t repeatCount);
/* The engine's build callback: writes the front message's text and its
 * terminating zero into buffer and its length into *length; nothing (and
 * 0) when no message waits. Raises event 19 after a message's last send. */
int32_t BuildSeiMsg(uint8_t *buffer, uint32_t capacity, uint32_t *length);
/* The engine's receive callback: raises event 20 with the sender's user
 * number and the text; 0, or -1 for a text of 501 bytes or more. */
int32_t ParseSeiMsg(uint64_t userNo, const uint8_t *text, int32_t length);
/* Empties the queue and forgets the limiters. */
void ClearAudioSeiMsg(void);
/* Messages waiting (tests). */
size_t AudioSeiPending(void);

/* The callbacks registered with the engine. */
int32_t RTCAudioSeiBuildCallBack(uint8_t *buffer, uint32_t capacity, uint32_t *length);
int32_t RTCAudioSeiRecvCallBack(const uint8_t *text, uint32_t length, uint64_t userNo);
/* MEDIA_AudioSendAudioSEIMsg: the application's bytes and their length. */
uint32_t RTCAudioSendAudioSEIMsg(const uint8_t *data, uint32_t length, uint32_t repeatCount);

#endif
