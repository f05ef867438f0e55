// The asset half of libandroid.so for the desktop. A Java AssetManager stand-in names a
// directory (`root`) and, for tests, a cap on one read (`maxReadBytes`); the native
// manager is a copy of those two fields.
#include <android/asset_manager.h>
#include <android/asset_manager_jni.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AAssetManager {
  std::string root;
  int maxReadBytes;
};

struct AAsset {
  int fd;
  off_t length;
  int maxReadBytes;
};

namespace {

// Android's native manager lives as long as its Java object. The stand-in keeps one
// manager per distinct (root, maxReadBytes) for the life of the process instead, so a
// pointer handed out never dangles; tests make only a handful.
AAssetManager* internManager(std::string root, int maxReadBytes) {
  static std::mutex mutex;
  static auto* managers = new std::vector<std::unique_ptr<AAssetManager>>();
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& manager : *managers) {
    if (manager->root == root && manager->maxReadBytes == maxReadBytes) return manager.get();
  }
  managers->push_back(std::make_unique<AAssetManager>(AAssetManager{std::move(root), maxReadBytes}));
  return managers->back().get();
}

// Names that would leave the asset directory are refused, as Android never serves them.
bool isSafeAssetName(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" {

AAssetManager* AAssetManager_fromJava(JNIEnv* env, jobject assetManager) {
  if (assetManager == nullptr) return nullptr;
  jclass type = env->GetObjectClass(assetManager);
  jfieldID rootField = env->GetFieldID(type, "root", "Ljava/lang/String;");
  if (rootField == nullptr) return nullptr;
  jfieldID maxReadField = env->GetFieldID(type, "maxReadBytes", "I");
  if (maxReadField == nullptr) return nullptr;
  auto root = static_cast<jstring>(env->GetObjectField(assetManager, rootField));
  const jint maxReadBytes = env->GetIntField(assetManager, maxReadField);
  if (root == nullptr) return nullptr;
  const char* chars = env->GetStringUTFChars(root, nullptr);
  if (chars == nullptr) return nullptr;
  std::string rootPath(chars);
  env->ReleaseStringUTFChars(root, chars);
  env->DeleteLocalRef(root);
  env->DeleteLocalRef(type);
  return internManager(std::move(rootPath), maxReadBytes < 0 ? 0 : maxReadBytes);
}

AAsset* AAssetManager_open(AAssetManager* manager, const char* filename, int) {
  if (manager == nullptr || filename == nullptr || !isSafeAssetName(filename)) return nullptr;
  const std::string path = manager->root + "/" + filename;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  return new AAsset{fd, info.st_size, manager->maxReadBytes};
}

off_t AAsset_getLength(AAsset* asset) { return asset->length; }

int AAsset_read(AAsset* asset, void* buffer, size_t count) {
  if (asset->maxReadBytes > 0 && count > static_cast<size_t>(asset->maxReadBytes)) {
    count = static_cast<size_t>(asset->maxReadBytes);
  }
  if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
  // Like Android's, one call fills as much of the request as the asset holds.
  size_t done = 0;
  while (done < count) {
    const ssize_t n = read(asset->fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? static_cast<int>(done) : -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

void AAsset_close(AAsset* asset) {
  if (asset == nullptr) return;
  close(asset->fd);
  delete asset;
}

}  // extern "C"
