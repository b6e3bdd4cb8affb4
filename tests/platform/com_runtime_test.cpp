// The COM runtime: apartments per thread, creation by class, strings, variants, and
// the names every GUID of the layer goes by.
#include <thread>

#include "com/guid_names.h"
#include "com_fixture.h"

namespace {

// The fixture's own thread is already initialised as a single-threaded apartment. Tests of the
// apartment rules therefore run their body through onNewThread, while the others use the fixture's
// thread directly.
class ComRuntime : public ComTest {
 protected:
  // Runs `body` on a thread of its own, which starts outside COM.
  template <class Body>
  static void onNewThread(Body body) {
    // The join comes before the return, so the body's checks are finished when the test goes on.
    // An ASSERT that fails inside the body leaves only the body.
    std::thread t(body);
    t.join();
  }

  // Being static, this can be called from lambdas that capture nothing.
  static HRESULT create(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
    return CoCreateInstance(clsid, outer, context, iid, out);
  }
};

TEST_F(ComRuntime, EveryInitialiseThatSucceedsWantsItsUninitialise) {
  onNewThread([] {
    // The dummy value shows that a refused creation clears the caller's pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(create(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum, &out), CO_E_NOTINITIALIZED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE is a success and counts, so it needs a CoUninitialize of its own. RPC_E_CHANGED_MODE
    // on the next call does not count. The thread's count thus goes 1, 2, 2, then 1 and 0 through
    // the two calls that follow.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE) << "the thread is an STA";
    CoUninitialize();
    ASSERT_EQ(create(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum, &out), S_OK)
        << "one CoUninitialize of two leaves the thread in COM";
    static_cast<IUnknown*>(out)->Release();
    CoUninitialize();
    EXPECT_EQ(create(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum, &out), CO_E_NOTINITIALIZED);
    CoUninitialize();  // one too many changes nothing
    EXPECT_EQ(CoInitialize(nullptr), S_OK) << "the count starts again at zero";
    CoUninitialize();
  });
  // The same conflict the other way round: the thread is multithreaded first. Only one call
  // succeeded, so one CoUninitialize balances it.
  onNewThread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
    CoUninitialize();
  });
}

TEST_F(ComRuntime, CreationResults) {
  constexpr CLSID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // This object serves only as a candidate for aggregation. Both cases that pass it must fail
  // without keeping a reference to it.
  IPersist* outer = new Probe;
  // The rows also fix the order of the checks. With an outer object, a known class gives
  // CLASS_E_NOAGGREGATION but an unknown one gives REGDB_E_CLASSNOTREG, so the class is looked up
  // first.
  struct Case {
    const char* what;
    const CLSID* clsid;
    IUnknown* outer;
    DWORD context;
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {"the device enumerator", &CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, &IID_ICreateDevEnum, S_OK},
      {"asked for IUnknown", &CLSID_SystemDeviceEnum, nullptr, CLSCTX_ALL, &IID_IUnknown, S_OK},
      {"an interface it lacks", &CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, &IID_IPropertyBag, E_NOINTERFACE},
      {"inside an outer object", &CLSID_SystemDeviceEnum, outer, CLSCTX_INPROC, &IID_IUnknown, CLASS_E_NOAGGREGATION},
      {"only as a local server", &CLSID_SystemDeviceEnum, nullptr, CLSCTX_LOCAL_SERVER, &IID_ICreateDevEnum,
       REGDB_E_CLASSNOTREG},
      {"an unknown class", &unknownClass, nullptr, CLSCTX_INPROC, &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"an unknown class inside an outer object", &unknownClass, outer, CLSCTX_INPROC, &IID_IUnknown,
       REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    // The pointer is set to the dummy again for each case, so a null can't be left over from the
    // case before.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(create(*c.clsid, c.outer, c.context, *c.iid, &out), c.expected) << c.what;
    if (SUCCEEDED(c.expected)) {
      ASSERT_NE(out, nullptr) << c.what;
      // Whatever interface was asked for, the cast holds, because each COM interface begins with
      // the methods of IUnknown.
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(out, nullptr) << c.what;
    }
  }
  EXPECT_EQ(create(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum, nullptr), E_POINTER);
  outer->Release();
}

TEST_F(ComRuntime, StringsKnowTheirLengthAndVariantsFreeThem) {
  BSTR s = SysAllocString(L"Camera");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 6u);
  EXPECT_EQ(std::wstring(s), L"Camera");
  EXPECT_EQ(quorvel::com::liveStrings(), strings + 1);

  // The array holds three characters and no terminator, so the length has to be passed. A search
  // for the null would stop after the first character.
  const wchar_t embedded[] = {L'a', 0, L'b'};
  BSTR withNull = SysAllocStringLen(embedded, 3);
  EXPECT_EQ(SysStringLen(withNull), 3u) << "the length is stored, not searched for";
  EXPECT_EQ(withNull[1], 0);
  EXPECT_EQ(withNull[3], 0) << "terminated after its length";
  SysFreeString(withNull);
  // A null source with a length reserves room for four characters without copying any, so only the
  // length is checked and not the content.
  BSTR empty = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(empty), 4u);
  SysFreeString(empty);
  // A null BSTR stands for the empty string: its length is 0 and freeing it does nothing.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);

  VARIANT v;
  // The type starts as garbage because VariantInit has to work on raw memory: it sets the type and
  // must not act on the old one.
  v.vt = 0x7777;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  v.vt = VT_BSTR;
  // The VARIANT takes over the string here. `s` must not be freed separately afterwards, since
  // VariantClear does it.
  v.bstrVal = s;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(quorvel::com::liveStrings(), strings) << "VariantClear freed the string";
  EXPECT_EQ(VariantClear(&v), S_OK) << "clearing an empty VARIANT is harmless";

  std::atomic<int> teardowns{0};
  v.vt = VT_UNKNOWN;
  // Probe reaches IUnknown through both of its interfaces, so a direct conversion would be
  // ambiguous and the cast picks one. The creator's reference moves into the VARIANT, which makes
  // the clear below the last release.
  v.punkVal = static_cast<IPersist*>(new Probe("Probe", &teardowns));
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(teardowns, 1) << "VariantClear released the object";
}

