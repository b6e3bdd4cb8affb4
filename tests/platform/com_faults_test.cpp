// The scenario's COM faults: named by call, counted by nth, answered with the hr the
// scenario gives; failures empty the out-parameters, success codes let the work happen.
#include <thread>

#include "com/faults.h"
#include "com_fixture.h"

namespace {

// Each test loads a scenario with faults and then makes the named calls in a set order. A fault is
// picked by counting calls, so an extra call to the same function, even from a helper, can move it
// to a different place.
class ComFaults : public ComTest {
 protected:
  // A fragment without outer braces, so that loadFaults() can put the fault list beside it in one
  // object.
  static constexpr const char* cameras =
      R"("cameras": [{"name": "One", "scene": {"motion": "none"}}, {"name": "Two", "scene": {"motion": "none"}}])";

  void loadFaults(const std::string& faults) {
    loadScenario(std::string("{") + cameras + R"(, "faults": )" + faults + "}");
  }

  // Returns the result unchecked, because here a failure or an unusual success code is often what
  // the test expects.
  static HRESULT createDeviceEnum(ICreateDevEnum** out) {
    return CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum,
                            reinterpret_cast<void**>(out));
  }
  // Its CoCreateInstance and CreateClassEnumerator calls count towards any fault on those names. A
  // failure of either shows only as a null return.
  static IEnumMoniker* cameraEnum() {
    ICreateDevEnum* devices = nullptr;
    if (createDeviceEnum(&devices) != S_OK) return nullptr;
    IEnumMoniker* e = nullptr;
    devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &e, 0);
    devices->Release();
    return e;
  }
};

TEST_F(ComFaults, TheScenarioWritesResultsAsHexTextOrNumbers) {
  // An hr may be hex text or a signed or unsigned decimal number. For example 2147500034 and
  // -2147467262 are both the bit pattern 0x80004002, which is E_NOINTERFACE.
  struct Case {
    const char* hr;
    HRESULT expected;
  } accepted[] = {
      {R"("0x80004005")", E_FAIL},
      {R"("0x8007000e")", E_OUTOFMEMORY},
      {"2147500034", E_NOINTERFACE},
      {"-2147467262", E_NOINTERFACE},
      {R"("0x1")", S_FALSE},
      {"1", S_FALSE},
      {R"("0x0004027E")", VFW_S_NOPREVIEWPIN},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.hr);
    loadScenario(std::string(R"({"faults": [{"call": "ISampleGrabber::SetOneShot", "hr": )") + c.hr + "}]}");
    HRESULT hr = S_OK;
    EXPECT_TRUE(quorvel::com::injectedResult("ISampleGrabber::SetOneShot", &hr));
    EXPECT_EQ(hr, c.expected);
    // With nth and count left out, the fault answers the first call only, so a second query finds
    // nothing.
    EXPECT_FALSE(quorvel::com::injectedResult("ISampleGrabber::SetOneShot", &hr)) << "nth 1, count 1";
  }
  loadScenario(R"({"faults": [{"call": "IMediaControl::Run"}]})");
  HRESULT hr = S_OK;
  EXPECT_TRUE(quorvel::com::injectedResult("IMediaControl::Run", &hr));
  EXPECT_EQ(hr, E_FAIL) << "without hr a COM fault fails with E_FAIL";

  // Refused are zero in either form, text that is not one whole hex number, a value wider than 32
  // bits, a boolean, and an hr given together with an error.
  const char* refused[] = {
      R"({"call": "X", "hr": 0})",     R"({"call": "X", "hr": "0x0"})",         R"({"call": "X", "hr": "fail"})",
      R"({"call": "X", "hr": "0x"})",  R"({"call": "X", "hr": "0x100000000"})", R"({"call": "X", "hr": true})",
      R"({"call": "X", "hr": "1 2"})", R"({"call": "X", "hr": 1, "error": 5})",
  };
  for (const char* fault : refused) {
    std::string error;
    EXPECT_FALSE(quorvel::sim::loadScenarioText(std::string(R"({"faults": [)") + fault + "]}", &error)) << fault;
    // The message has to say which entry of the list was refused.
    EXPECT_NE(error.find("faults[0]"), std::string::npos) << error;
  }
}

TEST_F(ComFaults, CreationFailsAtTheNthCallOrSucceedsWithTheGivenCode) {
  loadFaults(R"([{"call": "CoCreateInstance:CLSID_SystemDeviceEnum", "nth": 2, "hr": "0x8007000E"},
                 {"call": "CoCreateInstance:CLSID_SystemDeviceEnum", "nth": 3, "hr": "0x1"}])");
  // Both faults count the same calls, including those another fault answered: call 2 fails, call 3
  // still matches nth 3, and call 4 is normal again.
  const HRESULT expected[] = {S_OK, E_OUTOFMEMORY, S_FALSE, S_OK};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // The dummy pointer tells an out-parameter that was cleared from one that was never written.
    ICreateDevEnum* devices = reinterpret_cast<ICreateDevEnum*>(1);
    EXPECT_EQ(createDeviceEnum(&devices), expected[i]) << "call " << i + 1;
    if (FAILED(expected[i])) {
      EXPECT_EQ(devices, nullptr);
    } else {
      ASSERT_NE(devices, nullptr) << "a success code still creates the object";
      devices->Release();
    }
  }
}

