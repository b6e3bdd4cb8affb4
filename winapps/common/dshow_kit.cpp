/*
 * Supplies the COM side of DirectShow filters: pins, enumerators, the filter's states, a class
 * factory and registry entries, while subclasses fill in formats and sample handling through
 * hooks. An output pin's Connect offers types to the receiver until one is taken, then
 * completeConnect settles the allocator both sides share. Pause readies the pins, Run sets the
 * start time, and Stop shuts the pins down again. Pins have no reference count of their own but
 * use the filter's. The state lock covers connections and state changes, and connecting or
 * disconnecting is refused unless the filter is stopped; a separate lock covers the clock and
 * start time.
 */
#include "dshow_kit.h"

#include <olectl.h>

#include <cstring>

namespace quorvel::winapps {
namespace {

// Filters count here from constructor to destructor, and LockServer adds or drops one.
std::atomic<long> moduleCount{0};

// Empties the pointer before releasing, so that code run by the Release cannot reach the object
// through it again. A null pointer is left alone, which makes repeated calls harmless.
template <typename T>
void clear(T*& p) {
  if (p) {
    T* q = p;
    p = nullptr;
    q->Release();
  }
}

// An enumerator of COM items over a list that its owner gives afresh for each call:
// the position is all it keeps. Subclasses say how many items there are, fetch one,
// and clone themselves.
template <typename I, const IID* Iid, typename Item>
class Enumerator : public I {
 public:
  explicit Enumerator(std::size_t at) : at_(at) {}
  virtual ~Enumerator() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == *Iid) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the object, and refs_ with it, is gone after the
    // delete.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP Next(ULONG count, Item* items, ULONG* fetched) override {
    // A caller may leave out `fetched` only when asking for one item, since the return code then
    // says whether it came.
    if (!items || (count > 1 && !fetched)) return E_POINTER;
    const std::size_t total = size();
    ULONG n = 0;
    // The position moves only after a successful fetch, so an item that could not be made is tried
    // again by the next call.
    while (n < count && at_ < total && fetch(at_, &items[n])) {
      ++at_;
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    const std::size_t total = size();
    // Landing exactly on the end is still a success. With 2 items and the position at 1, Skip(1)
    // gives 2 and S_OK, while Skip(2) gives 3, which is cut back to 2 with S_FALSE.
    at_ += count;
    if (at_ > total) {
      at_ = total;
      return S_FALSE;
    }
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    at_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(I** out) override {
    if (!out) return E_POINTER;
    *out = cloneAt(at_);
    return S_OK;
  }

 protected:
  virtual std::size_t size() = 0;
  virtual bool fetch(std::size_t index, Item* item) = 0;
  virtual I* cloneAt(std::size_t at) = 0;

 private:
  // Starts at 1: the creator already owns a reference, which is why new enumerators are handed out
  // without an AddRef.
  std::atomic<ULONG> refs_{1};
  std::size_t at_;
};

// The pins of a filter, counted on the filter, in the filter's own order.
class PinEnum final : public Enumerator<IEnumPins, &IID_IEnumPins, IPin*> {
 public:
  // Holding the filter is enough to keep its pins, because their lifetime is the filter's.
  PinEnum(Filter* filter, std::size_t at) : Enumerator(at), filter_(filter) { filter_->AddRef(); }
  ~PinEnum() override { filter_->Release(); }

 protected:
  std::size_t size() override { return filter_->pins().size(); }
  bool fetch(std::size_t index, IPin** item) override {
    *item = filter_->pins()[index];
    (*item)->AddRef();
    return true;
  }
  IEnumPins* cloneAt(std::size_t at) override { return new PinEnum(filter_, at); }

 private:
  Filter* filter_;
};

// A pin's proposals, each handed out as a new copy the caller frees.
class TypeEnum final : public Enumerator<IEnumMediaTypes, &IID_IEnumMediaTypes, AM_MEDIA_TYPE*> {
 public:
  TypeEnum(Pin* pin, std::size_t at) : Enumerator(at), pin_(pin) { pin_->AddRef(); }
  ~TypeEnum() override { pin_->Release(); }

