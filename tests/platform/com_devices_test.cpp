// Device enumeration as the tool walks it: the enumerator over the scenario's
// cameras, the results at the ends of the list, and names read from property bags.
#include <functional>

#include "com_fixture.h"

namespace {

// Walks the chain from device enumerator to class enumerator to moniker, and from there to a
// property bag or a filter. Each interface handed out is a reference that the test has to release.
class ComDevices : public ComTest {
 protected:
  // Two cameras, the first without a readable name.
  static constexpr const char* twoCameras =
      R"({"cameras": [{"name": null, "scene": {"motion": "none"}}, {"name": "Caméra Deux", "scene": {"motion": "none"}}]})";

  // The EXPECT records a failed creation but does not stop the test, so callers must check for
  // null before using the result. The caller releases it.
  static ICreateDevEnum* deviceEnum() {
    ICreateDevEnum* e = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                               IID_ICreateDevEnum, reinterpret_cast<void**>(&e)),
              S_OK);
    return e;
  }

  static IEnumMoniker* cameraEnum() {
    ICreateDevEnum* devices = deviceEnum();
    if (!devices) return nullptr;
    IEnumMoniker* e = nullptr;
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &e, 0), S_OK);
    // The class enumerator holds its own reference, so the device enumerator can go before the
    // list is walked.
    devices->Release();
    return e;
  }

  // The friendly name as the tool reads it, or the result that stopped it.
  static std::string friendlyName(IMoniker* moniker) {
    IPropertyBag* bag = nullptr;
    HRESULT hr = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    if (FAILED(hr)) return "bind " + quorvel::com::hexResult(hr);
    VARIANT v;
    VariantInit(&v);
    hr = bag->Read(L"FriendlyName", &v, nullptr);
    // The bag is released before the result is looked at, so the failure path below leaks nothing.
    bag->Release();
    if (FAILED(hr)) {
      EXPECT_EQ(v.vt, VT_EMPTY) << "a failed Read leaves the VARIANT alone";
      return "read " + quorvel::com::hexResult(hr);
    }
    EXPECT_EQ(v.vt, VT_BSTR);
    // The length comes from the BSTR itself, so a NUL inside the name would not cut it short.
    std::wstring wide(v.bstrVal, SysStringLen(v.bstrVal));
    EXPECT_EQ(VariantClear(&v), S_OK);
    std::string name;
    // Characters outside ASCII become '#', which keeps the comparison independent of any code
    // page: "Caméra Deux" reads as "Cam#ra Deux".
    for (wchar_t c : wide) name += c < 0x80 ? static_cast<char>(c) : '#';
    return name;
  }
};

TEST_F(ComDevices, CamerasComeInDeviceOrderWithTheirNamesOrAReadFailure) {
  loadScenario(twoCameras);
  IEnumMoniker* e = cameraEnum();
  ASSERT_NE(e, nullptr);
  std::vector<std::string> names;
  IMoniker* m = nullptr;
  // At the end of the list Next answers S_FALSE, which is a success code. Testing with SUCCEEDED
  // would therefore never end the loop.
  while (e->Next(1, &m, nullptr) == S_OK) {
    names.push_back(friendlyName(m));
    m->Release();
  }
  // A device without the value answers as its registry key would.
  EXPECT_EQ(names, (std::vector<std::string>{"read 80070002", "Cam#ra Deux"}));
  e->Release();
}

// The steps share one enumerator, so each starts where the one before left the position. Adding,
// removing or moving a step changes what the later ones should expect.
TEST_F(ComDevices, NextSkipAndResetAtTheEnds) {
  loadScenario(twoCameras);
  IEnumMoniker* e = cameraEnum();
  ASSERT_NE(e, nullptr);
  struct Step {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
    ULONG fetched;  // for Next
  };
  IMoniker* got[3] = {};
  ULONG fetched = 99;
  // Makes a step that calls Next(n). The inner lambda copies n, since the parameter is gone by the
  // time the step runs, but refers to the shared slots and count.
  auto next = [&](ULONG n) {
    return [&, n] {
      for (IMoniker*& g : got) g = nullptr;
      const HRESULT hr = e->Next(n, got, &fetched);
      // A short answer fills only some slots: Next(3) on two cameras leaves the third null.
      // Clearing the slots beforehand keeps an earlier step's pointer from being released twice.
      for (IMoniker* g : got)
        if (g) g->Release();
      return hr;
    };
  };
  const Step steps[] = {
      {"Next(3) from the start returns both", next(3), S_FALSE, 2},
      {"Next(1) at the end", next(1), S_FALSE, 0},
      {"Reset", [&] { return e->Reset(); }, S_OK, 0},
      {"Skip(2) reaches the end exactly", [&] { return e->Skip(2); }, S_OK, 0},
      {"Skip(1) past the end", [&] { return e->Skip(1); }, S_FALSE, 0},
      {"Reset", [&] { return e->Reset(); }, S_OK, 0},
      {"Skip(3) with two left", [&] { return e->Skip(3); }, S_FALSE, 0},
      {"Next(1) after it", next(1), S_FALSE, 0},
      {"Reset", [&] { return e->Reset(); }, S_OK, 0},
      {"Skip(1)", [&] { return e->Skip(1); }, S_OK, 0},
      {"Next(1) gives the second", next(1), S_OK, 1},
      {"Reset", [&] { return e->Reset(); }, S_OK, 0},
      {"Next(2) fills both", next(2), S_OK, 2},
      {"Next(0)", next(0), S_OK, 0},
  };
  for (const Step& s : steps) {
    // Steps that do not call Next leave the count alone, so they pass with an expected 0.
    fetched = 0;
    EXPECT_EQ(s.call(), s.expected) << s.what;
    EXPECT_EQ(fetched, s.fetched) << s.what;
  }
  EXPECT_EQ(e->Next(2, got, nullptr), E_POINTER) << "no count to report more than one item in";
  e->Release();
}

