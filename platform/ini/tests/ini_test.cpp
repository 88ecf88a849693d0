#include "platform/ini.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using platform::ini::Document;

struct ParseCase {
  const char* name;
  std::string text;
  Document expected;  // ignored when error is set
  std::string error;
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class Parsing : public testing::TestWithParam<ParseCase> {};

TEST_P(Parsing, ReadsSectionsAndKeys) {
  const auto result = platform::ini::parse(GetParam().text);
  if (!GetParam().error.empty()) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GetParam().error);
  } else {
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result.value(), GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , Parsing,
    testing::Values(
        ParseCase{"Empty", "", {}, ""},
        ParseCase{"KeysAboveHeaderGoToDefault", "a=1\n[s]\nb=2", {{"default", {{"a", "1"}}}, {"s", {{"b", "2"}}}}, ""},
        ParseCase{"NamesLowerCasedValuesKept", "[DataBase]\nDRIVER = {My Driver}\n",
                  {{"database", {{"driver", "{My Driver}"}}}}, ""},
        ParseCase{"FinalSigma", "[ΟΔΟΣ]\nΣΑΣ=ΣΑΣ", {{"οδος", {{"σας", "ΣΑΣ"}}}}, ""},
        ParseCase{"FullLowerCaseMapping", "[İ]\nK=v", {{"i\u0307", {{"k", "v"}}}}, ""},
        ParseCase{"CommentCutsHeader", "[s] ; note\nk=v", {{"s", {{"k", "v"}}}}, ""},
        ParseCase{"CommentCutsValue", "[s]\npwd=ab;cd\nuid=x#y", {{"s", {{"pwd", "ab"}, {"uid", "x"}}}}, ""},
        ParseCase{"ValueKeepsFurtherEqualsQuotesAndBlanks", "[s]\nk = \"a = b\"  c ",
                  {{"s", {{"k", "\"a = b\"  c"}}}}, ""},
        ParseCase{"EmptyValue", "[s]\npwd=", {{"s", {{"pwd", ""}}}}, ""},
        ParseCase{"KeyWithoutValue", "[s]\nFlag On\nk=v", {{"s", {{"flag on", std::nullopt}, {"k", "v"}}}}, ""},
        ParseCase{"KeyWithoutValueReplacesEarlier", "[s]\nk=v\nK", {{"s", {{"k", std::nullopt}}}}, ""},
        ParseCase{"LaterKeyWins", "[s]\nk=1\nK=2", {{"s", {{"k", "2"}}}}, ""},
        ParseCase{"RepeatedSectionContinues", "[s]\na=1\n[t]\nx=0\n[S]\nb=2",
                  {{"s", {{"a", "1"}, {"b", "2"}}}, {"t", {{"x", "0"}}}}, ""},
        ParseCase{"HeaderWithoutKeysMakesNoSection", "[s]\n[t]\nk=v", {{"t", {{"k", "v"}}}}, ""},
        ParseCase{"BracketAnywhereIsHeader", "[s]\nk=a[b]c\nz=1", {{"b", {{"z", "1"}}}}, ""},
        ParseCase{"HeaderFirstOpenLastClose", "x[ a]b [c] y\nk=v", {{"a]b [c", {{"k", "v"}}}}, ""},
        ParseCase{"UnicodeWhiteSpaceTrimmed", "\u3000[s]\u00A0\n\u2003k\u2003=\u2003v\u2003",
                  {{"s", {{"k", "v"}}}}, ""},
        ParseCase{"ZeroWidthSpaceIsNotTrimmed", "[s]\n\u200Bk=v", {{"s", {{"\u200Bk", "v"}}}}, ""},
        ParseCase{"ByteOrderMarkStaysInFirstKey", "\uFEFFk=v", {{"default", {{"\uFEFFk", "v"}}}}, ""},
        ParseCase{"ByteOrderMarkBeforeHeaderIgnored", "\uFEFF[s]\nk=v", {{"s", {{"k", "v"}}}}, ""},
        ParseCase{"CrLfLines", "[s]\r\nk=v\r\nl=w\r", {{"s", {{"k", "v"}, {"l", "w"}}}}, ""},
        ParseCase{"OnlyOneCrRemoved", "[s]\nk=v\r\r\n", {{"s", {{"k", "v"}}}}, ""},
        ParseCase{"NoColonDelimiter", "[s]\nk: v", {{"s", {{"k: v", std::nullopt}}}}, ""},
        ParseCase{"UnclosedHeader", "[s]\nk=v\n  [abc ; ]", {}, "line 2:0: Found opening bracket but no closing bracket"},
        ParseCase{"CloseBeforeOpen", "a=1\nx]y[z", {}, "line 1:3: Found opening bracket but no closing bracket"},
        ParseCase{"ValueWithOpenBracketOnly", "[s]\n k=[v", {}, "line 1:2: Found opening bracket but no closing bracket"},
        ParseCase{"EmptyKey", "[s]\n\n  = v", {}, "line 2:0: Key cannot be empty"},
        ParseCase{"BlankKey", "[s]\n \u00A0 = v", {}, "line 1:0: Key cannot be empty"}),
    [](const auto& i) { return std::string(i.param.name); });

class ReadingFiles : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qbe_ini_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string dir_;
};

TEST_F(ReadingFiles, ReadsUtf8File) {
  const auto doc = platform::ini::read_file(write("a.ini", "[database]\r\nDriver=é\r\n"));
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc.value().at("database").at("driver"), "é");
}

TEST_F(ReadingFiles, MissingFile) {
  const auto doc = platform::ini::read_file(dir_ + "/none.ini");
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error(), "couldn't open " + dir_ + "/none.ini: No such file or directory");
}

TEST_F(ReadingFiles, Folder) {
  const auto doc = platform::ini::read_file(dir_);
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error(), "couldn't read " + dir_ + ": Is a directory");
}

TEST_F(ReadingFiles, NotUtf8) {
  const std::string path = write("b.ini", "[database]\npwd=M\xE4h\n");
  const auto doc = platform::ini::read_file(path);
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error(), "couldn't read " + path + ": stream did not contain valid UTF-8");
}

}  // namespace