 protected:
  std::size_t size() override {
    std::vector<AM_MEDIA_TYPE> all = pin_->proposals();
    // proposals() hands over format blocks that have to be freed even when only the number is
    // wanted. Freeing empties the elements but leaves the vector's length as it was.
    for (AM_MEDIA_TYPE& t : all) freeMediaType(t);
    return all.size();
  }
  bool fetch(std::size_t index, AM_MEDIA_TYPE** item) override {
    std::vector<AM_MEDIA_TYPE> all = pin_->proposals();
    bool ok = false;
    if (index < all.size()) {
      auto* t = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
      // A failed copy leaves no format block or interface behind, so only the outer struct has to
      // be freed below.
      ok = t && SUCCEEDED(copyMediaType(t, all[index]));
      if (ok)
        *item = t;
      else
        CoTaskMemFree(t);
    }
    for (AM_MEDIA_TYPE& t : all) freeMediaType(t);
    return ok;
  }
  IEnumMediaTypes* cloneAt(std::size_t at) override { return new TypeEnum(pin_, at); }

 private:
  Pin* pin_;
};

// GUID_NULL stands for "any", so a type with one of the three left open is only a filter on
// proposals and not something to connect with.
bool fullySpecified(const AM_MEDIA_TYPE& t) {
  return t.majortype != GUID_NULL && t.subtype != GUID_NULL && t.formattype != GUID_NULL;
}

}  // namespace

void moduleAddRef() { ++moduleCount; }
void moduleRelease() { --moduleCount; }
bool moduleInUse() { return moduleCount.load() != 0; }

// Frees what the struct points to, not the struct itself. The pointers are reset, so a second call
// does nothing; the GUIDs and the other fields stay.
void freeMediaType(AM_MEDIA_TYPE& type) {
  if (type.cbFormat) CoTaskMemFree(type.pbFormat);
  type.cbFormat = 0;
  type.pbFormat = nullptr;
  if (type.pUnk) {
    type.pUnk->Release();
    type.pUnk = nullptr;
  }
}

// Makes a deep copy, with its own format block and its own reference on pUnk. Whatever `to` owned
// before is overwritten without being freed, so callers free it first.
HRESULT copyMediaType(AM_MEDIA_TYPE* to, const AM_MEDIA_TYPE& from) {
  *to = from;
  if (from.cbFormat) {
    to->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from.cbFormat));
    if (!to->pbFormat) {
      // The plain struct copy left `to` with the pointers of `from`. They are dropped here so that
      // freeing the failed copy cannot release what the source still owns.
      to->cbFormat = 0;
      to->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(to->pbFormat, from.pbFormat, from.cbFormat);
  } else {
    to->pbFormat = nullptr;
  }
  if (to->pUnk) to->pUnk->AddRef();
  return S_OK;
}