// The clone is taken after Skip(1), so it stands at the second camera. Resetting the original must
// not move it: its next item is still the second, and then it is at its end.
TEST_F(ComDevices, ACloneGoesOnFromWhereTheOriginalWas) {
  loadScenario(twoCameras);
  IEnumMoniker* e = cameraEnum();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->Skip(1), S_OK);
  IEnumMoniker* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  ASSERT_EQ(e->Reset(), S_OK);
  IMoniker* m = nullptr;
  ASSERT_EQ(clone->Next(1, &m, nullptr), S_OK);
  EXPECT_EQ(friendlyName(m), "Cam#ra Deux");
  m->Release();
  EXPECT_EQ(clone->Skip(1), S_FALSE);
  clone->Release();
  e->Release();
}

TEST_F(ComDevices, BindingAMonikerMakesThatCamerasCaptureFilter) {
  loadScenario(twoCameras);
  IEnumMoniker* e = cameraEnum();
  ASSERT_NE(e, nullptr);
  IMoniker* m = nullptr;
  // Skipping the first camera shows that the moniker binds to its own device and not simply to the
  // first one.
  ASSERT_EQ(e->Skip(1), S_OK);
  ASSERT_EQ(e->Next(1, &m, nullptr), S_OK);
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(quorvel::com::objectOf(filter)->displayName(), "Caméra Deux") << "the second camera's filter";
  // A non-null start value proves that the failed bind clears the out-parameter, since a null
  // start would pass either way.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(m->BindToObject(nullptr, nullptr, IID_IMoniker, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  filter->Release();
  m->Release();
  e->Release();
}

TEST_F(ComDevices, NoEnumeratorWithoutCamerasOrForAnotherCategory) {
  constexpr CLSID audioCategory = {0x33D9A762, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
  struct Case {
    const char* scenario;
    const CLSID* category;
  } cases[] = {
      {"{}", &CLSID_VideoInputDeviceCategory},
      {R"({"cameras": []})", &CLSID_VideoInputDeviceCategory},
      {twoCameras, &audioCategory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    loadScenario(c.scenario);
    ICreateDevEnum* devices = deviceEnum();
    ASSERT_NE(devices, nullptr);
    IEnumMoniker* e = reinterpret_cast<IEnumMoniker*>(1);
    // An empty category is reported with S_FALSE and a null enumerator, not with a failure code. A
    // caller that checks only FAILED would go on to use the null pointer.
    EXPECT_EQ(devices->CreateClassEnumerator(*c.category, &e, 0), S_FALSE);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(devices->CreateClassEnumerator(*c.category, nullptr, 0), E_POINTER);
    devices->Release();
  }
}

TEST_F(ComDevices, TheBagReadsOnlyTheFriendlyNameAndOnlyAsAString) {
  loadScenario(R"({"cameras": [{"name": "Desk", "scene": {"motion": "none"}}]})");
  IEnumMoniker* e = cameraEnum();
  ASSERT_NE(e, nullptr);
  IMoniker* m = nullptr;
  ASSERT_EQ(e->Next(1, &m, nullptr), S_OK);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(m->BindToStorage(nullptr, nullptr, IID_IMoniker, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  IPropertyBag* bag = nullptr;
  ASSERT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
  // The type set in the VARIANT before Read is a request: VT_EMPTY accepts what the bag holds,
  // VT_BSTR matches it and VT_I4 is refused. Property names match whatever their case. An unknown
  // property gives 0x80070002, the same result as a camera without a name.
  struct Case {
    const wchar_t* property;
    VARTYPE asked;
    HRESULT expected;
  } cases[] = {
      {L"FriendlyName", VT_BSTR, S_OK},
      {L"friendlyname", VT_EMPTY, S_OK},
      {L"FriendlyName", VT_I4, DISP_E_TYPEMISMATCH},
      {L"DevicePath", VT_EMPTY, HRESULT_FROM_WIN32(2L)},
  };
  for (const Case& c : cases) {
    VARIANT v;
    VariantInit(&v);
    v.vt = c.asked;
    EXPECT_EQ(bag->Read(c.property, &v, nullptr), c.expected);
    if (c.expected == S_OK) {
      ASSERT_EQ(v.vt, VT_BSTR);
      EXPECT_EQ(std::wstring(v.bstrVal), L"Desk");
      VariantClear(&v);
    } else {
      // A refused Read must leave the requested type as it was. No string was stored, so there is
      // nothing to clear.
      EXPECT_EQ(v.vt, c.asked);
    }
  }
  EXPECT_EQ(bag->Read(L"FriendlyName", nullptr, nullptr), E_POINTER);
  bag->Release();
  m->Release();
  e->Release();
}

}  // namespace
