// Stand-in for the photo decoder library libwlt2bmps.so, to the contract of wlt2bmps.h.
//
// It does not decode WLT data: it draws a picture that depends on every one of the
// 1,024 input bytes (a head-and-shoulders silhouette over a background whose colours
// come from a hash of the bytes, with a texture of 6 x 6 cells taken from the bytes
// themselves), so the same input always gives the same image and any change of input
// gives another one. The output is a valid 24-bit BMP that any image viewer opens.
#include <cstdint>
#include <cstring>

#include "photo/wlt2bmps.h"

namespace {

constexpr int kWidth = WLT2BMPS_BMP_WIDTH;
constexpr int kHeight = WLT2BMPS_BMP_HEIGHT;
constexpr int kRowSize = WLT2BMPS_BMP_ROW_SIZE;
constexpr int kPixelBytes = kRowSize * kHeight;
constexpr int kCell = 6;

void storeLe16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void storeLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// BITMAPFILEHEADER (14 bytes) and BITMAPINFOHEADER (40 bytes): uncompressed, 24 bits
// per pixel, positive height (rows stored bottom-up), 3,780 pixels per metre (96 dpi).
void writeHeaders(unsigned char* out) {
  std::memset(out, 0, WLT2BMPS_BMP_HEADER_SIZE);
  out[0] = 'B';
  out[1] = 'M';
  storeLe32(out + 2, WLT2BMPS_BMP_SIZE);
  storeLe32(out + 10, WLT2BMPS_BMP_HEADER_SIZE);
  storeLe32(out + 14, 40);
  storeLe32(out + 18, kWidth);
  storeLe32(out + 22, kHeight);
  storeLe16(out + 26, 1);
  storeLe16(out + 28, 24);
  storeLe32(out + 34, kPixelBytes);
  storeLe32(out + 38, 3780);
  storeLe32(out + 42, 3780);
}

// FNV-1a over the whole input: any changed byte changes the colours.
uint32_t hashOf(const unsigned char* data, int size) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

unsigned char scaled(int base, int percent) {
  int v = base * percent / 100;
  return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Inside the silhouette: an ellipse for the head, a neck, and a wider ellipse cut at the
// bottom for the shoulders. (x, y) with y = 0 at the top of the picture.
bool inSilhouette(int x, int y) {
  const int hx = x - kWidth / 2, hy = y - 48;
  const bool head = hx * hx * 26 * 26 + hy * hy * 20 * 20 <= 20 * 20 * 26 * 26;
  const int sx = x - kWidth / 2, sy = y - 126;
  const bool shoulders = sx * sx * 40 * 40 + sy * sy * 46 * 46 <= 46 * 46 * 40 * 40;
  const bool neck = hx >= -9 && hx <= 9 && y >= 70 && y <= 90;
  return head || neck || shoulders;
}

void drawPixels(const unsigned char* wlt, unsigned char* pixels) {
  const uint32_t h = hashOf(wlt, WLT2BMPS_WLT_SIZE);
  const unsigned char background[3] = {static_cast<unsigned char>(128 + (h & 0x7F)),
                                       static_cast<unsigned char>(128 + ((h >> 8) & 0x7F)),
                                       static_cast<unsigned char>(128 + ((h >> 16) & 0x7F))};
  const unsigned char figure[3] = {static_cast<unsigned char>((h >> 24) & 0x5F),
                                   static_cast<unsigned char>((h >> 20) & 0x5F),
                                   static_cast<unsigned char>((h >> 12) & 0x5F)};
  const int cellsPerRow = (kWidth + kCell - 1) / kCell;
  for (int row = 0; row < kHeight; ++row) {
    const int y = kHeight - 1 - row;  // stored bottom-up
    unsigned char* out = pixels + row * kRowSize;
    for (int x = 0; x < kWidth; ++x) {
      const int cell = (y / kCell) * cellsPerRow + x / kCell;
      const int texture = 80 + wlt[cell % WLT2BMPS_WLT_SIZE] % 41;  // 80..120 percent
      const unsigned char* colour = inSilhouette(x, y) ? figure : background;
      const int shade = 100 - y / 6;  // a gentle vertical gradient
      for (int c = 0; c < 3; ++c) out[3 * x + c] = scaled(colour[c] * shade / 100, texture);
    }
    std::memset(out + 3 * kWidth, 0, kRowSize - 3 * kWidth);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int unpack(char* wlt, char* bmp, int flag) {
  if (wlt == nullptr || bmp == nullptr) return WLT2BMPS_STATUS_NULL_BUFFER;
  if (flag != WLT2BMPS_FLAG) return WLT2BMPS_STATUS_BAD_FLAG;
  unsigned char* out = reinterpret_cast<unsigned char*>(bmp);
  writeHeaders(out);
  drawPixels(reinterpret_cast<const unsigned char*>(wlt), out + WLT2BMPS_BMP_HEADER_SIZE);
  return WLT2BMPS_STATUS_OK;
}
