/* A view hierarchy without drawing. */
#import "dodada/objc/platform/VLLinuxView.h"

@implementation VLLinuxLayoutConstraint
@synthesize firstItem = _firstItem;
@synthesize firstAttribute = _firstAttribute;
@synthesize secondItem = _secondItem;
@synthesize secondAttribute = _secondAttribute;
@synthesize multiplier = _multiplier;
@synthesize constant = _constant;

+ (instancetype)constraintWithItem:(id)item
                         attribute:(NSInteger)attribute
                            toItem:(id)toItem
                         attribute:(NSInteger)toAttribute
                        multiplier:(double)multiplier
                          constant:(double)constant
{
    VLLinuxLayoutConstraint *c = [[self alloc] init];
    [c setFirstItem:item];
    [c setFirstAttribute:attribute];
    [c setSecondItem:toItem];
    [c setSecondAttribute:toAttribute];
    [c setMultiplier:multiplier];
    [c setConstant:constant];
    return [c autorelease];
}

@end

@implementation VLLinuxLayer
@end
@implementation VLLinuxGpuLayer
@end
@implementation VLLinuxGlLayer
@end

@implementation VLLinuxView
@synthesize superview = _superview;
@synthesize translatesAutoresizingMaskIntoConstraints = _translatesAutoresizingMaskIntoConstraints;
@synthesize layer = _layer;
@synthesize x11Window = _x11Window;
@synthesize x11Display = _x11Display;

+ (Class)layerClass
{
    return [VLLinuxLayer class];
}

- (instancetype)init
{
    self = [super init];
    if (self != nil) {
        _subviews = [[NSMutableArray alloc] init];
        _constraints = [[NSMutableArray alloc] init];
        _translatesAutoresizingMaskIntoConstraints = YES;
        _layer = [[[[self class] layerClass] alloc] init];
    }
    return self;
}

- (void)dealloc
{
    /* Subviews lose their link up before the list that holds them goes. */
    for (NSUInteger i = 0; i < [_subviews count]; ++i) {
        ((VLLinuxView *)[_subviews objectAtIndex:i])->_superview = nil;
    }
    [_subviews release];
    [_constraints release];
    [_layer release];
    [_x11Display release];
    [super dealloc];
}

- (NSArray *)subviews
{
    return [NSArray arrayWithArray:_subviews];
}

- (NSArray *)constraints
{
    return [NSArray arrayWithArray:_constraints];
}

- (void)addSubview:(VLLinuxView *)view
{
    if (view == nil || view == self) {
        return;
    }
    [view retain];
    [view removeFromSuperview];
    [_subviews addObject:view];
    view->_superview = self;
    [view release];
}

- (void)removeFromSuperview
{
    VLLinuxView *parent = _superview;
    if (parent == nil) {
        return;
    }
    _superview = nil;
    [parent->_subviews removeObjectIdenticalTo:self];
}

- (void)sendSubviewToBack:(VLLinuxView *)view
{
    NSUInteger index = [_subviews indexOfObjectIdenticalTo:view];
    if (index == NSNotFound || index == 0) {
        return;
    }
    [view retain];
    [_subviews removeObjectAtIndex:index];
    [_subviews insertObject:view atIndex:0];
    [view release];
}

- (void)addConstraint:(VLLinuxLayoutConstraint *)constraint
{
    if (constraint != nil) {
        [_constraints addObject:constraint];
    }
}

- (void)addConstraints:(NSArray *)constraints
{
    [_constraints addObjectsFromArray:constraints];
}
@end
