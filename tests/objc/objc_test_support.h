/* Helpers shared by the Objective-C++ tests: a main run loop pump with a
 * bounded wait, and an autorelease pool around every test. */
#ifndef DODADA_TESTS_OBJC_OBJC_TEST_SUPPORT_H
#define DODADA_TESTS_OBJC_OBJC_TEST_SUPPORT_H

#import <Foundation/Foundation.h>

#include <functional>

/* Runs the current thread's run loop until done() holds or timeoutSeconds
 * pass; returns done(). */
bool RunMainLoopUntil(const std::function<bool()> &done, double timeoutSeconds = 5.0);

/* Runs the current thread's run loop once, waiting at most a millisecond:
 * what is due now (work queued to the main run loop) runs. */
void RunMainLoopOnce();

#endif