// Overwrites `type` without freeing it, so it must not own a format block on entry. A caller can
// tell that memory ran out from a null pbFormat.
void makeVideoType(AM_MEDIA_TYPE* type, const GUID& subtype, int width, int height, double fps) {
  std::memset(type, 0, sizeof *type);
  const bool yuy2 = subtype == MEDIASUBTYPE_YUY2;
  // A negative height marks top-down rows and is passed on as such in biHeight; sizes need its
  // absolute value.
  const long absHeight = height < 0 ? -height : height;
  // YUY2 takes 2 bytes a pixel; every other subtype is treated as 24-bit, with rows padded to 4
  // bytes. A width of 321 gives 963 bytes, rounded up to 964.
  const long stride = yuy2 ? width * 2L : ((width * 3L + 3) & ~3L);
  type->majortype = MEDIATYPE_Video;
  type->subtype = subtype;
  type->bFixedSizeSamples = TRUE;
  type->bTemporalCompression = FALSE;
  type->lSampleSize = static_cast<ULONG>(stride * absHeight);
  type->formattype = FORMAT_VideoInfo;
  type->cbFormat = sizeof(VIDEOINFOHEADER);
  type->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
  if (!type->pbFormat) {
    type->cbFormat = 0;
    return;
  }
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
  std::memset(info, 0, sizeof *info);
  // Counted in units of 100 ns and rounded: 30 frames a second give 333333. A rate of zero gives 0
  // instead of a division by zero.
  info->AvgTimePerFrame = fps > 0 ? static_cast<REFERENCE_TIME>(10000000.0 / fps + 0.5) : 0;
  info->dwBitRate = static_cast<DWORD>(type->lSampleSize * 8.0 * fps);
  BITMAPINFOHEADER& bih = info->bmiHeader;
  bih.biSize = sizeof bih;
  bih.biWidth = width;
  bih.biHeight = height;
  bih.biPlanes = 1;
  bih.biBitCount = yuy2 ? 16 : 24;
  bih.biCompression = yuy2 ? MAKEFOURCC('Y', 'U', 'Y', '2') : BI_RGB;
  bih.biSizeImage = type->lSampleSize;
}

// Open fields of `wanted` match anything. The format blocks are not compared, so size and frame
// rate play no part here.
bool typeMatches(const AM_MEDIA_TYPE& wanted, const AM_MEDIA_TYPE& offered) {
  if (wanted.majortype != GUID_NULL && wanted.majortype != offered.majortype) return false;
  if (wanted.subtype != GUID_NULL && wanted.subtype != offered.subtype) return false;
  if (wanted.formattype != GUID_NULL && wanted.formattype != offered.formattype) return false;
  return true;
}

// ---- Pin ------------------------------------------------------------------------

Pin::Pin(Filter* filter, PIN_DIRECTION direction, const wchar_t* name)
    : filter_(filter), direction_(direction), name_(name) {}

Pin::~Pin() {
  clear(peer_);
  freeMediaType(type_);
}

STDMETHODIMP Pin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *out = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// Counting on the filter means that a pointer to a pin keeps the whole filter alive, and that
// releasing a pin never deletes the pin alone.
STDMETHODIMP_(ULONG) Pin::AddRef() { return filter_->AddRef(); }
STDMETHODIMP_(ULONG) Pin::Release() { return filter_->Release(); }

// Called by Connect with the state lock held. The receiver has to agree first; peer and type are
// then stored before completeConnect runs, so that its override can use them.
HRESULT Pin::tryConnect(IPin* receiver, const AM_MEDIA_TYPE& type) {
  if (!accepts(type)) return VFW_E_TYPE_NOT_ACCEPTED;
  HRESULT hr = receiver->ReceiveConnection(this, &type);
  if (FAILED(hr)) return hr;
  peer_ = receiver;
  peer_->AddRef();
  freeMediaType(type_);
  copyMediaType(&type_, type);
  hr = completeConnect(receiver);
  if (FAILED(hr)) {
    // The receiver already considers itself connected, so both sides are undone. Otherwise the
    // next proposal would meet VFW_E_ALREADY_CONNECTED.
    receiver->Disconnect();
    breakConnect();
    clear(peer_);
    freeMediaType(type_);
    std::memset(&type_, 0, sizeof type_);
  }
  return hr;
}

