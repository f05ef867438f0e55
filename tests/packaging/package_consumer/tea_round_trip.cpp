// The TEA buffer exports as a C++ caller of vemoCpp.h meets them: a text of three blocks
// and a bit, encrypted and decrypted under a key of the caller's.
#include <vemoCpp/vemoCpp.h>

#include <cstring>

extern "C" int tea_round_trip(void) {
  static const unsigned char kKey[16] = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                                         0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
  static const char kText[] = "a caller's text of 27 bytes";
  const int length = static_cast<int>(sizeof kText - 1);
  unsigned char cipher[8 * (sizeof kText / 8) + 8];
  unsigned char plain[sizeof cipher];
  const int cipher_length =
      VemoCardA6DJMK4U(reinterpret_cast<const unsigned char*>(kText), length, kKey, cipher);
  if (cipher_length != 8 * (length / 8) + 8) {
    return 0;
  }
  const int plain_length = VemoCardEF8H9UJD(cipher, cipher_length, kKey, plain);
  return plain_length == length && std::memcmp(plain, kText, length) == 0;
}
