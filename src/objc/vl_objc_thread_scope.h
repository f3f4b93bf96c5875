/* Objective-C work on a thread the library did not start (the engine's
 * notify and media threads): the thread is registered with GNUstep and the
 * work gets its own autorelease pool, drained when the scope ends. */
#ifndef DODADA_SRC_OBJC_VL_OBJC_THREAD_SCOPE_H
#define DODADA_SRC_OBJC_VL_OBJC_THREAD_SCOPE_H

#import <Foundation/Foundation.h>

class VLObjcThreadScope {
public:
    VLObjcThreadScope()
    {
        GSRegisterCurrentThread();
        pool_ = [[NSAutoreleasePool alloc] init];
    }
    ~VLObjcThreadScope() { [pool_ release]; }
    VLObjcThreadScope(const VLObjcThreadScope &) = delete;
    VLObjcThreadScope &operator=(const VLObjcThreadScope &) = delete;

private:
    NSAutoreleasePool *pool_;
};

#endif