STDMETHODIMP Pin::Connect(IPin* receiver, const AM_MEDIA_TYPE* wanted) {
  if (!receiver) return E_POINTER;
  if (direction_ != PINDIR_OUTPUT) return E_UNEXPECTED;
  std::lock_guard lock(filter_->stateLock());
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  // A complete type is the caller's decision: it is tried alone, with no fallback to other
  // proposals.
  if (wanted && fullySpecified(*wanted)) return tryConnect(receiver, *wanted);

  // Our own proposals first, then the receiver's, each as far as `wanted` allows.
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  std::vector<AM_MEDIA_TYPE> ours = proposals();
  bool done = false;
  // The loop runs on after a success because the remaining proposals still have to be freed.
  for (AM_MEDIA_TYPE& t : ours) {
    if (!done && (!wanted || typeMatches(*wanted, t))) {
      last = tryConnect(receiver, t);
      done = SUCCEEDED(last);
    }
    freeMediaType(t);
  }
  if (done) return S_OK;
  IEnumMediaTypes* theirs = nullptr;
  if (SUCCEEDED(receiver->EnumMediaTypes(&theirs)) && theirs) {
    AM_MEDIA_TYPE* t = nullptr;
    while (!done && theirs->Next(1, &t, nullptr) == S_OK) {
      if (!wanted || typeMatches(*wanted, *t)) {
        last = tryConnect(receiver, *t);
        done = SUCCEEDED(last);
      }
      // The enumerator gives the caller both the format block and the struct around it, hence the
      // two frees.
      freeMediaType(*t);
      CoTaskMemFree(t);
    }
    theirs->Release();
  }
  return done ? S_OK : last;
}

// The input pin's half of a connection. No allocator is settled here; the output pin brings one
// afterwards through NotifyAllocator.
STDMETHODIMP Pin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  if (direction_ != PINDIR_INPUT) return E_UNEXPECTED;
  std::lock_guard lock(filter_->stateLock());
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!accepts(*type)) return VFW_E_TYPE_NOT_ACCEPTED;
  peer_ = connector;
  peer_->AddRef();
  freeMediaType(type_);
  copyMediaType(&type_, *type);
  return S_OK;
}

STDMETHODIMP Pin::Disconnect() {
  std::lock_guard lock(filter_->stateLock());
  if (filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!peer_) return S_FALSE;
  // The hook runs while peer_ and type_ are still set. Clearing the whole type afterwards also
  // removes the GUIDs, which freeMediaType leaves.
  breakConnect();
  clear(peer_);
  freeMediaType(type_);
  std::memset(&type_, 0, sizeof type_);
  return S_OK;
}

STDMETHODIMP Pin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  std::lock_guard lock(filter_->stateLock());
  *pin = peer_;
  if (!peer_) return VFW_E_NOT_CONNECTED;
  peer_->AddRef();
  return S_OK;
}

STDMETHODIMP Pin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  std::lock_guard lock(filter_->stateLock());
  if (!peer_) {
    std::memset(type, 0, sizeof *type);
    return VFW_E_NOT_CONNECTED;
  }
  // The caller gets its own copy and has to free the format block.
  return copyMediaType(type, type_);
}

STDMETHODIMP Pin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = filter_;
  // The caller receives a counted reference to the filter and has to release it.
  filter_->AddRef();
  info->dir = direction_;
  lstrcpynW(info->achName, name_.c_str(), MAX_PIN_NAME);
  return S_OK;
}

STDMETHODIMP Pin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

// The id is the pin's name, which FindPin compares again, so two pins of one filter need different
// names. The caller frees the string with CoTaskMemFree.
STDMETHODIMP Pin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  const std::size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, name_.c_str(), bytes);
  return S_OK;
}

STDMETHODIMP Pin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  return accepts(*type) ? S_OK : S_FALSE;
}

STDMETHODIMP Pin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  *types = new TypeEnum(this, 0);
  return S_OK;
}

// DirectShow takes E_NOTIMPL here to mean that every input pin is linked to every output pin.
STDMETHODIMP Pin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
// End of stream and flushes travel downstream, so only an input pin can be the target of these
// calls.
STDMETHODIMP Pin::EndOfStream() { return direction_ == PINDIR_INPUT ? S_OK : E_UNEXPECTED; }
STDMETHODIMP Pin::BeginFlush() { return direction_ == PINDIR_INPUT ? S_OK : E_UNEXPECTED; }
STDMETHODIMP Pin::EndFlush() { return direction_ == PINDIR_INPUT ? S_OK : E_UNEXPECTED; }
STDMETHODIMP Pin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

