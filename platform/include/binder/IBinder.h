// Host stand-in for the platform's <binder/IBinder.h>: only what display handles need.
#ifndef STANDIN_BINDER_IBINDER_H
#define STANDIN_BINDER_IBINDER_H

#include <utils/RefBase.h>

namespace android {

class IBinder : public virtual RefBase {
public:
    IBinder();

protected:
    virtual ~IBinder();
};

}  // namespace android

#endif
