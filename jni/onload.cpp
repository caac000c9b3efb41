/*
 * Runs when the VM loads the library: it gets the thread's JNIEnv, registers the natives, and
 * returns the JNI version needed, or -1, which makes the load fail.
 */
#include <android/log.h>
#include <jni.h>

#include "jni/com_zelo_lun_ExtBatteryStats.h"

extern "C" __attribute__((visibility("default"))) jint JNI_OnLoad(JavaVM* vm, void* /* reserved */) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "JNI version mismatch error");
        return -1;
    }
    const int status = android::register_com_zelo_lun_ExtBatteryStats(env);
    if (status < 0) {
        __android_log_print(ANDROID_LOG_ERROR, nullptr,
                            "jni ExtBatteryStats registration failure, status: %d", status);
        return -1;
    }
    return JNI_VERSION_1_6;
}
