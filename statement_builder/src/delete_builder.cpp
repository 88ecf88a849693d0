/*
 * Renders a DELETE from a table view and a list of conditions with no repeats. Tagged texts are
 * placed around each of the two clauses, and leading texts go before the whole statement. The
 * adders are rvalue-qualified and return the moved builder, so calls chain on a temporary or go
 * through std::move(b). to_sql appends each clause with its trailing space and trims only the end.
 */
#include "statement_builder/delete_builder.hpp"

#include <utility>

#include "platform/white_space.hpp"
#include "rendering.hpp"

namespace statement_builder {

DeleteBuilder DeleteBuilder::set_table(std::string_view text) && {
  // Stores a view, not a copy, so changing or destroying the caller's text afterwards alters or
  // dangles the table. An all-white-space text leaves an empty view, and then no DELETE FROM is
  // rendered.
  table = platform::trim_white_space(text);
  return std::move(*this);
}

DeleteBuilder DeleteBuilder::add_where(std::string_view text) && {
  append_unique(where, detail::trimmed_copy(text));
  return std::move(*this);
}

std::string DeleteBuilder::to_sql() const {
  const StatementFormat format;
  std::string statement = detail::leading(leading_texts, format);
  // The DELETE FROM step runs even without a table, so texts tagged DeleteFrom still appear. With
  // before {B}, after {A} and condition c, the result is "B A WHERE c".
  statement = wrap_clause(std::move(statement), texts_before, texts_after, format.space, DeleteClauseTag::DeleteFrom,
                          detail::value_clause("DELETE FROM", table, format));
  statement = wrap_clause(std::move(statement), texts_before, texts_after, format.space, DeleteClauseTag::Where,
                          detail::list_clause("WHERE", where, and_separator(format), format));
  // Only the end is trimmed, so inner double spaces left by empty fragments stay, as in "WHERE
  // AND c".
  return detail::trim_end(statement);
}

std::string DeleteBuilder::wrap_clause(std::string statement, const TaggedList<DeleteClauseTag>& texts_before,
                                       const TaggedList<DeleteClauseTag>& texts_after, std::string_view space,
                                       DeleteClauseTag tag, std::string clause) {
  return detail::wrap(std::move(statement), collect_texts_for_clause(texts_before, tag),
                      collect_texts_for_clause(texts_after, tag), space, std::move(clause));
}

TextList DeleteBuilder::collect_texts_for_clause(const TaggedList<DeleteClauseTag>& list, DeleteClauseTag tag) {
  TextList texts;
  std::size_t position = 0;
  while (auto text = next_text_for_clause(list, position, tag)) texts.push_back(std::move(*text));
  return texts;
}

std::optional<std::string> DeleteBuilder::next_text_for_clause(const TaggedList<DeleteClauseTag>& list,
                                                               std::size_t& position, DeleteClauseTag tag) {
  return detail::next_tagged_text(list, position, tag);
}

}  // namespace statement_builder
