/* The overlay library's monotonic clock in microseconds (replaceable by a
 * test clock) and its millisecond sleep. */
#ifndef DODADA_OVERLAY_QTN_CLOCK_H
#define DODADA_OVERLAY_QTN_CLOCK_H

#include <stdint.h>

uint64_t qtn_clock_now_us(void);
void qtn_sleep_ms(uint32_t ms);

#endif