// ---- OutputPin --------------------------------------------------------------------

HRESULT OutputPin::completeConnect(IPin* receiver) {
  HRESULT hr = receiver->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input_));
  if (FAILED(hr)) return VFW_E_NO_TRANSPORT;
  ALLOCATOR_PROPERTIES wanted{};
  // The result may be ignored because `wanted` starts as zeros: a receiver that answers E_NOTIMPL,
  // as InputPin does, leaves our own buffer count, an alignment of 1 and no prefix.
  input_->GetAllocatorRequirements(&wanted);
  ALLOCATOR_PROPERTIES props{};
  props.cBuffers = wanted.cBuffers > bufferCount() ? wanted.cBuffers : bufferCount();
  props.cbBuffer = bufferBytes();
  props.cbAlign = wanted.cbAlign > 0 ? wanted.cbAlign : 1;
  props.cbPrefix = wanted.cbPrefix;
  // The receiver's own allocator if it has one that takes our sizes, else a plain
  // memory allocator of the system's.
  IMemAllocator* candidate = nullptr;
  for (int attempt = 0; attempt < 2 && !allocator_; ++attempt) {
    if (attempt == 0)
      hr = input_->GetAllocator(&candidate);
    else
      hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(&candidate));
    if (FAILED(hr) || !candidate) continue;
    ALLOCATOR_PROPERTIES actual{};
    // SetProperties can succeed with sizes other than those asked for, so the actual buffer size
    // is checked as well. On success the candidate's reference passes to allocator_; otherwise it
    // is released before the second attempt.
    if (SUCCEEDED(candidate->SetProperties(&props, &actual)) && actual.cbBuffer >= props.cbBuffer &&
        SUCCEEDED(input_->NotifyAllocator(candidate, FALSE)))
      allocator_ = candidate;
    else
      candidate->Release();
    candidate = nullptr;
  }
  if (!allocator_) {
    clear(input_);
    return VFW_E_NO_ALLOCATOR;
  }
  return S_OK;
}

void OutputPin::breakConnect() {
  clear(allocator_);
  clear(input_);
}

// A pin without an allocator reports success, so an unconnected output does not keep the filter
// from pausing.
HRESULT OutputPin::activate() { return allocator_ ? allocator_->Commit() : S_OK; }

void OutputPin::deactivate() {
  // Decommitting also makes a thread that is blocked in GetBuffer return with an error, so it can
  // notice the stop.
  if (allocator_) allocator_->Decommit();
}

HRESULT OutputPin::getBuffer(IMediaSample** sample) {
  *sample = nullptr;
  if (!allocator_) return VFW_E_NOT_CONNECTED;
  // With no flags set, this waits until a buffer is free.
  return allocator_->GetBuffer(sample, nullptr, nullptr, 0);
}

HRESULT OutputPin::deliver(IMediaSample* sample) {
  if (!input_) return VFW_E_NOT_CONNECTED;
  return input_->Receive(sample);
}

HRESULT OutputPin::deliverEndOfStream() { return peer_ ? peer_->EndOfStream() : VFW_E_NOT_CONNECTED; }

// ---- InputPin -------------------------------------------------------------------

InputPin::~InputPin() { clear(allocator_); }

// IMemInputPin is a second base with its own address in the object, so it needs its own cast; the
// rest is left to Pin.
STDMETHODIMP InputPin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IMemInputPin) {
    *out = static_cast<IMemInputPin*>(this);
    AddRef();
    return S_OK;
  }
  return Pin::QueryInterface(iid, out);
}

STDMETHODIMP InputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  std::lock_guard lock(filter_->stateLock());
  // Made at the first request and then kept, so repeated calls give out the same allocator.
  if (!allocator_) {
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  reinterpret_cast<void**>(&allocator_));
    if (FAILED(hr)) return hr;
  }
  *allocator = allocator_;
  allocator_->AddRef();
  return S_OK;
}

