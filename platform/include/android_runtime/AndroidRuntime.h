// Host stand-in for the platform's <android_runtime/AndroidRuntime.h>: native method
// registration only.
#ifndef STANDIN_ANDROID_RUNTIME_H
#define STANDIN_ANDROID_RUNTIME_H

#include <jni.h>

namespace android {

class AndroidRuntime {
public:
    // Binds the methods to the named class. Where the platform aborts (class or method
    // missing), this returns a negative status and leaves the VM's exception pending, so
    // the load is refused with an error that names what was missing.
    static int registerNativeMethods(JNIEnv* env, const char* className,
                                     const JNINativeMethod* gMethods, int numMethods);
};

}  // namespace android

#endif
