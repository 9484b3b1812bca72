#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/com_types.h"

// The data object through which a file manager hands its selection to a
// shell handler, and the file-drop list it offers.
namespace kv::com {

constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);

constexpr uint16_t CF_HDROP = 15;
constexpr uint32_t DVASPECT_CONTENT = 1;
constexpr uint32_t TYMED_HGLOBAL = 1;

struct FORMATETC {
  uint16_t cfFormat = 0;
  void* ptd = nullptr;  // target device; none here
  uint32_t dwAspect = 0;
  int32_t lindex = -1;
  uint32_t tymed = 0;
};

// A storage medium handed out by GetData. The receiver ends it with
// ReleaseStgMedium, which releases pUnkForRelease: the data belongs to the
// object that made it, so it is freed by that object's own code.
struct STGMEDIUM {
  uint32_t tymed = 0;
  const void* hGlobal = nullptr;
  IUnknown* pUnkForRelease = nullptr;
};

class IDataObject : public IUnknown {
 public:
  virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(const FORMATETC* format) = 0;

 protected:
  ~IDataObject() = default;
};

// A file-drop list: the paths one after another, each ended by a zero byte,
// and one more zero byte after the last.
using HDROP = const void*;
constexpr uint32_t kDropFileCount = 0xFFFFFFFFu;

// With `index` kDropFileCount: the number of paths. With a null `buffer`:
// the length of path `index` without its terminator. Otherwise copies at
// most `size` - 1 bytes of the path and a terminator into `buffer` and
// returns the bytes copied. 0 for an index past the end.
uint32_t DragQueryFile(HDROP drop, uint32_t index, char* buffer, uint32_t size);

void ReleaseStgMedium(STGMEDIUM* medium);

// A data object that offers `paths` as a file-drop list (CF_HDROP in an
// HGLOBAL medium, content aspect, index -1). Returned with one reference.
IDataObject* createFileDropDataObject(const std::vector<std::string>& paths);

}  // namespace kv::com
