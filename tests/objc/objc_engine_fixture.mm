#import "objc_engine_fixture.h"

#import "objc/vl_media_engine_bridges.h"

@implementation VLCountedObject
- (instancetype)initWithCounter:(std::atomic<int> *)c
{
    self = [super init];
    if (self != nil) {
        counter = c;
    }
    return self;
}

- (void)dealloc
{
    if (counter != nullptr) {
        ++*counter;
    }
    [super dealloc];
}
@end

void ObjcEngineTest::SetUp()
{
    engine_ = createVRtcEngine();
    ASSERT_NE(engine_, nullptr);
    velora::rtc::VRTCEngineConfig config;
    config.appId = "objc-connection-test";
    config.eventHandler = &handler_;
    ASSERT_EQ(engine_->initialize(&config), 0U);
}

void ObjcEngineTest::TearDown()
{
    ReleaseEngine();
}

void ObjcEngineTest::ReleaseEngine()
{
    if (engine_ != nullptr) {
        engine_->release();
        engine_ = nullptr;
        VLRtcMediaEngineReleaseBridges();
    }
}
