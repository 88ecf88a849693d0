/*
 * Renders a SELECT by appending the clauses in a fixed order, whatever the tag numbering: SELECT,
 * FROM, JOIN, WHERE, GROUP BY, HAVING, ORDER BY, LIMIT, OFFSET. Every step goes through
 * wrap_clause, which places the texts tagged for that clause before and after it. Because of this,
 * tagged texts appear even when their clause is empty. The adders trim and copy a fragment, then
 * skip it if an equal copy is already in the clause.
 */
#include "statement_builder/select_builder.hpp"

#include <utility>

#include "rendering.hpp"

namespace statement_builder {

SelectBuilder SelectBuilder::add_column(std::string_view text) && {
  // Rvalue-qualified: the builder is moved into the result, so the caller must reassign it or
  // chain on it.
  append_unique(select, detail::trimmed_copy(text));
  return std::move(*this);
}

SelectBuilder SelectBuilder::add_from(std::string_view text) && {
  append_unique(from, detail::trimmed_copy(text));
  return std::move(*this);
}

SelectBuilder SelectBuilder::add_where(std::string_view text) && {
  append_unique(where, detail::trimmed_copy(text));
  return std::move(*this);
}

std::string SelectBuilder::to_sql() const {
  const StatementFormat format;
  // Built once and shared by WHERE and HAVING.
  const std::string and_sep = and_separator(format);
  std::string statement = detail::leading(leading_texts, format);

  // The lambda captures statement by reference and replaces it at each step, so the order of the
  // calls below is the clause order of the output.
  const auto wrapped = [&](SelectClauseTag tag, std::string clause) {
    statement = wrap_clause(std::move(statement), texts_before, texts_after, format.space, tag, std::move(clause));
  };

  wrapped(SelectClauseTag::Select, detail::list_clause("SELECT", select, format.comma, format));
  wrapped(SelectClauseTag::From, detail::list_clause("FROM", from, format.comma, format));
  std::string joins;
  if (!join.empty()) {
    // Join texts carry their own keyword, so they are separated like clauses.
    std::string separator(format.space);
    separator += format.line_break;
    joins = detail::join(join, separator);
    // Ends like a list clause, with a trailing space, so the next clause follows after exactly one
    // space.
    joins += format.space;
    joins += format.line_break;
  }
  // Called even when joins is empty, so texts tagged Join still land between FROM and WHERE.
  wrapped(SelectClauseTag::Join, std::move(joins));
  wrapped(SelectClauseTag::Where, detail::list_clause("WHERE", where, and_sep, format));
  wrapped(SelectClauseTag::GroupBy, detail::list_clause("GROUP BY", group_by, format.comma, format));
  wrapped(SelectClauseTag::Having, detail::list_clause("HAVING", having, and_sep, format));
  wrapped(SelectClauseTag::OrderBy, detail::list_clause("ORDER BY", order_by, format.comma, format));
  // These render only for non-empty views. No adder sets limit or offset, so in the program both
  // stay empty.
  wrapped(SelectClauseTag::Limit, detail::value_clause("LIMIT", limit, format));
  wrapped(SelectClauseTag::Offset, detail::value_clause("OFFSET", offset, format));

  return detail::trim_end(statement);
}

std::string SelectBuilder::wrap_clause(std::string statement, const TaggedList<SelectClauseTag>& texts_before,
                                       const TaggedList<SelectClauseTag>& texts_after, std::string_view space,
                                       SelectClauseTag tag, std::string clause) {
  return detail::wrap(std::move(statement), collect_texts_for_clause(texts_before, tag),
                      collect_texts_for_clause(texts_after, tag), space, std::move(clause));
}

TextList SelectBuilder::collect_texts_for_clause(const TaggedList<SelectClauseTag>& list, SelectClauseTag tag) {
  TextList texts;
  std::size_t position = 0;
  while (auto text = next_text_for_clause(list, position, tag)) texts.push_back(std::move(*text));
  return texts;
}

std::optional<std::string> SelectBuilder::next_text_for_clause(const TaggedList<SelectClauseTag>& list,
                                                               std::size_t& position, SelectClauseTag tag) {
  return detail::next_tagged_text(list, position, tag);
}

}  // namespace statement_builder
