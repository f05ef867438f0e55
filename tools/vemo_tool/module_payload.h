// What vemo-tool checks of a module payload, which the library passes on unchanged: that
// it is something the platform's class loader can load. ART opens a dex path as a zip
// archive or as a single dex file, by its first bytes (art/libdexfile/dex/dex_file_loader.cc,
// DexFileLoader::Open: IsZipMagic, IsMagicValid); on the desktop a payload is a jar, a zip
// archive too.
#pragma once

#include <string_view>

namespace vemo::tool {

enum class PayloadKind {
  kZipArchive,  // "PK" first, and an end of central directory record that ends the data
  kDexFile,     // "dex\n", three digits and a zero byte, and the length its header gives
  kOther,
};

PayloadKind payloadKind(std::string_view payload);

}  // namespace vemo::tool
