/*
 * Checks make_barcode_png from three sides: the PNG's chunk layout and header read straight from
 * the bytes, the pixels decoded by libpng and turned back into a string of modules, and real
 * barcode readers run as child processes on a written file. Rejections are checked for reason,
 * character and position, and the failure message for its exact one-line text. The reader tests
 * skip when a tool is absent, or fail instead when services_required() says the tools must be
 * there.
 */
#include "barcode/barcode_png.hpp"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/services.hpp"

namespace {

using platform::code128::RejectReason;
using quorlith_barcode_extension::make_barcode_png;

// Reads four bytes as a big-endian unsigned number, the byte order PNG uses for chunk lengths and
// for IHDR's width and height; bytes 00 00 01 5A give 346.
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Width and height stay 0 when decoding fails, so the callers' size checks fail as well.
struct Decoded {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes with libpng's simplified API into 8-bit RGBA, four bytes per pixel with rows packed one
// after another (row stride 0), whatever colour type the stream stores.
Decoded decode(const std::vector<std::uint8_t>& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Decoded d;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    ADD_FAILURE() << image.message;
    return d;
  }
  // The format must be set after the header is read and before PNG_IMAGE_SIZE, which sizes the
  // buffer from it.
  image.format = PNG_FORMAT_RGBA;
  d.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr)) {
    ADD_FAILURE() << image.message;
    return d;
  }
  d.width = image.width, d.height = image.height;
  return d;
}

// The modules read back from the pixels: '1' for a black column, '0' for a
// white one, '?' for a column that is neither or not the same in every row.
std::string columns_of(const Decoded& d) {
  std::string columns;
  for (std::uint32_t x = 0; x < d.width; ++x) {
    // Row 0's pixel for column x starts at byte x*4; every later row must match it byte for byte,
    // with the index widened to size_t before multiplying.
    const std::uint8_t* top = &d.rgba[x * 4];
    char c = '?';
    // Only opaque pure black or pure white count; grey or a transparent pixel leaves '?'.
    if (std::memcmp(top, "\x00\x00\x00\xFF", 4) == 0) c = '1';
    if (std::memcmp(top, "\xFF\xFF\xFF\xFF", 4) == 0) c = '0';
    for (std::uint32_t y = 1; y < d.height; ++y)
      if (std::memcmp(&d.rgba[(std::size_t{y} * d.width + x) * 4], top, 4) != 0) c = '?';
    columns += c;
  }
  return columns;
}

struct ImageCase {
  const char* name;
  std::string int_nr;
  // Expected image width in pixels, one per module: 11 per symbol and 13 for stop, so "12345" with
  // START A, five data symbols and the check gives 7 × 11 + 13 = 90.
  std::uint32_t width;  // M
  // gtest prints a case by its name instead of dumping its bytes.
  friend void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }
};

class BarcodeImage : public testing::TestWithParam<ImageCase> {};

TEST_P(BarcodeImage, IsOnePngOfEqualColumnsStartingInCodeSetA) {
  const auto& c = GetParam();
  const auto png = make_barcode_png(c.int_nr);
  ASSERT_TRUE(png.has_value()) << png.error().message();

  // Chunks straight from the bytes: IHDR, one or more IDAT, IEND, nothing else.
  ASSERT_GE(png->size(), 8u);
  // The stream must open with the eight-byte PNG signature.
  ASSERT_EQ(std::memcmp(png->data(), "\x89PNG\r\n\x1A\n", 8), 0);
  std::vector<std::string> types;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so the next one
  // starts 12 + length bytes on; the loop stops once fewer than 12 bytes are left.
  std::size_t at = 8;
  while (at + 12 <= png->size()) {
    const std::uint32_t length = be32(&(*png)[at]);
    types.emplace_back(reinterpret_cast<const char*>(&(*png)[at + 4]), 4);
    if (types.size() == 1) {
      // The first chunk must be a 13-byte header: width, height 80, then bit depth 8, colour type
      // 6 (RGBA) and compression, filter and interlace method 0.
      ASSERT_EQ(length, 13u);
      const std::uint8_t* ihdr = &(*png)[at + 8];
      EXPECT_EQ(be32(ihdr), c.width);
      EXPECT_EQ(be32(ihdr + 4), 80u);
      EXPECT_EQ(std::vector<int>(ihdr + 8, ihdr + 13), (std::vector<int>{8, 6, 0, 0, 0}));
    }
    at += 12 + std::size_t{length};
  }
  // A trailing fragment or a length running past the end leaves at different from the size.
  EXPECT_EQ(at, png->size()) << "the stream ends after IEND";
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types.front(), "IHDR");
  EXPECT_EQ(types.back(), "IEND");
  for (std::size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], "IDAT") << i;

  const auto image = decode(*png);
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, 80u);
  const auto columns = columns_of(image);
  // No '?' means every column is all black or all white from top to bottom.
  EXPECT_EQ(columns.find('?'), std::string::npos) << columns;
  EXPECT_EQ(columns.substr(0, 11), "11010000100") << "START A";
  EXPECT_EQ(columns.substr(columns.size() - 13), "1100011101011") << "stop pattern";
  // The bars reach both edges of the image, so no quiet zone is drawn.
  EXPECT_EQ(columns.front(), '1');
  EXPECT_EQ(columns.substr(columns.size() - 2), "11");
}

