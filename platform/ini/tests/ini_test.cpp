/*
 * Tests the INI reader in three ways. A table of parse cases checks name case, comments, headers,
 * trimming and the text of each error. File tests check read_file's messages for missing paths,
 * folders, non-regular files and non-UTF-8 bytes. A size test reads a 100 MiB line in each form a
 * line can take, in a forked child, and bounds that child's peak memory.
 */
#include "platform/ini.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using platform::ini::Document;

// One parse expectation. An empty `error` means parsing must succeed and the whole Document must
// equal `expected`; otherwise only the error text is compared. PrintTo makes gtest name a failing
// case instead of dumping its bytes.
struct ParseCase {
  const char* name;
  std::string text;
  Document expected;  // ignored when error is set
  std::string error;
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class Parsing : public testing::TestWithParam<ParseCase> {};

// Each ASSERT stops the test before value() or error() is taken from a result in the other state.
TEST_P(Parsing, ReadsSectionsAndKeys) {
  const auto result = platform::ini::parse(GetParam().text);
  if (!GetParam().error.empty()) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GetParam().error);
  } else {
    // gtest evaluates the streamed message only when the assertion fails, so error() is read only
    // from a failed result.
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result.value(), GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , Parsing,
    testing::Values(
        ParseCase{"Empty", "", {}, ""},
        ParseCase{"KeysAboveHeaderGoToDefault", "a=1\n[s]\nb=2", {{"default", {{"a", "1"}}}, {"s", {{"b", "2"}}}}, ""},
        ParseCase{"NamesLowerCasedValuesKept",
                  "[DataBase]\nDRIVER = {My Driver}\n",
                  {{"database", {{"driver", "{My Driver}"}}}},
                  ""},
        // Both ends of the capital letters, which plain ASCII names take
        // without the full mapping.
        ParseCase{"AsciiCapitalsAThroughZ", "[ZONE]\nXYZ=1\nAB=Z", {{"zone", {{"xyz", "1"}, {"ab", "Z"}}}}, ""},
        ParseCase{"FinalSigma", "[ΟΔΟΣ]\nΣΑΣ=ΣΑΣ", {{"οδος", {{"σας", "ΣΑΣ"}}}}, ""},
        ParseCase{"FullLowerCaseMapping", "[İ]\nK=v", {{"i\u0307", {{"k", "v"}}}}, ""},
        ParseCase{"CommentCutsHeader", "[s] ; note\nk=v", {{"s", {{"k", "v"}}}}, ""},
        ParseCase{"CommentCutsValue", "[s]\npwd=ab;cd\nuid=x#y", {{"s", {{"pwd", "ab"}, {"uid", "x"}}}}, ""},
        ParseCase{
            "ValueKeepsFurtherEqualsQuotesAndBlanks", "[s]\nk = \"a = b\"  c ", {{"s", {{"k", "\"a = b\"  c"}}}}, ""},
        ParseCase{"EmptyValue", "[s]\npwd=", {{"s", {{"pwd", ""}}}}, ""},
        ParseCase{"KeyWithoutValue", "[s]\nFlag On\nk=v", {{"s", {{"flag on", std::nullopt}, {"k", "v"}}}}, ""},
        ParseCase{"KeyWithoutValueReplacesEarlier", "[s]\nk=v\nK", {{"s", {{"k", std::nullopt}}}}, ""},
        ParseCase{"LaterKeyWins", "[s]\nk=1\nK=2", {{"s", {{"k", "2"}}}}, ""},
        ParseCase{"RepeatedSectionContinues",
                  "[s]\na=1\n[t]\nx=0\n[S]\nb=2",
                  {{"s", {{"a", "1"}, {"b", "2"}}}, {"t", {{"x", "0"}}}},
                  ""},
        ParseCase{"HeaderWithoutKeysMakesNoSection", "[s]\n[t]\nk=v", {{"t", {{"k", "v"}}}}, ""},
        ParseCase{"BracketAnywhereIsHeader", "[s]\nk=a[b]c\nz=1", {{"b", {{"z", "1"}}}}, ""},
        ParseCase{"HeaderFirstOpenLastClose", "x[ a]b [c] y\nk=v", {{"a]b [c", {{"k", "v"}}}}, ""},
        ParseCase{
            "UnicodeWhiteSpaceTrimmed", "\u3000[s]\u00A0\n\u2003k\u2003=\u2003v\u2003", {{"s", {{"k", "v"}}}}, ""},
        ParseCase{"ZeroWidthSpaceIsNotTrimmed", "[s]\n\u200Bk=v", {{"s", {{"\u200Bk", "v"}}}}, ""},
        ParseCase{"ByteOrderMarkStaysInFirstKey", "\uFEFFk=v", {{"default", {{"\uFEFFk", "v"}}}}, ""},
        ParseCase{"ByteOrderMarkBeforeHeaderIgnored", "\uFEFF[s]\nk=v", {{"s", {{"k", "v"}}}}, ""},
        ParseCase{"CrLfLines", "[s]\r\nk=v\r\nl=w\r", {{"s", {{"k", "v"}, {"l", "w"}}}}, ""},
        ParseCase{"OnlyOneCrRemoved", "[s]\nk=v\r\r\n", {{"s", {{"k", "v"}}}}, ""},
        ParseCase{"NoColonDelimiter", "[s]\nk: v", {{"s", {{"k: v", std::nullopt}}}}, ""},
        ParseCase{
            "UnclosedHeader", "[s]\nk=v\n  [abc ; ]", {}, "line 2:0: Found opening bracket but no closing bracket"},
        ParseCase{"CloseBeforeOpen", "a=1\nx]y[z", {}, "line 1:3: Found opening bracket but no closing bracket"},
        ParseCase{
            "ValueWithOpenBracketOnly", "[s]\n k=[v", {}, "line 1:2: Found opening bracket but no closing bracket"},
        ParseCase{"EmptyKey", "[s]\n\n  = v", {}, "line 2:0: Key cannot be empty"},
        ParseCase{"BlankKey", "[s]\n \u00A0 = v", {}, "line 1:0: Key cannot be empty"}),
    [](const auto& i) { return std::string(i.param.name); });

