# Builds libzelolun_jni in a platform tree: the library's own sources against the
# platform's runtime, graphics, utility and log libraries. 32-bit only.
LOCAL_PATH := $(call my-dir)

include $(CLEAR_VARS)

LOCAL_MODULE := libzelolun_jni
LOCAL_MODULE_TAGS := optional
LOCAL_MULTILIB := 32

LOCAL_SRC_FILES := \
    jni/onload.cpp \
    jni/com_zelo_lun_ExtBatteryStats.cpp \
    query/pix_power_query.cpp \
    model/pix_power_params.cpp \
    model/power_estimator.cpp \
    device/sys_calls.cpp \
    device/memory_mapping.cpp \
    device/framebuffer_layout.cpp \
    device/screen_capture.cpp \
    device/backlight_level.cpp

LOCAL_C_INCLUDES := \
    $(LOCAL_PATH) \
    $(JNI_H_INCLUDE)

LOCAL_SHARED_LIBRARIES := \
    libandroid_runtime \
    libgui \
    libutils \
    liblog

# Callers compare the estimate exactly: no fused multiply-add.
LOCAL_CFLAGS := -Wall -Wextra -Werror -ffp-contract=off -fvisibility=hidden -fno-tree-vectorize
LOCAL_CPPFLAGS := -std=c++11 -fno-exceptions -fno-rtti -fvisibility-inlines-hidden
LOCAL_LDFLAGS := -Wl,--version-script,$(LOCAL_PATH)/jni/exports.map

include $(BUILD_SHARED_LIBRARY)
