/* Work handed to the main run loop, always queued: GNUstep runs a
 * performSelectorOnMainThread: made on the main thread at once, while the
 * interface promises the caller that the work runs later, after it
 * returns (as on a phone's main queue). */
#ifndef DODADA_SRC_OBJC_VL_OBJC_MAIN_LOOP_H
#define DODADA_SRC_OBJC_VL_OBJC_MAIN_LOOP_H

#import <Foundation/Foundation.h>

/* Performs [target selector:argument] on the main run loop's next turn;
 * target and argument are retained until then. */
void VLRunOnMainLoop(id target, SEL selector, id argument);

#endif