// Gives each test a fresh folder from mkdtemp, so the file names used by one test cannot meet
// another test's files.
class ReadingFiles : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qbe_ini_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // A recursive shell removal also takes away the FIFO and socket that NotARegularFile leaves
  // behind.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    // Binary mode writes "\r\n" and any other bytes into the file unchanged.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string dir_;
};

TEST_F(ReadingFiles, ReadsUtf8File) {
  // The CRLF line ends are stripped from the value, and the key "Driver" is looked up in its
  // lower-cased form.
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
  // A folder can be opened but not read, so this message says "read" where MissingFile's says
  // "open".
  EXPECT_EQ(doc.error(), "couldn't read " + dir_ + ": Is a directory");
}

// Anything but a regular file is refused at once, a FIFO without a writer
// included.
TEST_F(ReadingFiles, NotARegularFile) {
  // The FIFO has no writer, so this test finishing at all shows that read_file does not wait for
  // one.
  const std::string fifo = dir_ + "/fifo.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = dir_ + "/socket.ini";
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was value-initialised and the copy stops one byte short, so sun_path always ends
  // in a zero byte.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  // Binding creates the socket file at the path. The socket is never listened on; only the file's
  // type matters here.
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "couldn't read " + fifo + ": Is a FIFO, not a regular file"},
      {"/dev/null", "couldn't read /dev/null: Is a character device, not a regular file"},
      {socket_path, "couldn't open " + socket_path + ": Is a socket, not a regular file"},
  };
  // A socket path fails at "open", while the FIFO and the device fail at "read".
  for (const auto& [path, message] : cases) {
    const auto doc = platform::ini::read_file(path);
    ASSERT_FALSE(doc.has_value()) << path;
    EXPECT_EQ(doc.error(), message);
  }
  ::close(listening);
}

TEST_F(ReadingFiles, NotUtf8) {
  // 0xE4 begins a three-byte UTF-8 sequence, but 'h' is not a continuation byte, so the text is
  // invalid.
  const std::string path = write("b.ini", "[database]\npwd=M\xE4h\n");
  const auto doc = platform::ini::read_file(path);
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error(), "couldn't read " + path + ": stream did not contain valid UTF-8");
}

// A settings file of one 100 MB line, in each form a line can take, is read
// in a child process whose peak memory is then compared with the file's
// size. Printed, with a generous bound: a copy more than the stored text is
// allowed for, several are not.
struct LargeLine {
  const char* name;
  std::string before, after;  // around the 100 MB run of letters
  friend void PrintTo(const LargeLine& c, std::ostream* os) { *os << c.name; }
};

class LargeFiles : public testing::TestWithParam<LargeLine> {};

// Returns the child's peak resident size, which ru_maxrss reports in KiB on Linux, or -1 when the
// wait fails or the child did not exit with 0. Forking gives each reading a fresh peak, unaffected
// by earlier tests.
long peak_kib_of_reading(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const auto doc = platform::ini::read_file(path);
    // The child exits with 1 only for a failure with an empty message. _exit skips the destructors
    // and atexit handlers of the copied test process.
    _exit(doc.has_value() || !doc.error().empty() ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

TEST_P(LargeFiles, NeedLittleMoreMemoryThanTheirSize) {
  char pattern[] = "/tmp/qbe_ini_large_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string path = dir + "/large.ini";
  // 100 << 20 is 104857600 bytes, written below as 100 chunks of 1 MiB between `before` and
  // `after`.
  constexpr std::size_t size = 100u << 20;
  {
    std::ofstream out(path, std::ios::binary);
    out << GetParam().before;
    const std::string chunk(1u << 20, 'A');
    for (std::size_t i = 0; i < size / chunk.size(); ++i) out << chunk;
    out << GetParam().after;
  }
  const std::string empty = dir + "/empty.ini";
  std::ofstream(empty).flush();
  // Reading an empty file measures the process's own footprint, which is then subtracted from the
  // large reading's peak.
  const long baseline = peak_kib_of_reading(empty);
  const long peak = peak_kib_of_reading(path);
  std::system(("rm -rf '" + dir + "'").c_str());
  ASSERT_GT(baseline, 0);
  ASSERT_GT(peak, 0);
  // The extra KiB times 1024 over the byte size gives copies of the line. For example, a peak of
  // 307200 KiB over a baseline of 51200 KiB gives 256000 × 1024 / 104857600 = 2.5, which would
  // just fail.
  const double ratio = static_cast<double>(peak - baseline) * 1024 / static_cast<double>(size);
  std::cout << "  " << GetParam().name << ": peak " << peak / 1024 << " MiB for a " << (size >> 20) << " MiB line ("
            << ratio << " times its size beyond " << baseline / 1024 << " MiB)\n";
  EXPECT_LT(ratio, 2.5);
}

// Places the long run as a value, as a key without a value, as a key before "=v", as a section
// name and as a comment.
INSTANTIATE_TEST_SUITE_P(, LargeFiles,
                         testing::Values(LargeLine{"Value", "[database]\npwd=", "\n"},
                                         LargeLine{"KeyWithoutValue", "[database]\n", "\n"},
                                         LargeLine{"Key", "[database]\n", "=v\n"},
                                         LargeLine{"SectionName", "[", "]\nk=v\n"},
                                         LargeLine{"Comment", "[database]\n;", "\n"}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
