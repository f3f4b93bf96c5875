/* One process-wide switch for libsrtp2: srtp_init runs when the first user
 * acquires the library and srtp_shutdown when the last one releases it. The
 * audio engine, the media layer and the loopback relay all go through it, so
 * one component shutting the library down never pulls it away from another.
 * The first initialisation also installs the process's one libsrtp2 log
 * handler and event handler: library errors, warnings and events go to the
 * process log (rtc_log.h), the rest is dropped; SSRC collisions that the
 * calling thread declared expected (below) are only counted. With libsrtp2
 * built on NSS, NSS is held up from the start to the shutdown, so that it
 * starts once per start of the library instead of once per cipher libsrtp2
 * makes while no other is alive. */
#ifndef DODADA_SUPPORT_RTC_SRTP_LIB_H
#define DODADA_SUPPORT_RTC_SRTP_LIB_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Takes one reference. The first reference initialises the library.
 * Returns 0, or libsrtp2's status when srtp_init fails (no reference is
 * taken then, and the next acquire tries again). */
int32_t RtcSrtpLibAcquire(void);

/* Gives one reference back; the last one shuts the library down. Returns 0,
 * -1 when no reference is held (nothing changes), or libsrtp2's status when
 * srtp_shutdown fails (the library counts as shut down all the same). */
int32_t RtcSrtpLibRelease(void);

/* References currently held. */
uint32_t RtcSrtpLibUsers(void);

/* How often srtp_init has run in this process (each start of the library,
 * counted whether it succeeded or not). */
uint32_t RtcSrtpLibStarts(void);

/* Between Begin and End, SSRC collisions libsrtp2 raises on the calling
 * thread are expected and only counted, not logged: a session whose policy
 * declares every stream outbound but that unprotects what it receives gets
 * one for every packet. Calls nest; End without Begin does nothing. */
void RtcSrtpExpectCollisionsBegin(void);
void RtcSrtpExpectCollisionsEnd(void);

/* Expected collisions counted in this process so far. */
uint64_t RtcSrtpExpectedCollisions(void);

DODADA_EXTERN_C_END

#endif
