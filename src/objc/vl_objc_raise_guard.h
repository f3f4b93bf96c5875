/* Runs code that may raise an Objective-C exception (a delegate, an
 * observer, a Foundation call on outside input) and tells whether it
 * raised; the exception ends there.
 *
 * GCC's Objective-C++ crashes in @catch, and clang's (built for GCC's
 * Objective-C run-time) crashes in a C++ catch (...) that receives an
 * Objective-C exception, so each compiler gets the form it handles. */
#ifndef DODADA_SRC_OBJC_VL_OBJC_RAISE_GUARD_H
#define DODADA_SRC_OBJC_VL_OBJC_RAISE_GUARD_H

#import <Foundation/Foundation.h>

template <typename Body>
bool VLObjcRaised(Body &&body)
{
#if defined(__clang__)
    @try {
        body();
        return false;
    } @catch (id) {
        return true;
    }
#else
    try {
        body();
        return false;
    } catch (...) {
        return true;
    }
#endif
}

#endif