// Cases holding U+0106, U+0179 or U+0181 get widths that count the symbols those characters add;
// the ReadBack cases show U+0106 and U+0181 missing from the decoded text.
INSTANTIATE_TEST_SUITE_P(, BarcodeImage,
                         testing::Values(ImageCase{"Digits", "12345", 90}, ImageCase{"Empty", "", 35},
                                         ImageCase{"Zero", "0", 46}, ImageCase{"TrailingSpace", "12 ", 68},
                                         ImageCase{"Tab", "\t", 46}, ImageCase{"AB7", "AB-7", 79},
                                         ImageCase{"CodeC",
                                                   "1\u0106"
                                                   "2345",
                                                   79},
                                         ImageCase{"Fnc1",
                                                   "\u0106"
                                                   "1\u0179"
                                                   "2",
                                                   68},
                                         ImageCase{"CodeB",
                                                   "\u0181"
                                                   "ab",
                                                   68}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(BarcodeModules, StartSymbolsCheckAndStopColumnByColumn) {
  // START A, "1", "2", then the check symbol 89 and stop, module by module.
  const auto png = make_barcode_png("12");
  ASSERT_TRUE(png.has_value());
  // Exact columns, so a wrong pattern, a wrong order or a wrong check symbol shows as a string
  // difference; the check value is 103 + 1 × 17 + 2 × 18 = 156, and 156 mod 103 = 53.
  EXPECT_EQ(columns_of(decode(*png)),
            "11010000100"      // START A (103)
            "10011100110"      // "1" (17)
            "11001110010"      // "2" (18)
            "11011101110"      // check (103 + 17 + 36) mod 103 = 53
            "1100011101011");  // stop
}

struct RejectCase {
  const char* name;
  std::string int_nr;
  RejectReason reason;
  // Empty for invalid UTF-8, where no character can be named.
  std::optional<char32_t> character;
  std::size_t position;  // in int_nr
  friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class BarcodeRejection : public testing::TestWithParam<RejectCase> {};

TEST_P(BarcodeRejection, CarriesCharacterPositionInIntNrAndReason) {
  const auto& c = GetParam();
  const auto png = make_barcode_png(c.int_nr);
  ASSERT_FALSE(png.has_value());
  // The cause must be the encoder's rejection, not a libpng failure.
  const auto* rejection = std::get_if<platform::code128::Rejection>(&png.error().cause);
  ASSERT_NE(rejection, nullptr);
  EXPECT_EQ(rejection->reason, c.reason);
  EXPECT_EQ(rejection->character, c.character);
  EXPECT_EQ(rejection->position, c.position);
  // message() must stay on one line.
  EXPECT_EQ(png.error().message().find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    , BarcodeRejection,
    testing::Values(RejectCase{"DigitHeldAtEnd",
                               "1\u0106"
                               "234",
                               RejectReason::DigitHeldAtEnd, U'4', 4},
                    RejectCase{"LowerCase", "12a4", RejectReason::NotInCodeSet, U'a', 2},
                    RejectCase{"Umlaut", "\u00C4", RejectReason::NotInCodeSet, U'\u00C4', 0},
                    RejectCase{"MarkerAFirst",
                               "\u00C0"
                               "12",
                               RejectReason::MarkerOfCurrentSet, U'\u00C0', 0},
                    RejectCase{"MarkerALater", "12\u00C0", RejectReason::MarkerOfCurrentSet, U'\u00C0', 2},
                    RejectCase{"MarkerWhileDigitHeld",
                               "\u0106"
                               "1\u00C0"
                               "2",
                               RejectReason::MarkerWhileDigitHeld, U'\u00C0', 2},
                    RejectCase{"InvalidUtf8", "12\xC3(", RejectReason::InvalidUtf8, std::nullopt, 2}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(BarcodeFailureMessage, NamesCodePointAndIndexInIntNr) {
  EXPECT_EQ(make_barcode_png("12a4").error().message(),
            "IntNr cannot be encoded as Code 128: U+0061 \"a\" at index 2 is not in code set A");
  EXPECT_EQ(make_barcode_png("1\u0106"
                             "234")
                .error()
                .message(),
            "IntNr cannot be encoded as Code 128: U+0034 \"4\" at index 4 is a digit without a partner at the end "
            "of the text in code set C");
}

// --- Independent readers -------------------------------------------------

using qbe_test::services_required;

// Runs argv[0] with the arguments and returns its standard output; nothing on
// a non-zero exit status.
std::optional<std::string> run(const std::vector<std::string>& argv) {
  // The child's standard output goes into the pipe; its standard error is inherited.
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv takes the path as given, with no PATH search; when it fails the child exits with 127,
    // which the parent reports as nothing.
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent closes its write end so that read sees end of file once the child exits.
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  // A failed fork also ends here, after a read that returns at once since both write ends are
  // closed, and yields nothing.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

struct Reader {
  const char* name;
  std::string path;
  std::vector<std::string> options;
  // When set, the expected output is the decoded text followed by a newline.
  bool ends_with_newline;
};

struct ReadCase {
  const char* name;
  std::string int_nr;
  std::string decoded;  // the data characters, without code set changes
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ReadBack : public testing::TestWithParam<ReadCase> {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's to make a new directory for each test; dir_ stays empty when it
    // fails, so TearDown removes nothing.
    char tmpl[] = "/tmp/qbe_barcode_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_P(ReadBack, RealReadersDecodeTheImage) {
  const std::vector<Reader> readers = {
      {"zbarimg", QBE_ZBARIMG, {"-q", "--raw", "--nodbus", "-Sdisable", "-Scode128.enable"}, true},
      {"ZXingReader", QBE_ZXINGREADER, {"-ispure", "-format", "Code128", "-bytes"}, false},
  };
  for (const auto& r : readers) {
    // A tool counts as absent when its configured path is empty, contains NOTFOUND or is not
    // executable; GTEST_SKIP ends the test there unless services_required() turns it into a
    // failure.
    if (r.path.empty() || r.path.find("NOTFOUND") != std::string::npos || access(r.path.c_str(), X_OK) != 0) {
      if (services_required()) FAIL() << r.name << " is not installed (looked for \"" << r.path << "\")";
      GTEST_SKIP() << r.name << " is not installed";
    }
  }

  const auto& c = GetParam();
  const auto png = make_barcode_png(c.int_nr);
  ASSERT_TRUE(png.has_value()) << png.error().message();
  const auto file = dir_ / "barcode.png";
  // The temporary ofstream flushes and closes at the end of this statement, before any reader
  // opens the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());

  // Each reader must find a barcode and decode it to exactly the expected text.
  for (const auto& r : readers) {
    std::vector<std::string> argv{r.path};
    argv.insert(argv.end(), r.options.begin(), r.options.end());
    argv.push_back(file.string());
    const auto text = run(argv);
    ASSERT_TRUE(text.has_value()) << r.name << " found no barcode";
    EXPECT_EQ(*text, c.decoded + (r.ends_with_newline ? "\n" : "")) << r.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ReadBack,
    testing::Values(ReadCase{"Digits", "12345", "12345"}, ReadCase{"TenDigits", "4711080815", "4711080815"},
                    ReadCase{"LettersAndPunctuation", "AB-7", "AB-7"}, ReadCase{"TrailingSpace", "12 ", "12 "},
                    // Every data character of code set A, values 0 to 63.
                    ReadCase{"AllOfCodeSetA", " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_",
                             " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"},
                    ReadCase{"Forty", "INT-2024-0000123456/ABCDEFGHIJ 987654321",
                             "INT-2024-0000123456/ABCDEFGHIJ 987654321"},
                    ReadCase{"CodeC",
                             "1\u0106"
                             "2345",
                             "12345"},
                    ReadCase{"CodeB",
                             "\u0181"
                             "abc|}~xyz",
                             "abc|}~xyz"}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