STDMETHODIMP InputPin::NotifyAllocator(IMemAllocator* allocator, BOOL) {
  if (!allocator) return E_POINTER;
  std::lock_guard lock(filter_->stateLock());
  // AddRef comes before the release of the old one because both can be the same object, for
  // instance when the output pin returns the allocator that GetAllocator gave it.
  allocator->AddRef();
  clear(allocator_);
  allocator_ = allocator;
  return S_OK;
}

STDMETHODIMP InputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

STDMETHODIMP InputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // Takes no state lock, so a sample that arrives once Stop has changed the state is refused
  // instead of waiting for Stop to finish.
  if (filter_->state() == State_Stopped) return VFW_E_WRONG_STATE;
  return receive(sample);
}

STDMETHODIMP InputPin::ReceiveMultiple(IMediaSample** samples, long count, long* done) {
  if (!samples || !done) return E_POINTER;
  *done = 0;
  HRESULT hr = S_OK;
  // Any result but S_OK ends the batch, S_FALSE included, and the sample that caused it is not
  // counted in `done`.
  while (*done < count && hr == S_OK) {
    hr = Receive(samples[*done]);
    if (hr == S_OK) ++*done;
  }
  return hr;
}

STDMETHODIMP InputPin::ReceiveCanBlock() { return S_OK; }

// Dropping the allocator makes the next connection negotiate afresh.
void InputPin::breakConnect() { clear(allocator_); }

// ---- Filter ---------------------------------------------------------------------

Filter::Filter(const CLSID& clsid) : clsid_(clsid) { moduleAddRef(); }

Filter::~Filter() {
  clear(clock_);
  moduleRelease();
}

STDMETHODIMP Filter::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
    *out = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) Filter::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) Filter::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP Filter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

// The state changes first, so that input pins refuse new samples. onStopping then runs while the
// pins are still active, and onStopped once they have been shut down.
STDMETHODIMP Filter::Stop() {
  std::lock_guard lock(stateLock_);
  if (state_ == State_Stopped) return S_OK;
  state_ = State_Stopped;
  onStopping();
  for (Pin* pin : pins()) pin->deactivate();
  onStopped();
  return S_OK;
}

STDMETHODIMP Filter::Pause() {
  std::lock_guard lock(stateLock_);
  if (state_ == State_Stopped) {
    for (Pin* pin : pins()) {
      const HRESULT hr = pin->activate();
      if (FAILED(hr)) {
        // Deactivates all pins, including those that were not reached, so deactivate must cope
        // with a pin that was never activated.
        for (Pin* p : pins()) p->deactivate();
        return hr;
      }
    }
  }
  state_ = State_Paused;
  // Runs on every Pause, also from running or when already paused, so the hook must bear repeated
  // calls.
  onPause();
  // A live source gives no samples while paused; this success code tells the graph not to wait for
  // one.
  return live() ? VFW_S_CANT_CUE : S_OK;
}

STDMETHODIMP Filter::Run(REFERENCE_TIME start) {
  std::lock_guard lock(stateLock_);
  if (state_ == State_Stopped) {
    // Pause takes the state lock again, so the lock has to be recursive. Its VFW_S_CANT_CUE is a
    // success code and passes the check below.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  {
    std::lock_guard clockLock(clockLock_);
    // Set before onRun, so that whatever the hook starts already gets stream times measured from
    // the new start.
    start_ = start;
  }
  state_ = State_Running;
  onRun();
  return S_OK;
}

STDMETHODIMP Filter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = state_;
  return live() && *state == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

STDMETHODIMP Filter::SetSyncSource(IReferenceClock* clock) {
  std::lock_guard lock(clockLock_);
  // AddRef first, since the new clock may be the one already held. A null clock is allowed and
  // leaves the filter without one.
  if (clock) clock->AddRef();
  clear(clock_);
  clock_ = clock;
  return S_OK;
}

STDMETHODIMP Filter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  std::lock_guard lock(clockLock_);
  *clock = clock_;
  if (clock_) clock_->AddRef();
  return S_OK;
}

