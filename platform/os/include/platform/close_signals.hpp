#pragma once
// SIGTERM, SIGINT and SIGHUP, the signals that ask a process to end, taken in
// one thread of their own instead of by handlers: a handler may run on any
// thread that does not block them (libraries start threads of their own),
// and a flag set there is missed by a loop that has just decided to sleep.
//
// Each signal goes through two stages:
//   1. From take_close_signals on, a close signal ends the process by its
//      default action, at once, as if nothing had taken it.
//   2. From defer_close_signals on, it ends nothing by itself: it is noted
//      (close_signal_received) and the wake-up function is called, so that
//      the process can end in its own order.
// A signal inherited as ignored (SIG_IGN, as for a background job or under
// nohup) is left alone and stays ignored.

namespace platform::os {

// Blocks the close signals in the calling thread and starts the thread that
// takes them. Call it first in main, while it is the only thread: threads
// started later inherit the blocked set, so none of them can be ended by
// one. Calling it again does nothing.
void take_close_signals();

// Switches to stage 2. Once this returns, no close signal ends the process;
// one that was taken before ended it already. Safe to call again.
void defer_close_signals();

// Whether a close signal was taken in stage 2.
bool close_signal_received();

// The function the signal thread calls after each close signal of stage 2
// (nullptr: none). Setting it waits for a call in progress, so once it is
// replaced or cleared the old function is not running and will not run.
// It runs on the signal thread and must be safe to call from there.
void set_close_signal_wakeup(void (*wake_up)());

}  // namespace platform::os
