// liblog stand-in: prints each line to stderr in logcat's brief form ("D/tag(  pid): text")
// and hands it to a test hook.
#include <android/log.h>
#include <standin/log_capture.h>

#include <mutex>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

std::mutex gLock;
standin_log_hook gHook = nullptr;
void* gHookContext = nullptr;
bool gToStderr = true;

char priorityLetter(int prio) {
    static const char kLetters[] = "??VDIWEFS";
    return (prio >= 0 && prio < static_cast<int>(sizeof(kLetters) - 1)) ? kLetters[prio] : '?';
}

}  // namespace

extern "C" {

int __android_log_write(int prio, const char* tag, const char* text) {
    if (text == nullptr) text = "";
    std::lock_guard<std::mutex> lock(gLock);
    if (gToStderr) {
        const size_t length = strlen(text);
        // One line each, whether or not the caller ended the message with a newline.
        fprintf(stderr, "%c/%s(%5d): %s%s", priorityLetter(prio), tag != nullptr ? tag : "",
                static_cast<int>(getpid()), text,
                (length > 0 && text[length - 1] == '\n') ? "" : "\n");
    }
    if (gHook != nullptr) gHook(prio, tag, text, gHookContext);
    return 1;
}

int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    char buf[1024];
    vsnprintf(buf, sizeof(buf), fmt, ap);
    return __android_log_write(prio, tag, buf);
}

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int result = __android_log_vprint(prio, tag, fmt, ap);
    va_end(ap);
    return result;
}

void standin_log_set_hook(standin_log_hook hook, void* context) {
    std::lock_guard<std::mutex> lock(gLock);
    gHook = hook;
    gHookContext = context;
}

void standin_log_set_stderr(int enabled) {
    std::lock_guard<std::mutex> lock(gLock);
    gToStderr = enabled != 0;
}

}  // extern "C"
