/*
 * Checks is_valid on well-formed text and on one example of each malformed kind. It then encodes
 * code points at the edges of each sequence length and requires decode_first to return the same
 * code point and consume the whole encoding.
 */
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, ValidityAndRoundTrip) {
  EXPECT_TRUE(platform::utf8::is_valid(""));
  EXPECT_TRUE(
      platform::utf8::is_valid("Schlie\xC3\x9F"
                               "en \xF0\x9F\x98\x80"));
  EXPECT_FALSE(platform::utf8::is_valid("\xC0\x80"));          // overlong
  EXPECT_FALSE(platform::utf8::is_valid("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(platform::utf8::is_valid("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(platform::utf8::is_valid("\xE2\x82"));          // truncated
  EXPECT_FALSE(platform::utf8::is_valid("\x80"));

  for (char32_t cp : {U'\u0000', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFD', U'\U00010000', U'\U0010FFFF'}) {
    std::string s;
    platform::utf8::append(s, cp);
    const auto d = platform::utf8::decode_first(s);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->code_point, cp);
    EXPECT_EQ(d->length, s.size());
  }
}

}  // namespace
