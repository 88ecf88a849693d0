#pragma once
// Start-up from the command line to the running window.

#include <stdexcept>
#include <string>

namespace quorlith_barcode_extension {

// A start-up that cannot go on: the message names the case and the value.
// Caught at main's edge, turned into one line on stderr and exit status 1.
class StartupFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of the start-up SELECT, with one parameter marker for the session id.
std::string startup_select();

// The whole run: reads the session, then either writes error_query.txt and
// returns 0, or hands the record to the app, whose loop ends the process.
// Throws StartupFailure where no window can honestly be shown and nothing
// should be deleted: an argument that is not text, no session id to look up,
// a settings file or error file that cannot be used, no row for the id, a
// NULL value, an IntNr no barcode can hold. Lets the framework's StartupError
// through (the record, still owned here, is released on the way out and so
// deletes the session's rows).
int run_program();

}  // namespace quorlith_barcode_extension
