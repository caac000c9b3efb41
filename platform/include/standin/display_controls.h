// Test controls of the libgui stand-in. By default there is no built-in display, so an
// ordinary host process takes the framebuffer route.
#ifndef STANDIN_DISPLAY_CONTROLS_H
#define STANDIN_DISPLAY_CONTROLS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The built-in display exists and shows width × height pixels of 4 bytes (copied now).
void standin_display_present(uint32_t width, uint32_t height, const void* pixels);
// No built-in display again; also restores the default update behaviour.
void standin_display_remove(void);

enum standin_update_mode {
    STANDIN_UPDATE_CAPTURES = 0,   // update copies the screen and returns NO_ERROR
    STANDIN_UPDATE_FAILS = 1,      // update returns an error
    STANDIN_UPDATE_NO_PIXELS = 2,  // update returns NO_ERROR but getPixels() stays null
};
void standin_display_set_update_mode(int mode);

// Objects the library has not given back yet, and calls made so far.
int standin_display_live_handles(void);
int standin_display_live_clients(void);
int standin_display_update_calls(void);

#ifdef __cplusplus
}
#endif

#endif
