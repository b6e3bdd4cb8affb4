// JPEG through libjpeg(-turbo), from memory. The library's default error handler
// ends the process, so errors come back here by longjmp and become ImageErrors;
// warnings that mean pixels were lost refuse the image too, since a photo with a
// grey band where the data broke off would only mislead what measures it.
#include "image.h"

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <jerror.h>

namespace quorvel::tools {

namespace {

// A file can hold any number of progressive scans, each a pass over the whole
// image; real encoders write about ten.
constexpr int maxScans = 500;

struct ErrorTrap {
  jpeg_error_mgr mgr;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void onError(j_common_ptr cinfo) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, trap->message);
  std::longjmp(trap->back, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace output
  switch (cinfo->err->msg_code) {
    // Harmless: stray bytes between markers, a newer JFIF version, odd metadata.
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_TOO_MUCH_DATA:
    case JWRN_BOGUS_ICC:
      return;
    default:
      onError(cinfo);
  }
}

void onProgress(j_common_ptr cinfo) {
  const j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (cinfo->is_decompressor && d->input_scan_number > maxScans) {
    ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    std::snprintf(trap->message, sizeof trap->message, "more than %d scans", maxScans);
    std::longjmp(trap->back, 1);
  }
}

// The decoder's state, destroyed however the decoding ends.
struct Decoder {
  jpeg_decompress_struct cinfo{};
  ErrorTrap trap;
  jpeg_progress_mgr progress{};
  std::vector<JSAMPROW> rows;
  Decoder() {
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = onError;
    trap.mgr.emit_message = onMessage;
    progress.progress_monitor = onProgress;
  }
  // Safe before jpeg_create_decompress too: it frees only what was made.
  ~Decoder() { jpeg_destroy_decompress(&cinfo); }
};

// The one frame the error handler jumps back into: it holds nothing with a
// destructor, and what it fills lives in its caller. Returns "" or why not.
std::string decodeInto(Decoder& d, const std::uint8_t* data, std::size_t size, Image& image) {
  if (setjmp(d.trap.back)) return std::string("unreadable JPEG (") + d.trap.message + ")";
  j_decompress_ptr cinfo = &d.cinfo;
  jpeg_create_decompress(cinfo);
  cinfo->progress = &d.progress;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  if (cinfo->image_width == 0 || cinfo->image_height == 0 ||
      static_cast<long long>(cinfo->image_width) * cinfo->image_height > maxImagePixels)
    return "image too large";
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
    return "a CMYK JPEG, which is made for print, not by a camera";
  const bool grey = cinfo->num_components == 1;
  cinfo->out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(cinfo);
  image = Image(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height), grey ? 1 : 3);
  const std::size_t stride = static_cast<std::size_t>(image.width) * image.channels;
  d.rows.resize(static_cast<std::size_t>(image.height));
  for (std::size_t y = 0; y < d.rows.size(); ++y) d.rows[y] = image.pixels.data() + y * stride;
  while (cinfo->output_scanline < cinfo->output_height)
    jpeg_read_scanlines(cinfo, d.rows.data() + cinfo->output_scanline, cinfo->output_height - cinfo->output_scanline);
  jpeg_finish_decompress(cinfo);
  return {};
}

}  // namespace

Image decodeJpeg(const std::string& name, const std::uint8_t* data, std::size_t size) {
  Decoder decoder;
  Image image;
  const std::string error = decodeInto(decoder, data, size, image);
  if (!error.empty()) throw ImageError(name + ": " + error);
  return image;
}

}  // namespace quorvel::tools
