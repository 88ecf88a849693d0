/*
 * Table-driven checks of SelectBuilder's one-line rendering. The friend struct sets every clause
 * that no adder fills, and each case then replays its add_column, add_from and add_where calls.
 * Cases cover trimming and de-duplication, clause order, tagged texts around present and absent
 * clauses, leading texts, and the final end-only trim. A last test shows that added fragments are
 * copies, independent of the caller's buffer.
 */
#include "statement_builder/select_builder.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace statement_builder {

// Reaches the fields that no adder fills, so that their rendering can be
// checked without a public setter the program would never call.
struct SelectBuilderTestAccess {
  // Sets every field no adder reaches. limit and offset come from views of string literals in the
  // case table, so they outlive the builder.
  static void fill(SelectBuilder& b, std::string_view limit, std::string_view offset, std::vector<std::string> group_by,
                   std::vector<std::string> having, std::vector<std::string> join, std::vector<std::string> order_by,
                   TaggedList<SelectClauseTag> before, TaggedList<SelectClauseTag> after, TextList leading) {
    b.limit = limit;
    b.offset = offset;
    b.group_by = std::move(group_by);
    b.having = std::move(having);
    b.join = std::move(join);
    b.order_by = std::move(order_by);
    b.texts_before = std::move(before);
    b.texts_after = std::move(after);
    b.leading_texts = std::move(leading);
  }
  static const ClauseList& select(const SelectBuilder& b) { return b.select; }
};

namespace {

using Tag = SelectClauseTag;

// Designated initializers must follow declaration order, which is why expected comes before the
// fields only the test access fills.
struct SelectCase {
  const char* name;
  std::vector<std::string_view> columns = {};
  std::vector<std::string_view> from = {};
  std::vector<std::string_view> where = {};
  std::string expected;
  // Fields only tests fill.
  std::vector<std::string> group_by = {};
  std::vector<std::string> having = {};
  std::vector<std::string> join = {};
  std::vector<std::string> order_by = {};
  std::string_view limit = {};
  std::string_view offset = {};
  TaggedList<Tag> before = {};
  TaggedList<Tag> after = {};
  TextList leading = {};
  friend void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }
};

class SelectRendering : public testing::TestWithParam<SelectCase> {};

TEST_P(SelectRendering, RendersOnOneLine) {
  const SelectCase& c = GetParam();
  SelectBuilder b;
  // The fill runs first. The adders then append to select, from and where, which the fill leaves
  // empty.
  SelectBuilderTestAccess::fill(b, c.limit, c.offset, c.group_by, c.having, c.join, c.order_by, c.before, c.after,
                                c.leading);
  for (auto t : c.columns) b = std::move(b).add_column(t);
  for (auto t : c.from) b = std::move(b).add_from(t);
  for (auto t : c.where) b = std::move(b).add_where(t);
  EXPECT_EQ(b.to_sql(), c.expected);
  // A second call must give the same text, since to_sql only reads the lists and builds a new
  // string.
  EXPECT_EQ(b.to_sql(), c.expected) << "rendering must not change the builder";
}

