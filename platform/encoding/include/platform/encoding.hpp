#pragma once
// Text encodings as the WHATWG Encoding Standard defines them, for the few
// encodings this program meets: UTF-8, windows-1252 and UTF-16. Text on the
// C++ side is always UTF-8; bytes on the other side are in the named encoding.

#include <optional>
#include <string>
#include <string_view>

namespace platform::encoding {

enum class Encoding { Utf8, Windows1252, Utf16Le, Utf16Be };

// The encoding a label names in the Standard's label table (ASCII white space
// around it ignored, ASCII case ignored), or nothing for a label of another
// encoding or no encoding. "iso-8859-1" names windows-1252, as in browsers.
std::optional<Encoding> for_label(std::string_view label);

// The windows-1252 bytes of a UTF-8 text; a character that windows-1252 cannot
// hold is written as "&#" decimal code point ";" (the HTML error mode). Bytes
// that are not well-formed UTF-8 count as U+FFFD, which is such a character.
std::string encode_windows_1252(std::string_view text);

// Decodes bytes in `encoding` to UTF-8, each malformed sequence becoming
// U+FFFD. A byte-order mark in the bytes is decoded like any other character.
std::string decode(std::string_view bytes, Encoding encoding);

// The Standard's "decode": a leading EF BB BF selects UTF-8, FF FE UTF-16LE
// and FE FF UTF-16BE, the mark itself dropped; without a mark the bytes are
// decoded whole in `fallback`.
std::string decode_with_bom_sniffing(std::string_view bytes, Encoding fallback);

}  // namespace platform::encoding
