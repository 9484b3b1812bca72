/*
 * Builds an in-memory data object that offers a list of file paths as a file-drop list, and reads
 * such lists back. The constructor flattens the paths once. Each GetData call copies that buffer
 * into a fresh reference-counted block. The block's bytes go into the medium and its reference
 * becomes pUnkForRelease, so ReleaseStgMedium frees exactly that copy. DragQueryFile and dropPath
 * walk the flat list by its terminators, never needing its length.
 */
#include "platform/com/data_object.h"

#include <atomic>
#include <cstring>
#include <new>

namespace kv::com {

namespace {

// Walks the list to path `index`; null past the end.
const char* dropPath(HDROP drop, uint32_t index) {
  const char* at = static_cast<const char*>(drop);
  // Example: for the bytes "a\0bc\0\0", index 1 skips "a" and its terminator and returns "bc".
  // Index 2 meets the final zero byte and gets null. An empty list is only that final byte, so
  // every index is past the end.
  for (uint32_t i = 0; *at != '\0'; ++i) {
    if (i == index) return at;
    at += std::strlen(at) + 1;
  }
  return nullptr;
}

// The bytes of one drop list, freed when the receiver releases the medium.
class DropListBlock final : public IUnknown {
 public:
  explicit DropListBlock(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
  const char* data() const { return bytes_.data(); }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    *object = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  // Counts start at 1 for whoever called new, and the private destructor leaves Release as the
  // only way to end the object.
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  ~DropListBlock() = default;
  std::vector<char> bytes_;
  std::atomic<uint32_t> references_{1};
};

bool offersDropList(const FORMATETC* format) {
  // tymed is a mask of acceptable media, so any request that includes TYMED_HGLOBAL qualifies; the
  // other fields must match exactly.
  return format != nullptr && format->cfFormat == CF_HDROP && format->ptd == nullptr &&
         format->dwAspect == DVASPECT_CONTENT && format->lindex == -1 && (format->tymed & TYMED_HGLOBAL) != 0;
}

class FileDropDataObject final : public IDataObject {
 public:
  explicit FileDropDataObject(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      // A path cannot hold a zero byte; one that does would split in two.
      list_.insert(list_.end(), path.begin(), path.end());
      list_.push_back('\0');
    }
    // With no paths the list is this single byte.
    list_.push_back('\0');
  }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IDataObject)) return E_NOINTERFACE;
    *object = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
    if (medium == nullptr) return E_POINTER;
    *medium = STGMEDIUM{};
    if (!offersDropList(format)) return DV_E_FORMATETC;
    // The constructor takes its vector by value, so each medium gets its own copy of list_.
    auto* block = new (std::nothrow) DropListBlock(list_);
    if (block == nullptr) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block->data();
    medium->pUnkForRelease = block;
    return S_OK;
  }
  HRESULT QueryGetData(const FORMATETC* format) override {
    return offersDropList(format) ? S_OK : DV_E_FORMATETC;
  }

 private:
  ~FileDropDataObject() = default;
  std::vector<char> list_;
  std::atomic<uint32_t> references_{1};
};

}  // namespace

uint32_t DragQueryFile(HDROP drop, uint32_t index, char* buffer, uint32_t size) {
  if (drop == nullptr) return 0;
  // Checked before any lookup, so kDropFileCount is never walked as an index.
  if (index == kDropFileCount) {
    uint32_t count = 0;
    while (dropPath(drop, count) != nullptr) ++count;
    return count;
  }
  const char* path = dropPath(drop, index);
  if (path == nullptr) return 0;
  const size_t length = std::strlen(path);
  if (buffer == nullptr) return static_cast<uint32_t>(length);
  if (size == 0) return 0;
  // Room is kept for the terminator: with size 4 and the path "abcdef", "abc" and a zero are
  // written and 3 is returned.
  const size_t copied = length < size - 1 ? length : size - 1;
  std::memcpy(buffer, path, copied);
  buffer[copied] = '\0';
  return static_cast<uint32_t>(copied);
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (medium == nullptr) return;
  if (medium->pUnkForRelease != nullptr) medium->pUnkForRelease->Release();
  *medium = STGMEDIUM{};
}

IDataObject* createFileDropDataObject(const std::vector<std::string>& paths) {
  return new (std::nothrow) FileDropDataObject(paths);
}

}  // namespace kv::com
