#pragma once
// What the event loop needs from the X window behind an SDL window where SDL
// 2.26 has no call of its own. For other video drivers each function does
// nothing, or answers false.

#include <SDL.h>

namespace platform::window {

// SDL marks the position it computes for a window (centred, when none is
// asked for) as user-specified in WM_NORMAL_HINTS, and a window manager must
// keep such a position. Removing the mark before the window is mapped lets
// the window manager place it. Call before SDL_ShowWindow.
void leave_position_to_window_manager(SDL_Window* window);

// From now on SDL hands the X server's DestroyNotify for `window` to the
// queue as an SDL_SYSWMEVENT; SDL has no event of its own for a window that
// another client destroyed. Every other X event stays SDL's alone.
void report_destruction(SDL_Window* window);
// True for the SDL_SYSWMEVENT that reports the destruction of `window`.
bool is_destruction_of(const SDL_Event& event, SDL_Window* window);

// SDL hides a window (SDL_HideWindow, and SDL_DestroyWindow first) by
// waiting for its UnmapNotify, which a window that another client destroyed
// never sends, even when SDL still takes it for mapped. One put at the head
// of SDL's X queue ends such a wait at once; where the server's own comes as
// well, SDL takes it for a window that is hidden already. Call before SDL
// may hide the window.
void never_wait_for_unmap(SDL_Window* window);

}  // namespace platform::window
