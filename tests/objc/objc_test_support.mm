/* main() of the Objective-C++ test programs: an autorelease pool around the
 * whole run and one around each test, so that autoreleased objects of a
 * test are freed (and checked by LeakSanitizer) with it. */
#import "objc_test_support.h"

#include <gtest/gtest.h>

/* LeakSanitizer comes with AddressSanitizer only; other builds (the
 * ThreadSanitizer one) have no leak checker to pause. */
#if defined(__SANITIZE_ADDRESS__)
#define DODADA_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DODADA_LEAK_CHECKER 1
#endif
#endif
#ifdef DODADA_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#define LEAK_CHECK_PAUSE() __lsan_disable()
#define LEAK_CHECK_RESUME() __lsan_enable()
#else
#define LEAK_CHECK_PAUSE() ((void)0)
#define LEAK_CHECK_RESUME() ((void)0)
#endif

/* The Objective-C runtime keeps its class, method and selector tables for
 * the life of the process and never frees them: only those allocations are
 * not counted as leaks. Objects of the library and of the tests are allocated through
 * GNUstep Base from the program's own frames and stay checked. */
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libobjc.so\n";
}

/* Something to hand GNUstep's run loop, notifications and key-value coding
 * during the warm-up. */
@interface GNUstepWarmUp : NSObject {
@public
    int ticks;
    NSInteger value;
}
- (void)tick:(id)argument;
- (void)setValue2:(NSInteger)v;
@end

@implementation GNUstepWarmUp
- (void)tick:(id)argument
{
    ++ticks;
}
- (void)setValue2:(NSInteger)v
{
    value = v;
}
@end

namespace {

/* GNUstep Base makes caches and placeholders on the first use of a class
 * (the first mutable dictionary, run loop, timer, notification...) and
 * keeps them for the process: made here once with LeakSanitizer looking
 * away, they are not reported as the first test's leaks. Everything made
 * afterwards, by the library or the tests, is checked. */
void WarmUpGNUstep()
{
    LEAK_CHECK_PAUSE();
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    GNUstepWarmUp *w = [[GNUstepWarmUp alloc] init];
    NSMutableDictionary *dict = [NSMutableDictionary dictionary];
    [dict setObject:[NSMutableArray arrayWithObject:[NSNumber numberWithInt:1]] forKey:@"k"];
    [dict setObject:[NSNull null] forKey:@"n"];
    NSData *json = [NSJSONSerialization dataWithJSONObject:dict options:NSJSONWritingPrettyPrinted error:NULL];
    [NSJSONSerialization JSONObjectWithData:json options:NSJSONReadingMutableContainers error:NULL];
    [NSJSONSerialization JSONObjectWithData:[@"{" dataUsingEncoding:NSUTF8StringEncoding] options:0 error:NULL];
    [NSString stringWithFormat:@"%@ %d %lu %.1f", @"x", 1, 2ul, 1.5];
    [[NSString stringWithUTF8String:"AbC"] lowercaseString];
    [NSError errorWithDomain:@"warm" code:1 userInfo:nil];
    [NSThread isMainThread];
    [w setValue:[NSNumber numberWithInt:3] forKey:@"value2"];
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    [center addObserver:w selector:@selector(tick:) name:@"GNUstepWarmUp" object:nil];
    [center postNotificationName:@"GNUstepWarmUp" object:nil userInfo:dict];
    [center removeObserver:w];
    [w performSelector:@selector(tick:) withObject:nil afterDelay:0];
    [w performSelectorOnMainThread:@selector(tick:) withObject:nil waitUntilDone:YES];
    NSTimer *timer = [NSTimer scheduledTimerWithTimeInterval:0.001 target:w selector:@selector(tick:) userInfo:nil repeats:YES];
    NSDate *deadline = [NSDate dateWithTimeIntervalSinceNow:1.0];
    while (w->ticks < 3 && [deadline timeIntervalSinceNow] > 0) {
        [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.01]];
    }
    [timer invalidate];
    [NSObject cancelPreviousPerformRequestsWithTarget:w];
    [w release];
    [pool release];
    LEAK_CHECK_RESUME();
}

class PoolPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo &) override { pool_ = [[NSAutoreleasePool alloc] init]; }
    void OnTestEnd(const testing::TestInfo &) override
    {
        [pool_ release];
        pool_ = nil;
    }

private:
    NSAutoreleasePool *pool_ = nil;
};

}  // namespace

bool RunMainLoopUntil(const std::function<bool()> &done, double timeoutSeconds)
{
    NSDate *deadline = [NSDate dateWithTimeIntervalSinceNow:timeoutSeconds];
    while (!done() && [deadline timeIntervalSinceNow] > 0) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode
                                 beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.01]];
        [pool release];
    }
    return done();
}

void RunMainLoopOnce()
{
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    /* A limit already past fires nothing here: a millisecond ahead lets
     * what is due run without waiting for anything else. */
    [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.001]];
    [pool release];
}

int main(int argc, char **argv)
{
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    testing::InitGoogleTest(&argc, argv);
    WarmUpGNUstep();
    testing::UnitTest::GetInstance()->listeners().Append(new PoolPerTest);
    int result = RUN_ALL_TESTS();
    [pool release];
    return result;
}
