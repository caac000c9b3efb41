// Test controls of the liblog stand-in: see what was logged, and keep stderr quiet.
#ifndef STANDIN_LOG_CAPTURE_H
#define STANDIN_LOG_CAPTURE_H

#ifdef __cplusplus
extern "C" {
#endif

// Called once per line with the priority, the tag (null when none was given) and the
// formatted text. Runs under the stand-in's lock, so calls never interleave.
typedef void (*standin_log_hook)(int prio, const char* tag, const char* text, void* context);

// Installs the hook (null removes it).
void standin_log_set_hook(standin_log_hook hook, void* context);

// Whether lines are also written to stderr (the default is yes).
void standin_log_set_stderr(int enabled);

#ifdef __cplusplus
}
#endif

#endif
