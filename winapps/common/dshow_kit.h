// The little of DirectShow's filter plumbing that our Windows filters share: a filter
// that owns its pins, output pins that negotiate an allocator with what they feed,
// input pins that take samples, the two enumerators, and a class factory. Written
// from the interfaces' documented contracts; each filter adds only what makes it
// itself (its media types, what it does with a sample, its extra interfaces).
#pragma once

#include <dshow.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel::winapps {

// Live objects and server locks of the DLL, for DllCanUnloadNow.
void moduleAddRef();
void moduleRelease();
bool moduleInUse();

void freeMediaType(AM_MEDIA_TYPE& type);
// A deep copy: the format block is copied with CoTaskMemAlloc, pUnk AddRef'd.
HRESULT copyMediaType(AM_MEDIA_TYPE* to, const AM_MEDIA_TYPE& from);
// A 24-bit RGB or YUY2 video type as VIDEOINFOHEADER; a negative height is top-down RGB.
void makeVideoType(AM_MEDIA_TYPE* type, const GUID& subtype, int width, int height, double fps);
// True when `wanted` (possibly partial: GUID_NULL fields match anything) allows `offered`.
bool typeMatches(const AM_MEDIA_TYPE& wanted, const AM_MEDIA_TYPE& offered);

class Filter;

// A pin counts its references on its filter: it lives exactly as long as the filter.
class Pin : public IPin {
 public:
  Pin(Filter* filter, PIN_DIRECTION direction, const wchar_t* name);
  virtual ~Pin();

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
  STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // What the pin accepts, and what it proposes in order of preference.
  virtual bool accepts(const AM_MEDIA_TYPE& type) = 0;
  virtual std::vector<AM_MEDIA_TYPE> proposals() { return {}; }
  // Called by the filter on its way from Stopped and back.
  virtual HRESULT activate() { return S_OK; }
  virtual void deactivate() {}

  bool connected() const { return peer_ != nullptr; }
  const AM_MEDIA_TYPE& connectionType() const { return type_; }
  const std::wstring& name() const { return name_; }

 protected:
  // An output pin's second half of a connection: the allocator.
  virtual HRESULT completeConnect(IPin*) { return S_OK; }
  virtual void breakConnect() {}
  HRESULT tryConnect(IPin* receiver, const AM_MEDIA_TYPE& type);

  Filter* filter_;
  const PIN_DIRECTION direction_;
  const std::wstring name_;
  IPin* peer_ = nullptr;
  AM_MEDIA_TYPE type_{};
};

// Feeds an input pin through the allocator the two agreed on.
class OutputPin : public Pin {
 public:
  OutputPin(Filter* filter, const wchar_t* name) : Pin(filter, PINDIR_OUTPUT, name) {}
  HRESULT activate() override;
  void deactivate() override;
  // The size and count of the buffers it asks for.
  virtual long bufferBytes() = 0;
  virtual long bufferCount() { return 2; }

  HRESULT getBuffer(IMediaSample** sample);
  HRESULT deliver(IMediaSample* sample);
  HRESULT deliverEndOfStream();

 protected:
  HRESULT completeConnect(IPin* receiver) override;
  void breakConnect() override;

  IMemAllocator* allocator_ = nullptr;
  IMemInputPin* input_ = nullptr;
};

// Takes samples; the filter says what to do with each.
class InputPin : public Pin, public IMemInputPin {
 public:
  InputPin(Filter* filter, const wchar_t* name) : Pin(filter, PINDIR_INPUT, name) {}
  ~InputPin() override;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return Pin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Pin::Release(); }

  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* done) override;
  STDMETHODIMP ReceiveCanBlock() override;

  virtual HRESULT receive(IMediaSample* sample) = 0;

 protected:
  void breakConnect() override;
  IMemAllocator* allocator_ = nullptr;
};

class Filter : public IBaseFilter {
 public:
  explicit Filter(const CLSID& clsid);
  virtual ~Filter();

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD timeout, FILTER_STATE* state) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

  virtual std::vector<Pin*> pins() = 0;
  FILTER_STATE state() const { return state_.load(); }
  // The stream time of the graph's clock now, in 100 ns; false without a clock.
  bool streamTime(REFERENCE_TIME* now);
  std::recursive_mutex& stateLock() { return stateLock_; }

 protected:
  // Hooks around the state changes, called with the state lock held.
  virtual void onRun() {}
  virtual void onPause() {}
  // Before the pins release their buffers (so a thread waiting for one can be told
  // to stop), and after.
  virtual void onStopping() {}
  virtual void onStopped() {}
  // A live source answers VFW_S_CANT_CUE while paused: it sends nothing then.
  virtual bool live() const { return false; }

  std::atomic<ULONG> refs_{1};
  const CLSID clsid_;
  // State changes and connections take the state lock; a streaming thread reads the
  // state and the clock without it, so stopping can wait for that thread.
  std::recursive_mutex stateLock_;
  std::atomic<FILTER_STATE> state_{State_Stopped};
  std::mutex clockLock_;
  REFERENCE_TIME start_ = 0;
  IReferenceClock* clock_ = nullptr;
  IFilterGraph* graph_ = nullptr;  // not counted: the graph holds us
  std::wstring graphName_;
};

// Creates one class's objects; `make` returns an object with one reference.
class ClassFactory : public IClassFactory {
 public:
  using Maker = HRESULT (*)(const CLSID& clsid, IUnknown** made);
  ClassFactory(const CLSID& clsid, Maker make) : clsid_(clsid), make_(make) { moduleAddRef(); }
  virtual ~ClassFactory() { moduleRelease(); }
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
  STDMETHODIMP LockServer(BOOL lock) override;

 private:
  std::atomic<ULONG> refs_{1};
  const CLSID clsid_;
  Maker make_;
};

// HKEY_CLASSES_ROOT\CLSID\{clsid}: the name, and the DLL as its in-process server.
HRESULT registerServer(const CLSID& clsid, const std::wstring& name, HMODULE module);
void unregisterServer(const CLSID& clsid);
std::wstring guidText(const GUID& guid);
std::wstring widen(const std::string& utf8);
std::wstring modulePath(HMODULE module);

}  // namespace quorvel::winapps
