#pragma once
// What the SELECT and DELETE builders share: clause lists, tagged texts and
// the one-line rendering format.

#include <string>
#include <string_view>
#include <vector>

namespace statement_builder {

// Texts in the order they were added; a clause list holds no two equal texts.
using ClauseList = std::vector<std::string>;

// Free texts (the leading texts), kept as given.
using TextList = std::vector<std::string>;

// One text placed before or after the clause its tag names.
template <class Tag>
struct TaggedText {
  Tag tag;
  std::string text;
};

template <class Tag>
using TaggedList = std::vector<TaggedText<Tag>>;

// The texts a rendering puts between fragments; the defaults are the one-line
// format, the only one the builders render.
struct StatementFormat {
  std::string_view comma = ", ";
  std::string_view indent = "";
  std::string_view line_break = "";
  std::string_view space = " ";
};

// The separator between conditions: " AND " in the one-line format.
std::string and_separator(const StatementFormat& format);

// Appends `text` unless an equal text is already in `list`. Equal means byte
// for byte: "a" and "A" are two fragments, as they may be two columns.
void append_unique(ClauseList& list, std::string text);

}  // namespace statement_builder
