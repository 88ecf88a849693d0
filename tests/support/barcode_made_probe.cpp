// Preloaded into the program by the signal sweep: notes in the file that
// QBE_TEST_BARCODE_MADE names each time a PNG write ends. The program writes
// its barcode PNG once, as the last step before the session's record exists,
// so a run killed after the note was killed with the record (nearly) built.
// Observation only: the call itself goes on to libpng unchanged.

#include <dlfcn.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>

extern "C" void png_destroy_write_struct(png_structpp png, png_infopp info) {
  using Destroy = void (*)(png_structpp, png_infopp);
  static const Destroy real = reinterpret_cast<Destroy>(dlsym(RTLD_NEXT, "png_destroy_write_struct"));
  real(png, info);
  if (const char* path = std::getenv("QBE_TEST_BARCODE_MADE")) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const ssize_t written = write(fd, "made\n", 5);
      (void)written;
      close(fd);
    }
  }
}
