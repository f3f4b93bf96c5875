/* References on the application's platform view objects. A view handed to
 * the library is an opaque pointer-sized handle that the application owns;
 * while a request that names it travels to media control or to the video
 * message thread, the library holds one reference on it so that it is not
 * dropped under the renderer.
 * Without a platform object model the references are counted here, per
 * view handle. Callable from any thread. */
#ifndef DODADA_SUPPORT_MEDIA_VIEW_REF_H
#define DODADA_SUPPORT_MEDIA_VIEW_REF_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Takes one reference on the view; nothing for a null view. */
void MediaCallObjectiveCRetain(void *view);
/* Gives one reference back; nothing for a null view or one that holds no
 * reference. */
void MediaCallObjectiveCRelease(void *view);
/* References the library holds on the view (0 for a null view). */
uint32_t MediaCallObjectiveCRefCount(const void *view);

DODADA_EXTERN_C_END

#endif