// Stream time is clock time minus the start passed to Run: a clock at 5000000 and a start of
// 3000000 give 2000000, or 0.2 s. Without a clock, or if it fails, `now` stays untouched. Only the
// clock lock is taken, so this does not wait for a state change.
bool Filter::streamTime(REFERENCE_TIME* now) {
  std::lock_guard lock(clockLock_);
  if (!clock_) return false;
  REFERENCE_TIME t = 0;
  if (FAILED(clock_->GetTime(&t))) return false;
  *now = t - start_;
  return true;
}

STDMETHODIMP Filter::EnumPins(IEnumPins** out) {
  if (!out) return E_POINTER;
  *out = new PinEnum(this, 0);
  return S_OK;
}

STDMETHODIMP Filter::FindPin(LPCWSTR id, IPin** out) {
  if (!id || !out) return E_POINTER;
  for (Pin* pin : pins())
    if (pin->name() == id) {
      *out = pin;
      pin->AddRef();
      return S_OK;
    }
  *out = nullptr;
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP Filter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  std::lock_guard lock(stateLock_);
  lstrcpynW(info->achName, graphName_.c_str(), MAX_FILTER_NAME);
  info->pGraph = graph_;
  if (graph_) graph_->AddRef();
  return S_OK;
}

STDMETHODIMP Filter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  std::lock_guard lock(stateLock_);
  // Kept without an AddRef: the graph holds its filters, and a counted reference back would form a
  // cycle that keeps both alive.
  graph_ = graph;
  graphName_ = name ? name : L"";
  return S_OK;
}

STDMETHODIMP Filter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

// ---- ClassFactory -------------------------------------------------------------------

STDMETHODIMP ClassFactory::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) ClassFactory::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  IUnknown* made = nullptr;
  HRESULT hr = make_(clsid_, &made);
  if (FAILED(hr)) return hr;
  // The new object arrives with one reference. QueryInterface adds the caller's and the Release
  // drops ours, so an object that lacks the interface is destroyed right here.
  hr = made->QueryInterface(iid, out);
  made->Release();
  return hr;
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock) {
  if (lock)
    moduleAddRef();
  else
    moduleRelease();
  return S_OK;
}

// ---- registration -------------------------------------------------------------------

std::wstring guidText(const GUID& guid) {
  // A GUID in braces takes 38 characters and the terminator, so 64 is ample.
  wchar_t text[64];
  StringFromGUID2(guid, text, 64);
  return text;
}

std::wstring widen(const std::string& utf8) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is handled first. The
  // first call below measures, the second converts; with an explicit length no terminator is
  // counted.
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::wstring modulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means that the path was cut off, so the buffer is doubled,
    // 260 to 520 and so on. A result that fits excludes the terminator, which makes it the
    // string's length.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

namespace {

// The byte count includes the terminator, as REG_SZ expects: "abc" is stored as 8 bytes. A null
// name sets the key's default value.
LONG setString(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

// Creating a key that exists just opens it, so registering again overwrites the old entries.
// Writing below HKEY_CLASSES_ROOT usually needs administrator rights.
HRESULT registerServer(const CLSID& clsid, const std::wstring& name, HMODULE module) {
  const std::wstring keyName = L"CLSID\\" + guidText(clsid);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  setString(key, nullptr, name);
  HKEY server = nullptr;
  LONG rc = RegCreateKeyExW(key, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = setString(server, nullptr, modulePath(module));
    if (rc == ERROR_SUCCESS) rc = setString(server, L"ThreadingModel", L"Both");
    RegCloseKey(server);
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

void unregisterServer(const CLSID& clsid) {
  const std::wstring keyName = L"CLSID\\" + guidText(clsid);
  // Deletes the InprocServer32 subkey along with the class key. The result is dropped, so a class
  // that was not registered is no error.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, keyName.c_str());
}

}  // namespace quorvel::winapps
