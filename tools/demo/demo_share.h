/* The demo's screen share source: the pictures of a Y4M clip (I420) handed
 * to the library's auxiliary external capture from a thread of its own, one
 * every 1/fps s, the clip started again at its end. Each pushed picture's
 * monotonic time goes to a times file as "capture N NS" (N counts the
 * pictures pushed; it shows picture N modulo the clip's length), the lines
 * the video call measurement reads for a camera. */
#ifndef DODADA_TOOLS_DEMO_SHARE_H
#define DODADA_TOOLS_DEMO_SHARE_H

#include <stdint.h>

/* Opens the clip and checks its header (4:2:0, width and height even);
 * 0 when it can be shared, else -1 with the reason on standard output. */
int DemoShareOpen(const char *clipPath, const char *timesPath);
/* The open clip's picture size. */
void DemoShareSize(uint32_t *width, uint32_t *height);
/* Starts the pushing thread at fps pictures a second; 0 when it runs. */
int DemoShareStart(uint32_t fps);
/* Stops the thread (when it runs), closes the clip and returns how many
 * pictures the library took. */
uint64_t DemoShareStop(void);

#endif