INSTANTIATE_TEST_SUITE_P(
    , SelectRendering,
    testing::Values(
        SelectCase{.name = "Empty", .expected = ""},
        SelectCase{.name = "TwoColumns", .columns = {"a", "b"}, .expected = "SELECT a, b"},
        SelectCase{.name = "RepeatAfterTrim", .columns = {" a ", "a"}, .expected = "SELECT a"},
        SelectCase{.name = "CaseSensitive", .columns = {"a", "A"}, .expected = "SELECT a, A"},
        SelectCase{.name = "InnerWhiteSpaceKept", .columns = {" a \t b\n"}, .expected = "SELECT a \t b"},
        SelectCase{.name = "NoBreakSpaceTrimmed", .columns = {"\u00A0a\u3000", "a"}, .expected = "SELECT a"},
        SelectCase{.name = "ZeroWidthSpaceKept", .columns = {"\u200Ba\u200B "}, .expected = "SELECT \u200Ba\u200B"},
        SelectCase{.name = "AllWhiteSpaceIsOneEmptyColumn", .columns = {"\t\u00A0", " "}, .expected = "SELECT"},
        SelectCase{.name = "EmptyColumnBeforeAnother", .columns = {"", "a", "\u2028"}, .expected = "SELECT , a"},
        SelectCase{.name = "TwoConditions", .where = {"c1", " c2", "c1 "}, .expected = "WHERE c1 AND c2"},
        SelectCase{.name = "ClauseOrder",
                   .columns = {"a"},
                   .from = {"t", "u"},
                   .where = {"c"},
                   .expected = "SELECT a FROM t, u JOIN v ON 1 = 1 LEFT JOIN w ON 2 = 2 WHERE c "
                               "GROUP BY g1, g2 HAVING h1 AND h2 ORDER BY o1, o2 LIMIT 10 OFFSET 5",
                   .group_by = {"g1", "g2"},
                   .having = {"h1", "h2"},
                   .join = {"JOIN v ON 1 = 1", "LEFT JOIN w ON 2 = 2"},
                   .order_by = {"o1", "o2"},
                   .limit = "10",
                   .offset = "5"},
        SelectCase{.name = "LimitOnly", .columns = {"a"}, .expected = "SELECT a LIMIT 10", .limit = "10"},
        SelectCase{.name = "OffsetOnly", .columns = {"a"}, .expected = "SELECT a OFFSET 5", .offset = "5"},
        SelectCase{.name = "TaggedBefore",
                   .columns = {"x"},
                   .from = {"t"},
                   .where = {"c"},
                   .expected = "SELECT x B FROM t A C WHERE c",
                   .before = {{Tag::Where, "A"}, {Tag::From, "B"}, {Tag::Where, "C"}}},
        SelectCase{.name = "TaggedAfter",
                   .columns = {"x"},
                   .from = {"t"},
                   .expected = "SELECT x FROM t F1 F2",
                   .after = {{Tag::From, "F1"}, {Tag::Select, ""}, {Tag::From, "F2"}}},
        SelectCase{.name = "TaggedAtEmptyClauses",
                   .columns = {"x"},
                   .expected = "SELECT x G O",
                   .before = {{Tag::GroupBy, "G"}},
                   .after = {{Tag::Offset, "O"}}},
        SelectCase{.name = "LoneEmptyTaggedTextAddsNothing",
                   .columns = {"x"},
                   .expected = "SELECT x",
                   .before = {{Tag::Where, ""}}},
        SelectCase{.name = "TaggedTextAlone", .expected = "W", .before = {{Tag::Where, "W"}}},
        SelectCase{.name = "LeadingTexts",
                   .columns = {"x"},
                   .expected = "/*1*/ /*2*/ SELECT x",
                   .leading = {"/*1*/", "/*2*/"}},
        SelectCase{.name = "FinalTrimOnlyAtEnd",
                   .columns = {"x"},
                   .from = {" "},
                   .where = {"c"},
                   .expected = "SELECT x FROM  WHERE c"}),
    [](const auto& i) { return std::string(i.param.name); });

// An added text is a copy: the caller's buffer may go away at once.
TEST(SelectBuilder, KeepsItsOwnCopies) {
  // The spaces make the stored copy differ from the buffer, and assign overwrites the buffer. A
  // kept view would therefore show different bytes, while a copy still reads "a".
  std::string column = " a ";
  SelectBuilder b = SelectBuilder{}.add_column(column);
  column.assign("zzz");
  // The list is read directly because to_sql alone could not show that the one stored entry is
  // exactly "a".
  EXPECT_EQ(SelectBuilderTestAccess::select(b), (ClauseList{"a"}));
  EXPECT_EQ(b.to_sql(), "SELECT a");
}

}  // namespace
}  // namespace statement_builder