TEST_F(ComRuntime, TaskMemoryIsCountedUntilFreed) {
  void* p = CoTaskMemAlloc(16);
  void* zero = CoTaskMemAlloc(0);
  EXPECT_NE(p, nullptr);
  EXPECT_NE(zero, nullptr) << "an empty block is still a block to free";
  EXPECT_EQ(quorvel::com::liveTaskMemoryBlocks(), blocks + 2);
  // The block may move, so the old pointer is replaced by the result. The count stays at two
  // because a resized block takes the place of the old one.
  p = CoTaskMemRealloc(p, 64);
  EXPECT_EQ(quorvel::com::liveTaskMemoryBlocks(), blocks + 2);
  CoTaskMemFree(p);
  CoTaskMemFree(zero);
  // Freeing null must not lower the count. TearDown would notice, as it expects the number of
  // blocks from before the test.
  CoTaskMemFree(nullptr);
}

// Each class of the table makes its own object: asked for IPersist, a filter gives
// back the class it was created as.
TEST_F(ComRuntime, EveryRegisteredClassCreatesItsOwnObject) {
  struct Case {
    const CLSID* clsid;
    // The sample grabber is asked for by its own interface and the other filters by IBaseFilter;
    // the check below reaches IPersist from either one.
    const IID* iid;
    bool isFilter;
  } cases[] = {
      {&CLSID_SystemDeviceEnum, &IID_ICreateDevEnum, false},
      {&CLSID_FilterGraph, &IID_IGraphBuilder, false},
      {&CLSID_CaptureGraphBuilder2, &IID_ICaptureGraphBuilder2, false},
      {&CLSID_SampleGrabber, &IID_ISampleGrabber, true},
      {&CLSID_NullRenderer, &IID_IBaseFilter, true},
      {&CLSID_DVVideoEnc, &IID_IBaseFilter, true},
      {&CLSID_DVVideoCodec, &IID_IBaseFilter, true},
      {&CLSID_OverlayMixer, &IID_IBaseFilter, true},
  };
  for (const Case& c : cases) {
    const std::string name = quorvel::com::guidName(*c.clsid);
    IUnknown* object = nullptr;
    ASSERT_EQ(create(*c.clsid, nullptr, CLSCTX_INPROC, *c.iid, reinterpret_cast<void**>(&object)), S_OK) << name;
    if (c.isFilter) {
      IPersist* persist = nullptr;
      ASSERT_EQ(object->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK) << name;
      // Starting from GUID_NULL, a GetClassID that wrote nothing could not pass the comparison of
      // names.
      CLSID made = GUID_NULL;
      EXPECT_EQ(persist->GetClassID(&made), S_OK);
      EXPECT_EQ(quorvel::com::guidName(made), name);
      persist->Release();
    }
    object->Release();
  }
}

