// The engine's one JPEG decompressor. A picture the caller holds whole in
// memory is opened (which gives its size), then decoded row by row into
// 16-bit pixels in the caller's buffer. One picture is open at a time:
// opening another one, decoding or closing ends the current one.
#pragma once
#include <cstdint>

// Output pixel formats of jpg_decode_picture.
enum : int32_t {
  JPG_FORMAT_565 = 0,
  JPG_FORMAT_555 = 1,
};

// Sets up the decompressor over (data, size), which must stay valid until the
// picture is decoded or closed, and reads the header. Width and height may be
// null. Returns 1, or 0 after a library error (nothing is then left open).
int32_t jpg_open_picture(const void* data, int32_t size, int32_t* width, int32_t* height);

// Decodes the opened picture: each row gets the picture's width in pixels,
// rows row_length pixels apart; format JPG_FORMAT_565 or any other value for
// 5:5:5. The buffer must hold height rows. A picture wider than row_length is
// refused. The decompressor is gone afterwards in both cases. Returns 1 or 0.
int32_t jpg_decode_picture(uint16_t* pixels, int32_t row_length, int32_t format);

// Ends an opened picture that will not be decoded. Harmless when none is open.
void jpg_close_picture();
