// The WLT photo bridge: NativeUtils.wltToBmp hands a card photo to the outside decoder
// library (contract in wlt2bmps.h) and returns its status.
#pragma once

namespace vemo::photo {

// wltToBmp's own results. Every other result is the decoder's status, passed on unchanged.
constexpr int kRefused = -1;            // null array or array too short; decoder not opened
constexpr int kDecoderUnavailable = 5;  // decoder library not loadable, or without unpack

// Opens `library` (dlopen, RTLD_LAZY), calls its unpack(wlt, bmp, WLT2BMPS_FLAG) and
// closes it again, whatever unpack returned. Returns unpack's status, or
// kDecoderUnavailable when the library does not open or lacks unpack. The caller
// guarantees that `wlt` holds WLT2BMPS_WLT_SIZE bytes and `bmp` has room for
// WLT2BMPS_BMP_SIZE, since the decoder is given no length.
int runDecoder(const char* library, char* wlt, char* bmp);

}  // namespace vemo::photo
