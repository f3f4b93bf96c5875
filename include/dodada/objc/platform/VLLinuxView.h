/* A view hierarchy without drawing: what the interface needs of a view on
 * Linux (subviews in back-to-front order, a superview, layout constraints
 * kept as records). Views retain their subviews and constraints; the
 * superview link is not retained. Main thread only.
 *
 * A view may stand for an X11 window of the application (x11Window): the
 * video a canvas with this view shows is then drawn into that window
 * (dodada/rtc_x11_view.h says how and what happens when the window goes);
 * without one it is drawn off-screen. Set the window before the canvas is
 * handed to the engine and keep it while the video is shown there. */
#ifndef DODADA_OBJC_PLATFORM_VLLINUXVIEW_H
#define DODADA_OBJC_PLATFORM_VLLINUXVIEW_H

#import <Foundation/Foundation.h>

/* One layout constraint: item.attribute = toItem.attribute * multiplier + constant;
 * attributes numbered as VLLayoutAttribute* (VLRtcUtils.h). Items are not
 * retained (the views that hold the constraint own them). */
@interface VLLinuxLayoutConstraint : NSObject {
@protected
    id _firstItem;
    NSInteger _firstAttribute;
    id _secondItem;
    NSInteger _secondAttribute;
    double _multiplier;
    double _constant;
}
@property (nonatomic, assign) id firstItem;
@property (nonatomic, assign) NSInteger firstAttribute;
@property (nonatomic, assign) id secondItem;
@property (nonatomic, assign) NSInteger secondAttribute;
@property (nonatomic, assign) double multiplier;
@property (nonatomic, assign) double constant;
+ (instancetype)constraintWithItem:(id)item
                         attribute:(NSInteger)attribute
                            toItem:(id)toItem
                         attribute:(NSInteger)toAttribute
                        multiplier:(double)multiplier
                          constant:(double)constant;
@end

@interface VLLinuxView : NSObject {
@protected
    NSMutableArray *_subviews;
    VLLinuxView *_superview;
    NSMutableArray *_constraints;
    BOOL _translatesAutoresizingMaskIntoConstraints;
    id _layer;
    uint64_t _x11Window;
    NSString *_x11Display;
}
/* Back to front; a copy. */
@property (nonatomic, readonly) NSArray *subviews;
@property (nonatomic, readonly) VLLinuxView *superview;
@property (nonatomic, readonly) NSArray *constraints;
@property (nonatomic, assign) BOOL translatesAutoresizingMaskIntoConstraints;
/* The XID of the X11 window this view stands for; 0 (the default): none. */
@property (nonatomic, assign) uint64_t x11Window;
/* The name of that window's display as XOpenDisplay takes it; nil (the
 * default): $DISPLAY. */
@property (nonatomic, copy) NSString *x11Display;
/* The backing layer, an instance of [[self class] layerClass], made by init. */
@property (nonatomic, readonly) id layer;

/* The class of the backing layer; VLLinuxLayer here. */
+ (Class)layerClass;
/* Moves view to the front of this view's subviews (out of its old superview). */
- (void)addSubview:(VLLinuxView *)view;
- (void)removeFromSuperview;
- (void)sendSubviewToBack:(VLLinuxView *)view;
- (void)addConstraint:(VLLinuxLayoutConstraint *)constraint;
- (void)addConstraints:(NSArray *)constraints;
@end

/* The stand-in layer classes: nothing is drawn. */
@interface VLLinuxLayer : NSObject
@end
/* A layer for a GPU device (chosen by VLRtcView when a GPU is present). */
@interface VLLinuxGpuLayer : VLLinuxLayer
@end
/* A layer for the older GL path. */
@interface VLLinuxGlLayer : VLLinuxLayer
@end

#endif