TEST_F(ComFaults, EnumerationCallsFailByName) {
  loadFaults(R"([{"call": "ICreateDevEnum::CreateClassEnumerator", "nth": 2},
                 {"call": "IEnumMoniker::Next", "nth": 2, "hr": "0x80004004"},
                 {"call": "IEnumMoniker::Skip", "hr": "0x1"}])");
  ICreateDevEnum* devices = nullptr;
  ASSERT_EQ(createDeviceEnum(&devices), S_OK);
  IEnumMoniker* e = nullptr;
  ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &e, 0), S_OK);
  IEnumMoniker* second = reinterpret_cast<IEnumMoniker*>(1);
  // Without an hr in the scenario this fault answers E_FAIL.
  EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &second, 0), E_FAIL);
  EXPECT_EQ(second, nullptr);
  devices->Release();

  IMoniker* got[2] = {};
  ULONG fetched = 7;
  EXPECT_EQ(e->Next(1, got, &fetched), S_OK);
  ASSERT_NE(got[0], nullptr);
  got[0]->Release();
  // Both slots and the count start non-zero, so the checks below prove that the failed call
  // emptied them all.
  got[0] = got[1] = reinterpret_cast<IMoniker*>(1);
  EXPECT_EQ(e->Next(2, got, &fetched), E_ABORT);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(got[0], nullptr);
  EXPECT_EQ(got[1], nullptr);
  // The failed Next took nothing: Reset, and S_FALSE from Skip(1) still skips one.
  ASSERT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(1), S_FALSE);
  // This is the third Next, past the fault on the second, so it shows where the faulted Skip left
  // the position.
  EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
  ASSERT_NE(got[0], nullptr);
  IPropertyBag* bag = nullptr;
  ASSERT_EQ(got[0]->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(bag->Read(L"FriendlyName", &v, nullptr), S_OK);
  EXPECT_EQ(std::wstring(v.bstrVal), L"Two") << "the skip that answered S_FALSE did skip";
  VariantClear(&v);
  bag->Release();
  got[0]->Release();
  e->Release();
}

// Each fault here is used up by one call. Repeating BindToStorage then yields a real bag, and
// repeating Read on that bag yields the name, so one failure does not spoil the object for later
// calls.
TEST_F(ComFaults, MonikerAndBagCallsFailWithEmptyOutParameters) {
  loadFaults(R"([{"call": "IMoniker::BindToStorage"}, {"call": "IMoniker::BindToObject", "hr": "0x80070057"},
                 {"call": "IPropertyBag::Read", "hr": "0x80004005"}])");
  IEnumMoniker* e = cameraEnum();
  ASSERT_NE(e, nullptr);
  IMoniker* m = nullptr;
  ASSERT_EQ(e->Next(1, &m, nullptr), S_OK);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(m->BindToObject(nullptr, nullptr, IID_IUnknown, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  IPropertyBag* bag = nullptr;
  ASSERT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(bag->Read(L"FriendlyName", &v, nullptr), E_FAIL);
  // The failed Read must not leave a half-filled VARIANT, which the caller would otherwise have to
  // clear.
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(bag->Read(L"FriendlyName", &v, nullptr), S_OK);
  VariantClear(&v);
  bag->Release();
  m->Release();
  e->Release();
}

TEST_F(ComFaults, QueryInterfaceFaultsNameTheInterfaceAsked) {
  loadFaults(R"([{"call": "QueryInterface:IID_ICreateDevEnum", "nth": 2, "hr": "0x80004002"},
                 {"call": "QueryInterface:IID_IPersist", "hr": "0x1"}])");
  traceHere();
  ICreateDevEnum* devices = nullptr;
  ASSERT_EQ(createDeviceEnum(&devices), S_OK) << "creation asks for the interface without the tool's faults";
  void* out = nullptr;
  // This counts as the first call although creation already asked for the same interface, so the
  // nth 2 fault falls on the next explicit one.
  ASSERT_EQ(devices->QueryInterface(IID_ICreateDevEnum, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(devices->QueryInterface(IID_ICreateDevEnum, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(devices->QueryInterface(IID_IUnknown, &out), S_OK) << "other interfaces are not affected";
  static_cast<IUnknown*>(out)->Release();
  devices->Release();

  IPropertyBag* probe = new Probe;
  // A success code other than S_OK still hands out the interface, with a reference to release.
  EXPECT_EQ(probe->QueryInterface(IID_IPersist, &out), S_FALSE);
  ASSERT_NE(out, nullptr);
  static_cast<IPersist*>(out)->Release();
  probe->Release();
  // The trace holds the creation and the two injected results. The QueryInterface calls that ran
  // normally leave no line.
  EXPECT_EQ(traceLines(), (std::vector<std::string>{
                              "com CoCreateInstance CLSID_SystemDeviceEnum IID_ICreateDevEnum 00000000",
                              "fault QueryInterface:IID_ICreateDevEnum 80004002",
                              "fault QueryInterface:IID_IPersist 00000001",
                          }));
}

TEST_F(ComFaults, AFailedInitialiseLeavesTheThreadOutsideCom) {
  loadScenario(R"({"faults": [{"call": "CoInitialize", "hr": "0x8007000E"}]})");
  // COM is initialised per thread, so a new thread starts outside it whatever the test's own
  // thread has done.
  std::thread([] {
    EXPECT_EQ(CoInitialize(nullptr), E_OUTOFMEMORY);
    ICreateDevEnum* devices = nullptr;
    EXPECT_EQ(createDeviceEnum(&devices), CO_E_NOTINITIALIZED);
    // The fault is spent, so this call succeeds and needs the matching CoUninitialize. The failed
    // one must not be balanced.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
  }).join();
}

}  // namespace
