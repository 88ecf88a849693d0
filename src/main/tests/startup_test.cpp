#include <gtest/gtest.h>

#include <string>

#include "main/startup.hpp"

namespace quorlith_barcode_extension {
namespace {

// The one statement the start-up sends, to the byte: the session id is its
// only parameter, and the three columns come back in the order the record is
// built from.
TEST(StartupSelect, IsTheSessionLookupOnOneLine) {
  EXPECT_EQ(startup_select(),
            "SELECT SessionDaten.SessionID, SessionDaten.Kennung, SessionDaten.IntNr FROM Session INNER JOIN "
            "SessionDaten ON Session.SessionID = SessionDaten.SessionID WHERE SessionDaten.SessionID = ?");
}

}  // namespace
}  // namespace quorlith_barcode_extension
