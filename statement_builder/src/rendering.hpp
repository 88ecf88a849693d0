#pragma once
// Rendering steps both builders share; each builder's own wrap_clause and
// tagged-text step forward here with its tag type.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statement_builder/clause_list.hpp"

namespace statement_builder::detail {

// The texts with `separator` between neighbours and nowhere else.
std::string join(const std::vector<std::string>& texts, std::string_view separator);

// `keyword`, space, the texts joined by `separator`, space, line break; the
// empty text when `texts` is empty.
std::string list_clause(std::string_view keyword, const std::vector<std::string>& texts, std::string_view separator,
                        const StatementFormat& format);

// `keyword`, space, `value`, space, line break; the empty text when `value`
// is empty.
std::string value_clause(std::string_view keyword, std::string_view value, const StatementFormat& format);

// What goes before a statement's first clause: the texts with spaces between,
// followed by the format's space and line break, or nothing at all.
std::string leading(const TextList& texts, const StatementFormat& format);

// A trimmed copy of `text`, the form in which every added fragment is kept.
std::string trimmed_copy(std::string_view text);

// The statement without white space at its end.
std::string trim_end(const std::string& statement);

template <class Tag>
std::optional<std::string> next_tagged_text(const TaggedList<Tag>& list, std::size_t& position, Tag tag) {
  while (position < list.size()) {
    const TaggedText<Tag>& pair = list[position++];
    if (pair.tag == tag) return pair.text;
  }
  return std::nullopt;
}

// The space after a wrapping text is added only when the joined result is
// non-empty: an empty fragment must not leave a stray space in the statement.
inline std::string wrap(std::string statement, const TextList& before, const TextList& after, std::string_view space,
                        std::string clause) {
  const std::string joined_before = join(before, space);
  const std::string joined_after = join(after, space);
  statement += joined_before;
  if (!joined_before.empty()) statement += space;
  statement += clause;
  statement += joined_after;
  if (!joined_after.empty()) statement += space;
  return statement;
}

}  // namespace statement_builder::detail
