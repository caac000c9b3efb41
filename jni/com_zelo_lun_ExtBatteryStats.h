#ifndef ZELOLUN_JNI_COM_ZELO_LUN_EXT_BATTERY_STATS_H
#define ZELOLUN_JNI_COM_ZELO_LUN_EXT_BATTERY_STATS_H

#include <jni.h>

namespace android {

// Registers the natives of com.zelo.lun.ExtBatteryStats; the runtime's status, negative
// on failure.
__attribute__((visibility("default"))) int register_com_zelo_lun_ExtBatteryStats(JNIEnv* env);

}  // namespace android

#endif
