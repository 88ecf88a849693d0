#pragma once
// Builds the text of a SELECT: one list of fragments per clause, rendered in
// clause order on a single line.
// Fragments are joined, never parsed, quoted or checked: values belong in
// bound parameters, the text carries only their markers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "statement_builder/clause_list.hpp"

namespace statement_builder {

// Names a SELECT clause for a tagged text. The numbering is not the order in
// which the clauses are rendered.
enum class SelectClauseTag : std::uint8_t {
  From = 0,
  GroupBy = 1,
  Having = 2,
  Join = 3,
  Limit = 4,
  Offset = 5,
  OrderBy = 6,
  Select = 7,
  Where = 8,
};

class SelectBuilder {
 public:
  // An empty builder; it renders the empty text.
  SelectBuilder() = default;

  // Each adder trims white space from both ends of `text`, copies it and adds
  // the copy to its clause unless the clause already holds it.
  [[nodiscard]] SelectBuilder add_column(std::string_view text) &&;
  [[nodiscard]] SelectBuilder add_from(std::string_view text) &&;
  [[nodiscard]] SelectBuilder add_where(std::string_view text) &&;

  // The statement on one line, without white space at its end.
  std::string to_sql() const;

 private:
  friend struct SelectBuilderTestAccess;

  // Places the texts tagged for `tag` around `clause` and appends the result
  // to `statement`.
  static std::string wrap_clause(std::string statement, const TaggedList<SelectClauseTag>& texts_before,
                                 const TaggedList<SelectClauseTag>& texts_after, std::string_view space,
                                 SelectClauseTag tag, std::string clause);
  // Copies of the texts tagged `tag`, in list order.
  static TextList collect_texts_for_clause(const TaggedList<SelectClauseTag>& list, SelectClauseTag tag);
  // From `position` on, the next text tagged `tag` (leaving `position` just
  // past it), or nothing once the list is exhausted.
  static std::optional<std::string> next_text_for_clause(const TaggedList<SelectClauseTag>& list, std::size_t& position,
                                                         SelectClauseTag tag);

  // Views into text the caller keeps alive; no operation sets them.
  std::string_view limit;
  std::string_view offset;
  ClauseList from;
  ClauseList group_by;
  ClauseList having;
  ClauseList join;  // each text carries its own JOIN keyword
  ClauseList order_by;
  TaggedList<SelectClauseTag> texts_after;
  TaggedList<SelectClauseTag> texts_before;
  TextList leading_texts;
  ClauseList select;
  ClauseList where;
};

}  // namespace statement_builder
