/*
 * Table-driven checks of DeleteBuilder's one-line rendering. Each case first fills the tagged and
 * leading texts through the friend struct, since no public call reaches them. It then replays its
 * set_table and add_where calls in order and compares the text. Two further tests chain the calls
 * on a temporary, as the program does for its session rows, and check that the table is a view
 * into the caller's string.
 */
#include "statement_builder/delete_builder.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace statement_builder {

// Reaches the fields that no public operation fills or shows.
struct DeleteBuilderTestAccess {
  // Assigns the three lists whole and leaves the table and conditions alone, so it can run before
  // the adders without being overwritten.
  static void fill(DeleteBuilder& b, TaggedList<DeleteClauseTag> before, TaggedList<DeleteClauseTag> after,
                   TextList leading) {
    b.texts_before = std::move(before);
    b.texts_after = std::move(after);
    b.leading_texts = std::move(leading);
  }
  static std::string_view table(const DeleteBuilder& b) { return b.table; }
};

namespace {

using Tag = DeleteClauseTag;

// Designated initializers must follow declaration order, so each case names its fields in this
// order, with expected ahead of the tagged lists.
struct DeleteCase {
  const char* name;
  std::vector<std::string_view> tables = {};  // one set_table call each
  std::vector<std::string_view> where = {};
  std::string expected;
  TaggedList<Tag> before = {};
  TaggedList<Tag> after = {};
  TextList leading = {};
  // gtest prints a failing parameter through this, so a failure names the case instead of dumping
  // the struct's bytes.
  friend void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }
};

class DeleteRendering : public testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteRendering, RendersOnOneLine) {
  const DeleteCase& c = GetParam();
  DeleteBuilder b;
  DeleteBuilderTestAccess::fill(b, c.before, c.after, c.leading);
  // Each element is a separate set_table call, and the last one wins, as SecondTableReplacesFirst
  // shows.
  for (auto t : c.tables) b = std::move(b).set_table(t);
  for (auto t : c.where) b = std::move(b).add_where(t);
  EXPECT_EQ(b.to_sql(), c.expected);
  // Rendering a second time checks that to_sql only reads the builder. Each call builds a fresh
  // string from the same lists.
  EXPECT_EQ(b.to_sql(), c.expected) << "rendering must not change the builder";
}

// TaggedByClause traces as follows. "DELETE FROM t " comes first, then the DeleteFrom-tagged
// after-text "D ". Next the Where-tagged before-texts "W1", "" and "W2" are joined by spaces into
// "W1  W2 ", followed by "WHERE c " and "X ". The final trim removes only the last space.
INSTANTIATE_TEST_SUITE_P(
    , DeleteRendering,
    testing::Values(
        DeleteCase{.name = "Empty", .expected = ""},
        DeleteCase{.name = "TableOnly", .tables = {"t"}, .expected = "DELETE FROM t"},
        DeleteCase{.name = "TableTrimmed", .tables = {" \u00A0t\u3000\n"}, .expected = "DELETE FROM t"},
        DeleteCase{.name = "ZeroWidthSpaceKept", .tables = {"\u200Bt"}, .expected = "DELETE FROM \u200Bt"},
        DeleteCase{.name = "AllWhiteSpaceTableIsEmpty", .tables = {"\t\u2003"}, .where = {"c"}, .expected = "WHERE c"},
        DeleteCase{.name = "SecondTableReplacesFirst", .tables = {"t", "u"}, .expected = "DELETE FROM u"},
        DeleteCase{.name = "ConditionsUnique",
                   .tables = {"t"},
                   .where = {"c1", "c2", " c1\u00A0", "c1"},
                   .expected = "DELETE FROM t WHERE c1 AND c2"},
        DeleteCase{.name = "CaseSensitive", .where = {"c", "C"}, .expected = "WHERE c AND C"},
        DeleteCase{.name = "EmptyConditionKept",
                   .tables = {"t"},
                   .where = {" ", "c"},
                   .expected = "DELETE FROM t WHERE  AND c"},
        DeleteCase{.name = "TaggedAroundEmptyTable",
                   .where = {"c"},
                   .expected = "B A WHERE c",
                   .before = {{Tag::DeleteFrom, "B"}},
                   .after = {{Tag::DeleteFrom, "A"}}},
        DeleteCase{.name = "TaggedByClause",
                   .tables = {"t"},
                   .where = {"c"},
                   .expected = "DELETE FROM t D W1  W2 WHERE c X",
                   .before = {{Tag::Where, "W1"}, {Tag::Where, ""}, {Tag::Where, "W2"}},
                   .after = {{Tag::DeleteFrom, "D"}, {Tag::Where, "X"}}},
        DeleteCase{.name = "LoneEmptyTaggedTextAddsNothing",
                   .tables = {"t"},
                   .expected = "DELETE FROM t",
                   .before = {{Tag::Where, ""}}},
        DeleteCase{.name = "LeadingTexts", .tables = {"t"}, .expected = "/*x*/ DELETE FROM t", .leading = {"/*x*/"}},
        DeleteCase{.name = "SessionRows",
                   .tables = {"Session"},
                   .where = {"SessionID = ?"},
                   .expected = "DELETE FROM Session WHERE SessionID = ?"},
        DeleteCase{.name = "SessionDatenRows",
                   .tables = {"SessionDaten"},
                   .where = {"SessionID = ?"},
                   .expected = "DELETE FROM SessionDaten WHERE SessionID = ?"}),
    [](const auto& i) { return std::string(i.param.name); });

// The two shut-down statements, built as the program chains the calls.
TEST(DeleteBuilder, ChainsAsTheProgramCallsIt) {
  // Calling on a prvalue is what the && qualifiers allow without std::move, so the whole statement
  // fits in one expression.
  EXPECT_EQ(DeleteBuilder{}.set_table("Session").add_where("SessionID = ?").to_sql(),
            "DELETE FROM Session WHERE SessionID = ?");
  EXPECT_EQ(DeleteBuilder{}.set_table("SessionDaten").add_where("SessionID = ?").to_sql(),
            "DELETE FROM SessionDaten WHERE SessionID = ?");
}

// The table is a view into the caller's text, the trimmed part of it.
TEST(DeleteBuilder, KeepsTheTableAsAView) {
  const std::string name = "  Session\u00A0";
  const DeleteBuilder b = DeleteBuilder{}.set_table(name);
  const std::string_view table = DeleteBuilderTestAccess::table(b);
  EXPECT_EQ(table, "Session");
  // Two ASCII spaces lead the text, so the trimmed view starts two bytes in. The trailing no-break
  // space is two UTF-8 bytes and only shortens the view.
  EXPECT_EQ(table.data(), name.data() + 2);
}

}  // namespace
}  // namespace statement_builder
