/* The overlay library's log line: "MMDD hh:mm:ss.uuu file:line],function
 * <LEVEL> text\r\n", written through the installed log output when the
 * line's level is at least the current level. */
#ifndef DODADA_OVERLAY_QTN_LOG_H
#define DODADA_OVERLAY_QTN_LOG_H

#include <stdint.h>

#include "overlay/qtn_api.h"

struct QtnLogStamp {
    int month;
    int day;
    int hour;
    int minute;
    int second;
    long micros;
};

bool qtn_log_enabled(int level);
QtnLogStamp qtn_log_stamp(void);
const char *qtn_log_level_name(int level);
void qtn_log_emit(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void qtn_log_set_output(qtn_log_output_fn output);
void qtn_log_set_level(int level);

#define QTN_LOG(level, fmt, ...) QTN_LOG_AS(__func__, level, fmt, ##__VA_ARGS__)

/* The same line under another function's name (a helper that checks on
 * behalf of several operations logs under the operation's name). */
#define QTN_LOG_AS(func, level, fmt, ...)                                                                          \
    do {                                                                                                           \
        if (qtn_log_enabled(level)) {                                                                              \
            const QtnLogStamp qtnStamp_ = qtn_log_stamp();                                                         \
            qtn_log_emit((level), "%02d%02d %02d:%02d:%02d.%03ld %s:%d],%s <%s> " fmt "\r\n", qtnStamp_.month,     \
                         qtnStamp_.day, qtnStamp_.hour, qtnStamp_.minute, qtnStamp_.second, qtnStamp_.micros,      \
                         __FILE_NAME__, __LINE__, (func), qtn_log_level_name(level), ##__VA_ARGS__);             \
        }                                                                                                          \
    } while (0)

#endif
