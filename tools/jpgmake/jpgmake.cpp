/*
 * Makes JPEG pictures in memory with libjpeg, from given RGB pixels or a computed pattern, and can
 * then overwrite one byte or cut off the end. Encoding checks the options, picks the pixels and
 * hands them to compress, where libjpeg's output passes through a small chunk into the caller's
 * vector. A libjpeg error jumps back into compress and comes out as false with a message. Apart
 * from that path, the code finds markers in JPEG bytes and reads binary PPM or PGM files into the
 * same packed RGB layout.
 */
#include "tools/jpgmake/jpgmake.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// pub comes first so that the jpeg_error_mgr pointer libjpeg holds can be cast back to the whole
// struct.
struct JumpError {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg must not get control back from error_exit, so the text is formatted first and control
// then jumps to the setjmp in compress.
void jump_error_exit(j_common_ptr cinfo) {
  JumpError* err = reinterpret_cast<JumpError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Replaces libjpeg's default, which prints to stderr.
void silent_output_message(j_common_ptr) {}

struct VectorDest {
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* out;
  JOCTET chunk[4096];
};

void dest_init(j_compress_ptr cinfo) {
  VectorDest* d = reinterpret_cast<VectorDest*>(cinfo->dest);
  d->pub.next_output_byte = d->chunk;
  d->pub.free_in_buffer = sizeof d->chunk;
}

// Called when the chunk is full. By libjpeg's contract the whole chunk is to be saved, whatever
// free_in_buffer says at that moment; TRUE lets compression go on.
boolean dest_empty(j_compress_ptr cinfo) {
  VectorDest* d = reinterpret_cast<VectorDest*>(cinfo->dest);
  d->out->insert(d->out->end(), d->chunk, d->chunk + sizeof d->chunk);
  d->pub.next_output_byte = d->chunk;
  d->pub.free_in_buffer = sizeof d->chunk;
  return TRUE;
}

// Keeps only the used front of the last chunk: with 100 bytes free, 3996 are appended.
void dest_term(j_compress_ptr cinfo) {
  VectorDest* d = reinterpret_cast<VectorDest*>(cinfo->dest);
  d->out->insert(d->out->end(), d->chunk, d->chunk + (sizeof d->chunk - d->pub.free_in_buffer));
}

void set_error(std::string* error, const char* text) {
  if (error) *error = text;
}

// The library part: no object with a destructor lives in this frame, so the
// error jump may leave it at any point.
bool compress(const JpgMakeOptions& o, const uint8_t* rgb, std::vector<uint8_t>& out, char* message) {
  jpeg_compress_struct cinfo;
  JumpError err;
  VectorDest dest;
  // The handlers go in before jpeg_create_compress, which can already report an error through
  // them.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jump_error_exit;
  err.pub.output_message = silent_output_message;
  err.message[0] = 0;
  // setjmp gives 0 on the first pass and 1 when jump_error_exit lands here. The caller's message
  // buffer must hold JMSG_LENGTH_MAX bytes.
  if (setjmp(err.jump)) {
    std::memcpy(message, err.message, sizeof err.message);
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  dest.pub.init_destination = dest_init;
  dest.pub.empty_output_buffer = dest_empty;
  dest.pub.term_destination = dest_term;
  dest.out = &out;
  cinfo.dest = &dest.pub;

  cinfo.image_width = static_cast<JDIMENSION>(o.width);
  cinfo.image_height = static_cast<JDIMENSION>(o.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults follow from in_color_space, so that is set first. The progressive scans depend on
  // the colour components, so grayscale is chosen before them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, o.quality, TRUE);
  if (o.grayscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  if (o.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg takes extra markers only after jpeg_start_compress and before the first scanline.
  for (const std::string& c : o.comments) {
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(c.data()),
                      static_cast<unsigned>(c.size()));
  }
  for (const std::string& a : o.app12) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 12, reinterpret_cast<const JOCTET*>(a.data()),
                      static_cast<unsigned>(a.size()));
  }
  const size_t stride = static_cast<size_t>(o.width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Finishing calls dest_term; without it the last, partly filled chunk would be missing from out.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::vector<uint8_t> jpgmake_pattern(JpgPattern pattern, int width, int height, uint32_t flatColor) {
  std::vector<uint8_t> rgb;
  if (width <= 0 || height <= 0) return rgb;
  rgb.resize(static_cast<size_t>(width) * height * 3);
  // The seed depends on the size alone, so noise of one size is the same on each call.
  uint32_t seed = 0x12345678u ^ (static_cast<uint32_t>(width) << 16) ^ static_cast<uint32_t>(height);
  static const uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                      {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  uint8_t* p = rgb.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 3) {
      switch (pattern) {
        case JpgPattern::Gradient:
          // Spans 0 to 255: at width 5, x = 2 gives 2 * 255 / 4 = 127. A width of 1 would divide
          // by zero.
          p[0] = static_cast<uint8_t>(width > 1 ? x * 255 / (width - 1) : 0);
          p[1] = static_cast<uint8_t>(height > 1 ? y * 255 / (height - 1) : 0);
          p[2] = static_cast<uint8_t>((x + y) * 255 / (width + height));
          break;
        case JpgPattern::Checker: {
          // Tiles are 8 pixels square: x = 9, y = 3 gives 1 ^ 0, so the tile is on.
          bool on = ((x >> 3) ^ (y >> 3)) & 1;
          p[0] = on ? 230 : 20;
          p[1] = on ? 200 : 60;
          p[2] = on ? 40 : 180;
          break;
        }
        case JpgPattern::Bars: {
          // x stays below width, so the bar number is at most 7. At width 16, x = 5 gives 40 / 16
          // = 2.
          const uint8_t* c = kBars[(x * 8) / width];
          p[0] = c[0];
          p[1] = c[1];
          p[2] = c[2];
          break;
        }
        case JpgPattern::Noise:
          for (int i = 0; i < 3; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods.
            p[i] = static_cast<uint8_t>(seed >> 24);
          }
          break;
        case JpgPattern::Flat:
          p[0] = static_cast<uint8_t>(flatColor >> 16);
          p[1] = static_cast<uint8_t>(flatColor >> 8);
          p[2] = static_cast<uint8_t>(flatColor);
          break;
      }
    }
  }
  return rgb;
}

// After a failure out is empty, whichever step failed.
bool jpgmake_encode(const JpgMakeOptions& o, std::vector<uint8_t>& out, std::string* error) {
  out.clear();
  if (o.width <= 0 || o.height <= 0 || o.width > 65500 || o.height > 65500) {
    set_error(error, "picture size must be 1 to 65500 pixels each way");
    return false;
  }
  if (o.quality < 1 || o.quality > 100) {
    set_error(error, "quality must be 1 to 100");
    return false;
  }
  for (const std::string& s : o.comments) {
    // A segment's 16-bit length counts its own two bytes, which leaves 65535 - 2 = 65533 for the
    // text.
    if (s.size() > 65533) {
      set_error(error, "a comment holds at most 65533 bytes");
      return false;
    }
  }
  for (const std::string& s : o.app12) {
    if (s.size() > 65533) {
      set_error(error, "an APP12 segment holds at most 65533 bytes");
      return false;
    }
  }
  // Declared outside the branch because rgb may point into it until compress is done.
  std::vector<uint8_t> pattern;
  const uint8_t* rgb;
  if (!o.source.empty()) {
    // compress reads width * 3 bytes a row without a bounds check, so the size must match.
    if (o.source.size() != static_cast<size_t>(o.width) * o.height * 3) {
      set_error(error, "source picture size does not match width x height x 3");
      return false;
    }
    rgb = o.source.data();
  } else {
    pattern = jpgmake_pattern(o.pattern, o.width, o.height, o.flatColor);
    rgb = pattern.data();
  }
  char message[JMSG_LENGTH_MAX];
  if (!compress(o, rgb, out, message)) {
    out.clear();
    set_error(error, message);
    return false;
  }
  // Damage comes before the cut, so its offset is checked against the full picture and the changed
  // byte may be cut away again. A negative offset turns either step off.
  if (o.damageAt >= 0) {
    if (static_cast<uint64_t>(o.damageAt) >= out.size()) {
      set_error(error, "damage offset lies past the end of the picture");
      out.clear();
      return false;
    }
    out[static_cast<size_t>(o.damageAt)] = o.damageByte;
  }
  if (o.cutAt >= 0 && static_cast<uint64_t>(o.cutAt) < out.size()) out.resize(static_cast<size_t>(o.cutAt));
  return true;
}

// Gives the offset of the 0xFF that starts the first matching segment, or -1. It hops from segment
// to segment, so marker-like bytes inside a segment's data are not matched.
int64_t jpgmake_find_marker(const std::vector<uint8_t>& j, uint8_t code) {
  size_t i = 0;
  if (j.size() < 2 || j[0] != 0xFF || j[1] != 0xD8) return -1;
  if (code == 0xD8) return 0;
  i = 2;
  while (i + 4 <= j.size()) {
    if (j[i] != 0xFF) return -1;
    uint8_t m = j[i + 1];
    if (m == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (m == code) return static_cast<int64_t>(i);
    // Compressed data after the scan header has no lengths to hop by. The match is tested first,
    // so the scan marker itself can be found.
    if (m == 0xDA || m == 0xD9) return -1;  // the scan: stop looking
    // The length includes its own two bytes but not the marker: a segment at 2 with length 16 puts
    // the next at 20.
    size_t length = (static_cast<size_t>(j[i + 2]) << 8) | j[i + 3];
    i += 2 + length;
  }
  return -1;
}

bool jpgmake_read_pnm(const std::vector<uint8_t>& f, std::vector<uint8_t>& rgb, int& width, int& height,
                      std::string* error) {
  size_t i = 0;
  auto skip_space = [&]() {
    while (i < f.size()) {
      if (f[i] == '#') {
        while (i < f.size() && f[i] != '\n') ++i;
      } else if (f[i] == ' ' || f[i] == '\t' || f[i] == '\r' || f[i] == '\n') {
        ++i;
      } else {
        break;
      }
    }
  };
  auto number = [&](long& v) {
    skip_space();
    if (i >= f.size() || f[i] < '0' || f[i] > '9') return false;
    v = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      v = v * 10 + (f[i] - '0');
      // Checked after each digit, so a long run of digits cannot overflow v.
      if (v > 1000000) return false;
      ++i;
    }
    return true;
  };
  if (f.size() < 2 || f[0] != 'P' || (f[1] != '6' && f[1] != '5')) {
    set_error(error, "not a binary PPM (P6) or PGM (P5) file");
    return false;
  }
  const bool colour = f[1] == '6';
  i = 2;
  long w, h, maxval;
  if (!number(w) || !number(h) || !number(maxval) || w <= 0 || h <= 0 || w > 65500 || h > 65500) {
    set_error(error, "bad PNM header");
    return false;
  }
  if (maxval != 255) {
    set_error(error, "only a maxval of 255 is read");
    return false;
  }
  // Just one byte is skipped, since the first pixel may itself have the value of a space or '#'.
  ++i;  // the one white-space byte before the pixels
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  const size_t bytes = count * (colour ? 3 : 1);
  // A file ending right after the maxval puts i one past the end; testing that first keeps the
  // unsigned subtraction from wrapping. Bytes after the picture are ignored.
  if (i > f.size() || f.size() - i < bytes) {
    set_error(error, "PNM file is shorter than its picture");
    return false;
  }
  rgb.resize(count * 3);
  for (size_t k = 0; k < count; ++k) {
    // A grey sample is repeated as red, green and blue.
    for (int c = 0; c < 3; ++c) rgb[k * 3 + c] = colour ? f[i + k * 3 + c] : f[i + k];
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool jpgmake_write_file(const std::string& path, const JpgMakeOptions& options, std::string* error) {
  std::vector<uint8_t> out;
  // Encoding comes before fopen, so a failed encode leaves an existing file as it was.
  if (!jpgmake_encode(options, out, error)) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    set_error(error, "cannot create the output file");
    return false;
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose stands first so that it runs even after a short write; buffered bytes may fail to reach
  // the disk only here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) set_error(error, "cannot write the output file");
  return ok;
}
