// libandroid_runtime stand-in: registration through the environment's own FindClass and
// RegisterNatives.
#include <android_runtime/AndroidRuntime.h>

namespace android {

int AndroidRuntime::registerNativeMethods(JNIEnv* env, const char* className,
                                          const JNINativeMethod* gMethods, int numMethods) {
    jclass clazz = env->FindClass(className);
    if (clazz == nullptr) return -1;
    const jint status = env->RegisterNatives(clazz, gMethods, numMethods);
    env->DeleteLocalRef(clazz);
    return status < 0 ? -1 : 0;
}

}  // namespace android
