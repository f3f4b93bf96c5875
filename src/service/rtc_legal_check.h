/* Character rules for user ids, room ids and other texts the flat interface
 * accepts. Each check gives 1 for a legal text and 0, after a level-0 log
 * line naming the first offending position, otherwise. */
#ifndef DODADA_SERVICE_RTC_LEGAL_CHECK_H
#define DODADA_SERVICE_RTC_LEGAL_CHECK_H

#include <stdint.h>

#include "dodada/export.h"

/* Longest user id and room id. */
#define RTC_LEGAL_ID_MAX_LEN 64U

/* Special sets of RtcServiceIsLegalString. */
#define RTC_LEGAL_SPECIAL_BASIC 0U    /* "-:;<=.>?@[]^_{}|~," */
#define RTC_LEGAL_SPECIAL_EXTENDED 1U /* "!#$%&()+-:;<=.>?@[]^_{}|~," */

DODADA_EXTERN_C_BEGIN

/* 1 to 64 characters: digits, ASCII letters, '-', '_' and '.'. */
uint32_t RtcServiceIsLegalUserId(const char *userId);
/* 1 to 64 characters: digits, ASCII letters, '-' and '_'. */
uint32_t RtcServiceIsLegalRoomId(const char *roomId);
/* The characters up to the first zero byte (at most size of them) are
 * digits, ASCII letters or members of the special set of kind. */
uint32_t RtcServiceIsLegalString(const char *str, uint32_t size, uint32_t kind);
/* 1 when c belongs to the special set of kind (any other kind: empty). */
uint32_t RtcServiceIsLegalSpecialChar(char c, uint32_t kind);

DODADA_EXTERN_C_END

#endif
