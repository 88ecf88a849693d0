#include "platform/ini.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/utf8.hpp"
#include "platform/white_space.hpp"

namespace platform::ini {
namespace {

std::string position_error(std::size_t line, std::size_t position, std::string_view what) {
  return "line " + std::to_string(line) + ":" + std::to_string(position) + ": " + std::string(what);
}

void store(Section& section, std::string key, std::optional<std::string> value) {
  section.insert_or_assign(std::move(key), std::move(value));
}

}  // namespace

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  }
  // UTF-8 to UTF-8 straight into the result, with no UTF-16 copy between.
  // The root locale ("") gives the language-neutral mapping; ICU applies the
  // final-sigma context rule in every locale.
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                            status);
  return out;
}

Result<Document, std::string> parse(std::string_view text) {
  // A header makes its section at once, its name moved in rather than copied;
  // the sections that got no key are dropped at the end.
  Document document;
  Section* section = &document[std::string(default_section)];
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
        section = &document[to_lower(platform::trim_white_space(line.substr(open + 1, close - open - 1)))];
      } else if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
        const std::string_view key = platform::trim_white_space(line.substr(0, eq));
        if (key.empty()) return Err{position_error(number, eq, "Key cannot be empty")};
        store(*section, to_lower(key), std::string(platform::trim_white_space(line.substr(eq + 1))));
      } else {
        store(*section, to_lower(line), std::nullopt);
      }
    }
    if (last) break;
    text.remove_prefix(end + 1);
    ++number;
  }
  std::erase_if(document, [](const auto& entry) { return entry.second.empty(); });
  return document;
}

namespace {

// What a path names when it is not a regular file, as a reason; nothing for a
// regular file.
std::optional<std::string> not_a_regular_file(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return std::string(std::strerror(EISDIR));
  if (S_ISFIFO(mode)) return std::string("Is a FIFO, not a regular file");
  if (S_ISCHR(mode)) return std::string("Is a character device, not a regular file");
  if (S_ISBLK(mode)) return std::string("Is a block device, not a regular file");
  if (S_ISSOCK(mode)) return std::string("Is a socket, not a regular file");
  return std::string("Is not a regular file");
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<Document, std::string> read_file(const std::string& path) {
  // Without blocking: a FIFO in the file's place would wait in open() for a
  // writer. Anything but a regular file is refused before it is read.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    const int open_errno = errno;
    struct stat st {};
    if (open_errno == ENXIO && ::stat(path.c_str(), &st) == 0) {
      if (auto reason = not_a_regular_file(st.st_mode)) return Err{"couldn't open " + path + ": " + *reason};
    }
    return Err{"couldn't open " + path + ": " + std::strerror(open_errno)};
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return Err{"couldn't read " + path + ": " + std::strerror(errno)};
  if (auto reason = not_a_regular_file(st.st_mode)) return Err{"couldn't read " + path + ": " + *reason};

  // Read into a buffer of the file's size, so that a large file is held
  // once; a file that grows meanwhile is read on to its end.
  // One byte more than its size, so that the read that finds the end needs
  // no larger buffer.
  std::string content(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) content.resize(content.size() + 4096);
    const ssize_t n = ::read(file.get(), content.data() + filled, content.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err{"couldn't read " + path + ": " + std::strerror(errno)};
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  content.resize(filled);
  if (!platform::utf8::is_valid(content)) return Err{"couldn't read " + path + ": stream did not contain valid UTF-8"};
  return parse(content);
}

}  // namespace platform::ini
