#include "module_payload.h"

#include <cstddef>
#include <cstdint>

namespace vemo::tool {
namespace {

// The zip format's end of central directory record (APPNOTE.TXT 4.3.16): a signature, then
// fixed fields, then a comment of up to 65,535 bytes, which ends the archive.
constexpr std::string_view kEndOfCentralDirectory = "PK\x05\x06";
constexpr size_t kEndRecordSize = 22;
constexpr size_t kLongestComment = 0xFFFF;

// A dex file's header (the dex format's header_item): "dex\n", a three-digit version and a
// zero byte, then the checksum, the signature and, at offset 32, the file's length.
constexpr size_t kDexHeaderSize = 0x70;
constexpr size_t kDexFileSizeOffset = 32;

uint32_t littleEndian(std::string_view bytes, size_t offset, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  }
  return value;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An end record whose comment runs exactly to the end of the data, with its central
// directory before it (or marked as kept in a zip64 record: 0xFFFFFFFF).
bool endsWithEndRecord(std::string_view data) {
  if (data.size() < kEndRecordSize) return false;
  const size_t last = data.size() - kEndRecordSize;
  const size_t first = last > kLongestComment ? last - kLongestComment : 0;
  for (size_t at = last + 1; at-- > first;) {
    if (data.substr(at, kEndOfCentralDirectory.size()) != kEndOfCentralDirectory) continue;
    if (at + kEndRecordSize + littleEndian(data, at + 20, 2) != data.size()) continue;
    const uint32_t directorySize = littleEndian(data, at + 12, 4);
    const uint32_t directoryOffset = littleEndian(data, at + 16, 4);
    if (directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) return true;
    return static_cast<uint64_t>(directoryOffset) + directorySize <= at;
  }
  return false;
}

bool isDexFile(std::string_view data) {
  if (data.size() < kDexHeaderSize || data.substr(0, 4) != "dex\n") return false;
  if (!isDigit(data[4]) || !isDigit(data[5]) || !isDigit(data[6]) || data[7] != '\0') return false;
  return littleEndian(data, kDexFileSizeOffset, 4) == data.size();
}

}  // namespace

PayloadKind payloadKind(std::string_view payload) {
  if (payload.substr(0, 2) == "PK" && endsWithEndRecord(payload)) return PayloadKind::kZipArchive;
  if (isDexFile(payload)) return PayloadKind::kDexFile;
  return PayloadKind::kOther;
}

}  // namespace vemo::tool
