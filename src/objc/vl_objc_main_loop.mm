/* Work handed to the main run loop, always queued. */
#import "objc/vl_objc_main_loop.h"

void VLRunOnMainLoop(id target, SEL selector, id argument)
{
    if ([NSThread isMainThread]) {
        [target performSelector:selector withObject:argument afterDelay:0];
    } else {
        [target performSelectorOnMainThread:selector withObject:argument waitUntilDone:NO];
    }
}
