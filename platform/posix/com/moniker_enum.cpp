// IEnumMoniker over a fixed list of devices: Next gives S_OK only when it filled every
// slot asked for, Skip S_OK only when it could skip them all.
#include <mutex>

#include "com/device_enumerator.h"
#include "com/faults.h"
#include "com/object.h"

namespace quorvel::com {
namespace {

// The device list is shared and const; position_ is the only state that changes, and mutex_ guards
// it. Clones share the list but each moves through it on its own.
class MonikerEnum final : public Implements<IEnumMoniker> {
 public:
  MonikerEnum(DeviceList devices, std::size_t position)
      : Implements("Video Input Devices"), devices_(std::move(devices)), position_(position) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG celt, IMoniker** rgelt, ULONG* fetched) override {
    // The count may be left out only when at most one moniker is asked for, since the result code
    // then tells the whole story.
    if (!rgelt || (celt > 1 && !fetched)) return E_POINTER;
    HRESULT injected = S_OK;
    const bool fault = injectedResult("IEnumMoniker::Next", &injected);
    if (fault && FAILED(injected)) {
      // A failed call empties every slot and leaves position_ alone, so a retry starts at the same
      // camera.
      for (ULONG i = 0; i < celt; ++i) rgelt[i] = nullptr;
      if (fetched) *fetched = 0;
      return injected;
    }
    ULONG got = 0;
    {
      // The lock is held for the whole batch, so concurrent callers never get the same position.
      // With 3 cameras, position 2 and celt 2, one moniker is made, got is 1, position_ becomes 3
      // and the answer is S_FALSE.
      std::lock_guard<std::mutex> lock(mutex_);
      while (got < celt && position_ < devices_->size()) rgelt[got++] = newDeviceMoniker((*devices_)[position_++]);
    }
    if (fetched) *fetched = got;
    if (fault) return injected;
    return got == celt ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
    HRESULT injected = S_OK;
    const bool fault = injectedResult("IEnumMoniker::Skip", &injected);
    if (fault && FAILED(injected)) return injected;
    bool all = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // position_ starts at 0 or is copied from another enumerator and never passes the end, so
      // this cannot wrap. Skipping 5 with 3 remaining moves to the end and gives S_FALSE.
      const std::size_t remaining = devices_->size() - position_;
      all = celt <= remaining;
      position_ += all ? celt : remaining;
    }
    if (fault) return injected;
    return all ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE Reset() override {
    HRESULT injected = S_OK;
    const bool fault = injectedResult("IEnumMoniker::Reset", &injected);
    if (fault && FAILED(injected)) return injected;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      position_ = 0;
    }
    return fault ? injected : S_OK;
  }

  HRESULT STDMETHODCALLTYPE Clone(IEnumMoniker** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT injected = S_OK;
    const bool fault = injectedResult("IEnumMoniker::Clone", &injected);
    if (fault && FAILED(injected)) return injected;
    std::size_t position = 0;
    {
      // Only the read of the position needs the lock; the new enumerator is made after it is
      // released.
      std::lock_guard<std::mutex> lock(mutex_);
      position = position_;
    }
    *out = newMonikerEnum(devices_, position);
    return fault ? injected : S_OK;
  }

 private:
  void* findInterface(REFIID iid) override {
    return iid == IID_IEnumMoniker ? static_cast<IEnumMoniker*>(this) : nullptr;
  }
  // Drops only this enumerator's share of the list; clones keep theirs.
  void teardown() override { devices_.reset(); }

  DeviceList devices_;
  std::mutex mutex_;
  std::size_t position_;
};

}  // namespace

IEnumMoniker* newMonikerEnum(DeviceList devices, std::size_t position) {
  return new MonikerEnum(std::move(devices), position);
}

}  // namespace quorvel::com
