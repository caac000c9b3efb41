// Test-only JNI library: lets the Java tests drive the stand-ins the JNI library is
// linked against (the same shared objects, so the same state).
#include <jni.h>
#include <standin/display_controls.h>
#include <standin/log_capture.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Guards gLines, which the log hook appends to and capturedLog reads, possibly on different
// threads.
std::mutex gLock;
std::vector<std::string> gLines;

// Flattens a log line to "priority|tag|text", so priority 6 without a tag becomes "6|null|text".
// The tag is checked first because building a string from a null pointer is undefined.
void keepLine(int prio, const char* tag, const char* text, void*) {
    std::lock_guard<std::mutex> lock(gLock);
    gLines.push_back(std::to_string(prio) + "|" + (tag != nullptr ? tag : "null") + "|" + text);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_zelo_lun_test_StandIn_presentUniform(JNIEnv*, jclass, jint width,
                                                                      jint height, jint red,
                                                                      jint green, jint blue) {
    // The width is widened before multiplying, so the product is computed in size_t and not in
    // 32-bit jint. A 2x3 screen takes 24 bytes.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The casts keep the low 8 bits, so colours are meant to be 0 to 255; 256 would become 0.
        pixels[i] = static_cast<unsigned char>(red);
        pixels[i + 1] = static_cast<unsigned char>(green);
        pixels[i + 2] = static_cast<unsigned char>(blue);
        pixels[i + 3] = 0xff;
    }
    standin_display_present(static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels.data());
}

JNIEXPORT void JNICALL Java_com_zelo_lun_test_StandIn_removeDisplay(JNIEnv*, jclass) {
    standin_display_remove();
}

JNIEXPORT jint JNICALL Java_com_zelo_lun_test_StandIn_liveDisplayHandles(JNIEnv*, jclass) {
    return standin_display_live_handles();
}

JNIEXPORT jint JNICALL Java_com_zelo_lun_test_StandIn_liveScreenshotClients(JNIEnv*, jclass) {
    return standin_display_live_clients();
}

JNIEXPORT void JNICALL Java_com_zelo_lun_test_StandIn_startLogCapture(JNIEnv*, jclass) {
    standin_log_set_stderr(0);
    // Installing the hook leaves gLines as it is, so lines kept by an earlier capture stay in the
    // list.
    standin_log_set_hook(keepLine, nullptr);
}

JNIEXPORT jobjectArray JNICALL Java_com_zelo_lun_test_StandIn_capturedLog(JNIEnv* env, jclass) {
    // Held until the array is filled, so that the number of lines cannot change between sizing the
    // array and the loop.
    std::lock_guard<std::mutex> lock(gLock);
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray lines = env->NewObjectArray(static_cast<jsize>(gLines.size()), stringClass, nullptr);
    // A null array means the allocation failed with an exception pending; the loop is skipped and
    // Java sees the exception on return.
    for (size_t i = 0; lines != nullptr && i < gLines.size(); ++i) {
        jstring line = env->NewStringUTF(gLines[i].c_str());
        env->SetObjectArrayElement(lines, static_cast<jsize>(i), line);
        // The array keeps the string alive. Dropping the local reference here stops references
        // from piling up with the number of lines.
        env->DeleteLocalRef(line);
    }
    return lines;
}

}  // extern "C"
