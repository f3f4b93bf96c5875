/* A real engine for the Objective-C++ tests of the connection and the media
 * engine: created and initialised over the real service in SetUp,
 * released in TearDown (unless the test released it), after which the
 * media engine's bridges are freed as the engine facade's destroy frees
 * them. Also objects that count their deallocs. */
#ifndef DODADA_TESTS_OBJC_OBJC_ENGINE_FIXTURE_H
#define DODADA_TESTS_OBJC_OBJC_ENGINE_FIXTURE_H

#import <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <atomic>

#include "dodada/rtc/ivrtc_engine.h"
#include "dodada/rtc/ivrtc_engine_event_handler.h"

/* An object that counts its deallocs in *counter. */
@interface VLCountedObject : NSObject {
@public
    std::atomic<int> *counter;
}
- (instancetype)initWithCounter:(std::atomic<int> *)c;
@end

class ObjcEngineTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    /* Releases the engine now (the library releases every connection). */
    void ReleaseEngine();

    velora::rtc::IVRTCEngine *engine_ = nullptr;

private:
    velora::rtc::IVRTCEngineEventHandler handler_;
};

#endif
