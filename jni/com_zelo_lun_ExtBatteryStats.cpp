// Connects two Java methods of com.zelo.lun.ExtBatteryStats to the power query and its parameters,
// through a registration table instead of exported symbol names.
#define LOG_TAG "ExtBatteryStats"

#include "jni/com_zelo_lun_ExtBatteryStats.h"

#include <android_runtime/AndroidRuntime.h>

#include "model/pix_power_params.h"
#include "query/pix_power_query.h"

namespace android {

static jdouble nativeGetPixPower(JNIEnv* /* env */, jobject /* clazz */) {
    return zelolun::getPixPower();
}

// Passes the values on as they come; setPixPowerParams decides which of them are usable.
static void nativeSetParam(JNIEnv* /* env */, jobject /* clazz */, jint samples, jdouble self,
                           jdouble white, jdouble black, jdouble red, jdouble green,
                           jdouble blue) {
    zelolun::setPixPowerParams(samples, self, white, black, red, green, blue);
}

// Each signature must agree with both the Java declaration and the C++ function: (IDDDDDD)V is one
// int, then six doubles, returning nothing. JNI calls through an untyped pointer, so the compiler
// cannot check this.
static const JNINativeMethod gMethods[] = {
    {"nativeGetPixPower", "()D", reinterpret_cast<void*>(nativeGetPixPower)},
    {"nativeSetParam", "(IDDDDDD)V", reinterpret_cast<void*>(nativeSetParam)},
};

int register_com_zelo_lun_ExtBatteryStats(JNIEnv* env) {
    return AndroidRuntime::registerNativeMethods(env, "com/zelo/lun/ExtBatteryStats", gMethods,
                                                 sizeof(gMethods) / sizeof(gMethods[0]));
}

}  // namespace android
