/*
 * Shared rendering helpers. Each clause is built as keyword, fragments and a trailing space, so
 * the builders can append clauses back to back and trim only the statement's end. append_unique
 * keeps a clause list free of repeats, and trimmed_copy gives the form every fragment takes before
 * that check.
 */
#include "statement_builder/clause_list.hpp"

#include <algorithm>
#include <utility>

#include "platform/white_space.hpp"
#include "rendering.hpp"

namespace statement_builder {

// With the default format this yields " AND ". The line break and indent come before the keyword
// and are empty in the one-line format.
std::string and_separator(const StatementFormat& format) {
  std::string separator;
  separator += format.space;
  separator += format.line_break;
  separator += format.indent;
  separator += "AND";
  separator += format.space;
  return separator;
}

void append_unique(ClauseList& list, std::string text) {
  // A linear search over the already trimmed copies, so " c1 " and "c1" meet here as equal and the
  // second is dropped.
  if (std::find(list.begin(), list.end(), text) != list.end()) return;
  list.push_back(std::move(text));
}

namespace detail {

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) joined += separator;
    joined += texts[i];
  }
  return joined;
}

std::string list_clause(std::string_view keyword, const std::vector<std::string>& texts, std::string_view separator,
                        const StatementFormat& format) {
  // Only an empty list renders nothing. A list holding one empty text still renders: {""} gives
  // "SELECT  ", which the final trim turns into "SELECT".
  if (texts.empty()) return {};
  std::string clause(keyword);
  clause += format.space;
  clause += join(texts, separator);
  clause += format.space;
  clause += format.line_break;
  return clause;
}

std::string value_clause(std::string_view keyword, std::string_view value, const StatementFormat& format) {
  // LIMIT and OFFSET rely on this: an empty view means the clause is absent, not empty.
  if (value.empty()) return {};
  std::string clause(keyword);
  clause += format.space;
  clause += value;
  clause += format.space;
  clause += format.line_break;
  return clause;
}

std::string leading(const TextList& texts, const StatementFormat& format) {
  if (texts.empty()) return {};
  std::string text = join(texts, format.space);
  text += format.space;
  text += format.line_break;
  return text;
}

std::string trimmed_copy(std::string_view text) { return std::string(platform::trim_white_space(text)); }

std::string trim_end(const std::string& statement) { return std::string(platform::trim_white_space_end(statement)); }

}  // namespace detail
}  // namespace statement_builder
