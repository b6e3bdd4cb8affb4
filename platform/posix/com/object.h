// The base of every COM object of the layer: one thread-safe reference count, the
// process-wide count of live objects, QueryInterface through the class's own table,
// and a display name.
//
// An object whose last reference goes is torn down but never freed: it stays parked,
// marked dead, until the process ends. A later AddRef, Release or QueryInterface on
// it therefore reaches memory that is still ours and can say so, loudly:
//   [COM] Release of a destroyed Moniker
// on standard error, then abort(). A use after the last Release is a fault in the
// caller that a real system would let pass silently or crash on much later.
//
// A class lists its interfaces once:
//
//   class Moniker final : public com::Implements<IMoniker> {
//     void* findInterface(REFIID iid) override {
//       return iid == IID_IMoniker ? static_cast<IMoniker*>(this) : nullptr;
//     }
//     void teardown() override { ... release what it holds ... }
//   };
//   IMoniker* m = new Moniker(...);   // one reference, the creator's
//
// Its destructor never runs, so everything it owns (references, threads, windows,
// buffers) must be let go in teardown().
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "quorvel/posix/objbase.h"

namespace quorvel::com {

// The objects created and not yet finally released, in the whole process.
long liveObjects();

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ULONG addReference();
  ULONG releaseReference();
  // What the tool's QueryInterface does: the scenario's "QueryInterface:IID_Name"
  // faults apply first.
  HRESULT queryInterface(REFIID iid, void** out);
  // The same without faults, for the layer's own look-ups, which the tool does not
  // count among its calls.
  HRESULT queryInterfaceQuietly(REFIID iid, void** out);

  // What the property frame and messages call the object: a camera's name, a pin's.
  std::string displayName() const;
  void setDisplayName(std::string name);
  // The class's own name, as messages show it ("Moniker").
  std::string className() const;
  bool destroyed() const { return dead_.load(); }

 protected:
  explicit Object(std::string displayName = {});
  virtual ~Object();  // never runs; see teardown()

  // The interface pointer for `iid`, or null; no reference is added. IID_IUnknown is
  // answered before this is asked.
  virtual void* findInterface(REFIID iid) = 0;
  // The one IUnknown pointer that identifies the object.
  virtual IUnknown* identity() = 0;
  // Runs once, on the thread of the final Release, before the object is parked.
  virtual void teardown() {}

 private:
  [[noreturn]] void usedAfterDestruction(const char* call) const;

  std::atomic<long> references_{1};
  std::atomic<bool> dead_{false};
  mutable std::mutex nameMutex_;
  std::string displayName_;
};

// IUnknown for every interface the class implements, answered by the one Object. List
// only the most derived interfaces (IBaseFilter, not also IMediaFilter and IPersist);
// findInterface still answers for their bases.
template <class First, class... Rest>
class Implements : public Object, public First, public Rest... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return queryInterface(iid, out); }
  ULONG STDMETHODCALLTYPE AddRef() override { return addReference(); }
  ULONG STDMETHODCALLTYPE Release() override { return releaseReference(); }

 protected:
  using Object::Object;
  IUnknown* identity() override { return static_cast<First*>(this); }
};

// The layer's object behind an interface pointer, or null when it is none of ours.
// No reference is taken: the caller must hold one on `unknown`.
Object* objectOf(IUnknown* unknown);
// QueryInterface without the scenario's faults, for the layer's own look-ups.
HRESULT queryQuietly(IUnknown* unknown, REFIID iid, void** out);

}  // namespace quorvel::com
