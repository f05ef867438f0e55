// The photo decoder library libwlt2bmps.so: what the library and its callers agree on.
//
//   extern "C" int unpack(char* wlt, char* bmp, int flag);
//
// unpack reads WLT2BMPS_WLT_SIZE bytes of WLT data at `wlt` and writes a complete BMP
// file of WLT2BMPS_BMP_SIZE bytes at `bmp`: 102 x 126 pixels, 24 bits per pixel, rows
// bottom-up and padded to 4 bytes. It is given no length, so the caller makes sure that
// both buffers are at least that large. `flag` is always WLT2BMPS_FLAG.
//
// The result is one of the WLT2BMPS_STATUS_* values below; it is never -1, which the
// caller keeps for buffers it refused before opening the decoder. On any status other
// than WLT2BMPS_STATUS_OK nothing has been written to `bmp`.
//
// The desktop build ships a stand-in decoder (platform/wlt2bmps/wlt2bmps.cpp) with this
// contract; it draws a picture derived from the WLT bytes instead of decoding them.
#pragma once

#define WLT2BMPS_LIBRARY_NAME "libwlt2bmps.so"
#define WLT2BMPS_ENTRY_NAME "unpack"

// Sizes of the two buffers.
#define WLT2BMPS_WLT_SIZE 1024
#define WLT2BMPS_BMP_WIDTH 102
#define WLT2BMPS_BMP_HEIGHT 126
#define WLT2BMPS_BMP_HEADER_SIZE 54
#define WLT2BMPS_BMP_ROW_SIZE (((WLT2BMPS_BMP_WIDTH * 3) + 3) / 4 * 4)
#define WLT2BMPS_BMP_SIZE (WLT2BMPS_BMP_HEADER_SIZE + WLT2BMPS_BMP_ROW_SIZE * WLT2BMPS_BMP_HEIGHT)

// The third argument of unpack, the same on every call: a whole BMP file (headers and
// pixels) rather than bare pixels.
#define WLT2BMPS_FLAG 0x5742

// Statuses of unpack.
#define WLT2BMPS_STATUS_OK 1            // `bmp` holds the image
#define WLT2BMPS_STATUS_NULL_BUFFER 2   // `wlt` or `bmp` is null
#define WLT2BMPS_STATUS_BAD_FLAG 3      // `flag` is not WLT2BMPS_FLAG

#ifdef __cplusplus
static_assert(WLT2BMPS_BMP_SIZE == 38862, "102 x 126 x 24-bit BMP with padded rows");
#endif

typedef int (*wlt2bmps_unpack_fn)(char* wlt, char* bmp, int flag);
