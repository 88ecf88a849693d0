#pragma once
// DELETE statement text from a table and a list of conditions, on one line,
// with the same clause-list mechanics as SelectBuilder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "statement_builder/clause_list.hpp"

namespace statement_builder {

// Names a DELETE clause for a tagged text.
enum class DeleteClauseTag : std::uint8_t {
  DeleteFrom = 0,
  Where = 1,
};

class DeleteBuilder {
 public:
  // An empty builder; it renders the empty text.
  DeleteBuilder() = default;

  // Keeps a view of `text` without the white space at its ends, replacing the
  // previous table. The caller keeps the text alive while the builder is used.
  [[nodiscard]] DeleteBuilder set_table(std::string_view text) &&;
  // Trims, copies and adds the condition unless `where` already holds it.
  [[nodiscard]] DeleteBuilder add_where(std::string_view text) &&;

  // The statement on one line, without white space at its end; without a table
  // there is no DELETE FROM clause at all.
  std::string to_sql() const;

 private:
  friend struct DeleteBuilderTestAccess;

  static std::string wrap_clause(std::string statement, const TaggedList<DeleteClauseTag>& texts_before,
                                 const TaggedList<DeleteClauseTag>& texts_after, std::string_view space,
                                 DeleteClauseTag tag, std::string clause);
  static TextList collect_texts_for_clause(const TaggedList<DeleteClauseTag>& list, DeleteClauseTag tag);
  static std::optional<std::string> next_text_for_clause(const TaggedList<DeleteClauseTag>& list, std::size_t& position,
                                                         DeleteClauseTag tag);

  std::string_view table;
  TaggedList<DeleteClauseTag> texts_after;
  TaggedList<DeleteClauseTag> texts_before;
  TextList leading_texts;
  ClauseList where;
};

}  // namespace statement_builder