// The layer names DirectShow's GUIDs from its own table; the headers' values and the
// table's must be the same.
TEST_F(ComRuntime, EveryHeaderGuidGoesByItsName) {
// The text and the address come from the same token, so a row can't pair one GUID with another's
// name.
#define NAMED(g) \
  { #g, &g }
  const std::pair<const char*, const GUID*> guids[] = {
      NAMED(GUID_NULL),
      NAMED(IID_IUnknown),
      NAMED(IID_IPersist),
      NAMED(IID_IBindCtx),
      NAMED(IID_IMoniker),
      NAMED(IID_IEnumMoniker),
      NAMED(IID_IErrorLog),
      NAMED(IID_IPropertyBag),
      NAMED(IID_ICreateDevEnum),
      NAMED(IID_ISpecifyPropertyPages),
      NAMED(CLSID_SystemDeviceEnum),
      NAMED(CLSID_VideoInputDeviceCategory),
      NAMED(IID_IPin),
      NAMED(IID_IEnumPins),
      NAMED(IID_IEnumFilters),
      NAMED(IID_IBaseFilter),
      NAMED(IID_IMediaFilter),
      NAMED(IID_IFilterGraph),
      NAMED(IID_IOverlay),
      NAMED(IID_IGraphBuilder),
      NAMED(IID_IEnumMediaTypes),
      NAMED(IID_ICaptureGraphBuilder2),
      NAMED(CLSID_FilterGraph),
      NAMED(CLSID_CaptureGraphBuilder2),
      NAMED(CLSID_DVVideoEnc),
      NAMED(CLSID_DVVideoCodec),
      NAMED(CLSID_OverlayMixer),
      NAMED(CLSID_VideoRenderer),
      NAMED(CLSID_SmartTee),
      NAMED(CLSID_Colour),
      NAMED(PIN_CATEGORY_CAPTURE),
      NAMED(PIN_CATEGORY_PREVIEW),
      NAMED(MEDIATYPE_Video),
      NAMED(MEDIATYPE_Interleaved),
      NAMED(MEDIASUBTYPE_RGB24),
      NAMED(MEDIASUBTYPE_RGB32),
      NAMED(MEDIASUBTYPE_Overlay),
      NAMED(MEDIASUBTYPE_YUY2),
      NAMED(MEDIASUBTYPE_dvsd),
      NAMED(FORMAT_VideoInfo),
      NAMED(FORMAT_DvInfo),
      NAMED(IID_IMediaControl),
      NAMED(IID_IVideoWindow),
      NAMED(IID_ISampleGrabber),
      NAMED(IID_ISampleGrabberCB),
      NAMED(CLSID_SampleGrabber),
      NAMED(CLSID_NullRenderer),
  };
#undef NAMED
  // Both directions are checked: from value to name, and from name back to an equal value.
  for (const auto& [name, guid] : guids) {
    EXPECT_EQ(quorvel::com::guidName(*guid), name) << quorvel::com::guidString(*guid);
    const GUID* named = quorvel::com::guidNamed(name);
    // The lookup returns null for a name it lacks, so the test stops here before the pointer is
    // dereferenced.
    ASSERT_NE(named, nullptr) << name;
    EXPECT_TRUE(*named == *guid) << name;
  }
  EXPECT_EQ(quorvel::com::guidString(MEDIASUBTYPE_RGB24), "{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
  // A GUID outside the table goes by its text form. The small fields show the zero padding: 0x0001
  // prints as 0001, and the eight bytes split into two and six, FF00 and 000000000001.
  constexpr GUID nameless = {0x0000ABCD, 0x0001, 0x0002, {0xFF, 0, 0, 0, 0, 0, 0, 0x01}};
  EXPECT_EQ(quorvel::com::guidName(nameless), "{0000ABCD-0001-0002-FF00-000000000001}");
  EXPECT_EQ(quorvel::com::guidNamed("IID_Nothing"), nullptr);
}

}  // namespace
