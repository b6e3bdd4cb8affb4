// Reference counting, parking and the loud failure of the layer's COM objects.
#include "com/object.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "com/faults.h"
#include "com/guid_names.h"
#include "com/trace.h"

namespace quorvel::com {
namespace {

std::atomic<long> live{0};

// Destroyed objects stay here, their memory intact and in reach, so that a late
// Release finds an object marked dead instead of freed memory. They are small once
// their teardown has let go of what they held.
struct ParkedObjects {
  std::mutex mutex;
  std::vector<Object*> objects;
};

ParkedObjects& parked() {
  static ParkedObjects* lot = new ParkedObjects;  // never destroyed: late releases may come during exit
  return *lot;
}

void park(Object* object) {
  ParkedObjects& lot = parked();
  std::lock_guard lock(lot.mutex);
  lot.objects.push_back(object);
}

// Asked only by objectOf(): the answer is the Object itself, which no interface of
// the SDK could give.
constexpr IID IID_LayerObject = {0x51C0A7E1, 0x3D2B, 0x4F6A, {0x9E, 0x11, 0x7C, 0x40, 0x2B, 0x5D, 0x8A, 0x01}};

}  // namespace

long liveObjects() { return live.load(); }

Object::Object(std::string displayName) : displayName_(std::move(displayName)) {
  ++live;
  startTrace();
}

Object::~Object() = default;

ULONG Object::addReference() {
  if (dead_.load()) usedAfterDestruction("AddRef");
  const long before = references_.fetch_add(1);
  if (before <= 0) usedAfterDestruction("AddRef");
  return static_cast<ULONG>(before + 1);
}

ULONG Object::releaseReference() {
  if (dead_.load()) usedAfterDestruction("Release");
  const long before = references_.fetch_sub(1);
  if (before <= 0) usedAfterDestruction("Release");
  if (before == 1) {
    // Dead first, so that whatever teardown releases and that calls back here is
    // caught rather than torn down twice.
    dead_ = true;
    try {
      teardown();
    } catch (...) {
      // Whatever went wrong in letting go, the caller's Release has happened.
    }
    --live;
    park(this);
  }
  return static_cast<ULONG>(before - 1);
}

HRESULT Object::queryInterface(REFIID iid, void** out) {
  if (dead_.load()) usedAfterDestruction("QueryInterface");
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_LayerObject) return queryInterfaceQuietly(iid, out);
  HRESULT injected = S_OK;
  const bool fault = injectedResult("QueryInterface:" + guidName(iid), &injected);
  if (fault && FAILED(injected)) return injected;
  const HRESULT hr = queryInterfaceQuietly(iid, out);
  return fault && SUCCEEDED(hr) ? injected : hr;
}

HRESULT Object::queryInterfaceQuietly(REFIID iid, void** out) {
  if (dead_.load()) usedAfterDestruction("QueryInterface");
  if (!out) return E_POINTER;
  void* found = nullptr;
  if (iid == IID_IUnknown)
    found = identity();
  else if (iid == IID_LayerObject)
    found = this;
  else
    found = findInterface(iid);
  *out = found;
  if (!found) return E_NOINTERFACE;
  addReference();
  return S_OK;
}

std::string Object::displayName() const {
  std::lock_guard<std::mutex> lock(nameMutex_);
  return displayName_;
}

void Object::setDisplayName(std::string name) {
  std::lock_guard<std::mutex> lock(nameMutex_);
  displayName_ = std::move(name);
}

std::string Object::className() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Namespaces say where the class lives, not what it is.
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<' || name[i] == '(') ++depth;
    if (name[i] == '>' || name[i] == ')') --depth;
    if (depth == 0 && name.compare(i, 2, "::") == 0) start = i + 2;
  }
  return name.substr(start);
}

void Object::usedAfterDestruction(const char* call) const {
  std::fprintf(stderr, "[COM] %s of a destroyed %s\n", call, className().c_str());
  std::fflush(stderr);
  std::abort();
}

Object* objectOf(IUnknown* unknown) {
  if (!unknown) return nullptr;
  void* found = nullptr;
  if (FAILED(unknown->QueryInterface(IID_LayerObject, &found)) || !found) return nullptr;
  Object* object = static_cast<Object*>(found);
  object->releaseReference();
  return object;
}

HRESULT queryQuietly(IUnknown* unknown, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!unknown) return E_POINTER;
  if (Object* object = objectOf(unknown)) return object->queryInterfaceQuietly(iid, out);
  return unknown->QueryInterface(iid, out);
}

}  // namespace quorvel::com
