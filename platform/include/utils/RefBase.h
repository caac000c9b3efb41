// Host stand-in for the platform's <utils/RefBase.h>: strong reference counting only.
#ifndef STANDIN_UTILS_REFBASE_H
#define STANDIN_UTILS_REFBASE_H

#include <stdint.h>
#include <utils/StrongPointer.h>

namespace android {

class RefBase {
public:
    void incStrong(const void* id) const;
    // Deletes the object when the last strong reference goes.
    void decStrong(const void* id) const;
    int32_t getStrongCount() const;

protected:
    RefBase();
    virtual ~RefBase();

private:
    RefBase(const RefBase&);
    RefBase& operator=(const RefBase&);

    mutable volatile int32_t mStrong;
};

}  // namespace android

#endif
