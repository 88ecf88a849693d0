// The command line as the program reads it: the splitting rules on written
// lines, the session id from argument 1, and the POSIX quoting that turns the
// process's arguments back into a line which splits into exactly them.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "main/command_line.hpp"
#include "platform/os.hpp"

namespace {

using quorlith_barcode_extension::session_id_from;
using quorlith_barcode_extension::split_command_line;

// A fixed program path makes the empty-line case predictable without asking the process for its
// own path.
std::vector<std::string> split(std::string_view line) {
  return split_command_line(line, [] { return std::string("/opt/qbe/quorlith_barcode_extension"); });
}

struct SplitCase {
  const char* name;
  std::string line;
  std::vector<std::string> expected;
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class Splitting : public testing::TestWithParam<SplitCase> {};

TEST_P(Splitting, GivesTheArguments) { EXPECT_EQ(split(GetParam().line), GetParam().expected); }

// Each case names one splitting rule; argument 0 and the later arguments differ, as
// ProgramBackslashQuoteIsNoEscape against OneBackslashAndQuote shows for the same backslash and
// quote.
INSTANTIATE_TEST_SUITE_P(
    , Splitting,
    testing::Values(SplitCase{"EmptyLineIsTheProgramPath", "", {"/opt/qbe/quorlith_barcode_extension"}},
                    SplitCase{"ProgramAlone", "prog", {"prog"}},
                    SplitCase{
                        "ProgramQuotesToggle", R"("C:\Program Files"\x.exe a)", {R"(C:\Program Files\x.exe)", "a"}},
                    SplitCase{"ProgramBackslashQuoteIsNoEscape", R"("C:\dir\" sid=1)", {R"(C:\dir\)", "sid=1"}},
                    SplitCase{"ProgramMayBeEmpty", R"("" sid=1)", {"", "sid=1"}},
                    SplitCase{"LeadingBlankMakesEmptyProgram", " sid=1", {"", "sid=1"}},
                    SplitCase{"BlanksAndTabsSeparate", "p \t a\t\tb  ", {"p", "a", "b"}},
                    SplitCase{"TrailingBlanksAddNothing", "p a   ", {"p", "a"}},
                    SplitCase{"QuotedBlanksAreKept", R"(p "sid= 17" x)", {"p", "sid= 17", "x"}},
                    SplitCase{"EmptyQuotedArgument", R"(p "" b)", {"p", "", "b"}},
                    SplitCase{"EmptyQuotedLastArgument", R"(p a "")", {"p", "a", ""}},
                    SplitCase{"QuoteStartsMidArgument", R"(p a"b c"d)", {"p", "ab cd"}},
                    SplitCase{"DoubledQuoteInsideQuotes", R"(p "a""b" c)", {"p", R"(a"b)", "c"}},
                    SplitCase{"DoubledQuoteKeepsQuoting", R"(p "a""b c")", {"p", R"(a"b c)"}},
                    SplitCase{"FinalQuoteLeavesQuotingOn", R"(p "abc")", {"p", "abc"}},
                    SplitCase{"UnclosedQuoteRunsToTheEnd", R"(p "a b)", {"p", "a b"}},
                    SplitCase{"LoneQuoteAtTheEnd", R"(p ")", {"p", ""}},
                    SplitCase{"TwoBackslashesAndQuote", R"(p a\\"b c")", {"p", R"(a\b c)"}},
                    SplitCase{"OneBackslashAndQuote", R"(p a\"b)", {"p", R"(a"b)"}},
                    SplitCase{"ThreeBackslashesAndQuote", R"(p a\\\"b)", {"p", R"(a\"b)"}},
                    SplitCase{"EscapedQuoteInsideQuotesKeepsQuoting", R"(p "a\" b")", {"p", R"(a" b)"}},
                    SplitCase{"BackslashesWithoutQuoteStay", R"(p a\\b\ c\\)", {"p", R"(a\\b\)", R"(c\\)"}},
                    SplitCase{"FourBackslashesThenQuotedBlank", R"(p \\\\" x")", {"p", R"(\\ x)"}},
                    SplitCase{"NonAsciiBytesAreOrdinary", "p sid=Gr\xc3\xbc\xc3\x9f", {"p", "sid=Gr\xc3\xbc\xc3\x9f"}}),
    [](const auto& i) { return std::string(i.param.name); });

struct SessionIdCase {
  const char* name;
  std::string argument;
  std::optional<std::string> expected;
  friend void PrintTo(const SessionIdCase& c, std::ostream* os) { *os << c.name; }
};

class SessionId : public testing::TestWithParam<SessionIdCase> {};

TEST_P(SessionId, IsTheFirstPairsValueVerbatim) {
  EXPECT_EQ(session_id_from(GetParam().argument), GetParam().expected);
}

// The value is taken verbatim: percent signs stay undecoded and blanks stay, and a piece without
// "=" yields nothing even when a later piece has one.
INSTANTIATE_TEST_SUITE_P(
    , SessionId,
    testing::Values(SessionIdCase{"Plain", "sid=17", "17"}, SessionIdCase{"FurtherPairsIgnored", "sid=17&user=x", "17"},
                    SessionIdCase{"SecondEqualsEndsIt", "a=b=c", "b"}, SessionIdCase{"EmptyName", "=42", "42"},
                    SessionIdCase{"EmptyValue", "sid=", ""}, SessionIdCase{"NothingDecoded", "sid=4%2B1", "4%2B1"},
                    SessionIdCase{"LeadingBlankKept", "sid= 17", " 17"},
                    SessionIdCase{"EqualsOnlyAfterAmpersand", "sid&x=1", std::nullopt},
                    SessionIdCase{"NoEquals", "17", std::nullopt}, SessionIdCase{"Empty", "", std::nullopt},
                    SessionIdCase{"StartsWithAmpersand", "&sid=1", std::nullopt}),
    [](const auto& i) { return std::string(i.param.name); });

// quote_command_line must be the exact inverse of the splitting, whatever the
// bytes: blanks, quotes and backslash runs anywhere, empty arguments.
TEST(CommandLineQuoting, SplitsBackIntoTheSameArguments) {
  // Hand-picked argument lists: empty arguments, a program path with blanks, trailing backslashes,
  // and backslash runs next to quotes, where the quoting must double backslashes for the splitting
  // to halve them again.
  const std::vector<std::vector<std::string>> tables = {
      {"prog"},
      {""},
      {"", ""},
      {"/usr/bin/qbe", "sid=1"},
      {"/path with blanks/qbe", "sid= 1", ""},
      {R"(C:\dir\)", R"(a\)", R"(a\\)", R"(\")", R"(\\")", R"("")", R"(")", "\t", " "},
      {"p", "a b\\", "x\"y\\\"z", "\\\\\"", "end\\"},
  };
  for (const auto& arguments : tables) {
    EXPECT_EQ(split(platform::os::quote_command_line(arguments)), arguments);
  }

  // A fixed seed makes every run draw the same 2000 lists, so a failure can be reproduced.
  std::mt19937 random(12345);
  // Blanks, a tab, quote, backslash, "=", "&" and a two-byte non-ASCII sequence, the characters
  // that most stress quoting.
  const std::string alphabet = "ab \t\"\\=&\xc3\xa4";
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> arguments;
    // One to five arguments of zero to seven characters each.
    const int count = 1 + static_cast<int>(random() % 5);
    for (int i = 0; i < count; ++i) {
      std::string argument;
      const int length = static_cast<int>(random() % 8);
      for (int k = 0; k < length; ++k) {
        const char c = alphabet[random() % alphabet.size()];
        // Argument 0 cannot hold a double quote (every quote there toggles).
        if (i == 0 && c == '"') continue;
        argument += c;
      }
      arguments.push_back(argument);
    }
    // ASSERT stops at the first list that does not come back and prints the line built from it.
    ASSERT_EQ(split(platform::os::quote_command_line(arguments)), arguments)
        << "line: " << platform::os::quote_command_line(arguments);
  }
}

TEST(CommandLineQuoting, ProgramNameLosesItsQuotes) {
  // A quote in argument 0 only toggles quoting when split, so it is lost and the round trip cannot
  // hold for such a name.
  EXPECT_EQ(split(platform::os::quote_command_line({"a\"b c", "x"})), (std::vector<std::string>{"ab c", "x"}));
}

// The process's own line: this test binary's arguments as ctest passed them.
TEST(CommandLine, HoldsTheProcessArguments) {
  // Splits the line the running process reports for itself, with the real rules and not a written
  // case.
  const std::vector<std::string> arguments = split(platform::os::command_line());
  ASSERT_FALSE(arguments.empty());
  // Argument 0 must name this test binary, so the line really is this process's own.
  EXPECT_NE(arguments[0].find("qbe_main_test"), std::string::npos) << arguments[0];
}

}  // namespace
