#include "platform/ini.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/utf8.hpp"
#include "platform/white_space.hpp"

namespace platform::ini {
namespace {

std::string position_error(std::size_t line, std::size_t position, std::string_view what) {
  return "line " + std::to_string(line) + ":" + std::to_string(position) + ": " + std::string(what);
}

void store(Document& document, const std::string& section, std::string key, std::optional<std::string> value) {
  document[section][std::move(key)] = std::move(value);
}

}  // namespace

std::string to_lower(std::string_view text) {
  // The root locale gives the language-neutral mapping; ICU applies the
  // final-sigma context rule in every locale.
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  s.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

Result<Document, std::string> parse(std::string_view text) {
  Document document;
  std::string section(default_section);
  std::size_t number = 0;
  while (true) {
    const std::size_t end = text.find('\n');
    const bool last = end == std::string_view::npos;
    std::string_view line = last ? text : text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    line = line.substr(0, line.find_first_of(";#"));
    line = platform::trim_white_space(line);
    if (!line.empty()) {
      if (const std::size_t open = line.find('['); open != std::string_view::npos) {
        const std::size_t close = line.rfind(']');
        // A "]" that stands only before the "[" closes nothing.
        if (close == std::string_view::npos || close < open) {
          return Err{position_error(number, open, "Found opening bracket but no closing bracket")};
        }
        section = to_lower(platform::trim_white_space(line.substr(open + 1, close - open - 1)));
      } else if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
        const std::string_view key = platform::trim_white_space(line.substr(0, eq));
        if (key.empty()) return Err{position_error(number, eq, "Key cannot be empty")};
        store(document, section, to_lower(key), std::string(platform::trim_white_space(line.substr(eq + 1))));
      } else {
        store(document, section, to_lower(line), std::nullopt);
      }
    }
    if (last) break;
    text.remove_prefix(end + 1);
    ++number;
  }
  return document;
}

Result<Document, std::string> read_file(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return Err{"couldn't open " + path + ": " + std::strerror(errno)};
  std::string content;
  char chunk[8192];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    content.append(chunk, n);
    if (n < sizeof chunk) break;
  }
  if (std::ferror(file.get())) return Err{"couldn't read " + path + ": " + std::strerror(errno)};
  if (!platform::utf8::is_valid(content)) return Err{"couldn't read " + path + ": stream did not contain valid UTF-8"};
  return parse(content);
}

}  // namespace platform::ini
