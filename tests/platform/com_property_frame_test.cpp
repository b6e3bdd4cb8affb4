// The property frame: its one line, its argument checks, and its modal loop.
#include "com/property_pages.h"
#include "com_fixture.h"

namespace {

using quorvel::com::propertyPageClsid;
using quorvel::com::propertyPageName;

// Each test gets one Probe shown as "Virtual Camera", the name that the expected lines and the
// frame's window title are built from.
class ComPropertyFrame : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    object = new Probe("Virtual Camera");
    // A plain upcast that adds no reference: both pointers share the one from new, so TearDown
    // releases only object.
    unknown = object;
  }
  void TearDown() override {
    // The Probe must go before the base teardown, whose leak check would otherwise count it as
    // left behind.
    object->Release();
    ComTest::TearDown();
  }
  // Opens the frame on the fixture's one object. An empty list is passed as a count of 0 with a
  // null array, which is a valid call. The vector is taken by value because the API wants a
  // non-const CLSID pointer.
  HRESULT frame(HWND owner, std::vector<CLSID> pages, const wchar_t* caption = nullptr) {
    return OleCreatePropertyFrame(owner, 0, 0, caption, 1, &unknown, static_cast<ULONG>(pages.size()),
                                  pages.empty() ? nullptr : pages.data(), 0, 0, nullptr);
  }

  IPropertyBag* object = nullptr;
  // A member because the API takes an array of IUnknown pointers; its address serves as an array
  // of one.
  IUnknown* unknown = nullptr;
};

TEST_F(ComPropertyFrame, PageNamesAndClsidsGoBothWays) {
  const char* names[] = {"Video Proc Amp", "Camera Control", "Stream Format", "Video Capture Pin", "Exposure Lab", ""};
  std::vector<CLSID> seen;
  for (const char* name : names) {
    const CLSID clsid = propertyPageClsid(name);
    EXPECT_TRUE(clsid == propertyPageClsid(name)) << name << ": the same name, the same page";
    // Comparing with an engaged optional keeps the empty name, which is a page like the others,
    // apart from nullopt, the answer for a CLSID that is no page.
    EXPECT_EQ(propertyPageName(clsid), std::optional<std::string>(name));
    for (const CLSID& other : seen) EXPECT_FALSE(clsid == other) << name;
    seen.push_back(clsid);
  }
  EXPECT_EQ(propertyPageName(IID_IUnknown), std::nullopt);
}

TEST_F(ComPropertyFrame, OneLineNamesTheObjectAndItsPages) {
  // Not made from a name, so the line shows it in registry form, where the last eight bytes split
  // two and six: ABCD-EF0123456789.
  constexpr CLSID stranger = {0xABCDEF01, 0x2345, 0x6789, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}};
  struct Case {
    std::vector<CLSID> pages;
    const wchar_t* caption;
    const char* line;
  } cases[] = {
      {{propertyPageClsid("Video Proc Amp"), propertyPageClsid("Camera Control")},
       nullptr,
       "[Properties] Virtual Camera: Video Proc Amp, Camera Control"},
      {{}, nullptr, "[Properties] Virtual Camera:"},
      {{propertyPageClsid("Exposure Lab"), stranger},
       nullptr,
       "[Properties] Virtual Camera: Exposure Lab, {ABCDEF01-2345-6789-ABCD-EF0123456789}"},
      {{propertyPageClsid("Stream Format")}, L"Kamera", "[Properties] Kamera: Stream Format"},
  };
  for (const Case& c : cases) {
    // The whole list is compared below, so a line left from the previous case would fail this one.
    quorvel::sim::clearBoxLines();
    EXPECT_EQ(frame(nullptr, c.pages, c.caption), S_OK);
    EXPECT_EQ(quorvel::sim::boxLines(), std::vector<std::string>{c.line});
  }
}

TEST_F(ComPropertyFrame, ArgumentsAreCheckedBeforeAnythingOpens) {
  CLSID page = propertyPageClsid("Stream Format");
  IUnknown* none = nullptr;
  // Destroyed at once, which leaves a handle that is not null but no longer names a window.
  HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  struct Case {
    const char* what;
    HWND owner;
    ULONG objects;
    IUnknown** unknowns;
    ULONG pages;
    CLSID* pageIds;
    HRESULT expected;
  } cases[] = {
      {"no object array", nullptr, 1, nullptr, 1, &page, E_POINTER},
      {"a null object", nullptr, 1, &none, 1, &page, E_POINTER},
      {"pages counted but not given", nullptr, 1, &unknown, 1, nullptr, E_POINTER},
      {"no objects", nullptr, 0, &unknown, 1, &page, E_INVALIDARG},
      {"an owner that is gone", gone, 1, &unknown, 1, &page, E_INVALIDARG},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OleCreatePropertyFrame(c.owner, 0, 0, nullptr, c.objects, c.unknowns, c.pages, c.pageIds, 0, 0, nullptr),
              c.expected)
        << c.what;
  EXPECT_TRUE(quorvel::sim::boxLines().empty());

  // The arguments are valid this time, so the failure comes from the scenario alone; 0x8007000E is
  // E_OUTOFMEMORY.
  loadScenario(R"({"faults": [{"call": "OleCreatePropertyFrame", "hr": "0x8007000E"}]})");
  EXPECT_EQ(frame(nullptr, {page}), E_OUTOFMEMORY);
  EXPECT_TRUE(quorvel::sim::boxLines().empty());
}

// What the owner and the tick saw while the frame was open.
HWND watchedOwner = nullptr;
// One entry per tick in each list. They are globals because a timer callback has no parameter for
// the test's own data.
std::vector<BOOL> ownerEnabled;
std::vector<bool> frameOpen;
// The scenario whose key the user presses, taken on at the first tick: a key due
// before the frame's loop first ran would come before any tick, as input goes first,
// and a busy machine can hold the loop back past any fixed time.
const char* userFromFirstTick = nullptr;

// Runs on the test's own thread, when the frame's loop dispatches the timer message.
void CALLBACK watch(HWND, UINT, UINT_PTR, DWORD) {
  ownerEnabled.push_back(IsWindowEnabled(watchedOwner));
  frameOpen.push_back(FindWindowExA(nullptr, nullptr, "#32770", "Virtual Camera Properties") != nullptr);
  if (userFromFirstTick) {
    std::string error;
    EXPECT_TRUE(quorvel::sim::loadScenarioText(userFromFirstTick, &error)) << error;
    quorvel::sim::restartClock();
    // Taken on once only: with a tick every 10 ms, restarting the clock each time would keep a key
    // set for 60 ms from ever falling due.
    userFromFirstTick = nullptr;
  }
}

TEST_F(ComPropertyFrame, ItIsModalToItsOwnerAndClosesAsBoxesSay) {
  ASSERT_NE(registerClass("Quorvel", commandRecorder), 0);
  HWND dialog = CreateDialogParamA(instance(), "DIALOG_MAIN", nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  // Ten minutes, so that in these cases the key closes the frame and not the timeout.
  const char* const heldOpen = R"({"boxes": {"dismiss_after_ms": 600000}})";
  struct Case {
    const char* scenario;
    const char* user;  // from the first tick on
    const char* closedBy;
  } cases[] = {
      {R"({"boxes": {"dismiss_after_ms": 150}})", nullptr, "OK"},
      {heldOpen, R"({"boxes": {"dismiss_after_ms": 600000}, "actions": [{"at_ms": 60, "key": "Escape"}]})", "Cancel"},
      {heldOpen, R"({"boxes": {"dismiss_after_ms": 600000}, "actions": [{"at_ms": 60, "key": "Enter"}]})", "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user ? c.user : c.scenario);
    loadScenario(c.scenario);
    userFromFirstTick = c.user;
    traceHere();
    watchedOwner = dialog;
    ownerEnabled.clear();
    frameOpen.clear();
    // With no window the system picks the timer's id, so the returned value is the one to kill.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, watch);
    // Blocks until the frame closes. Cancel returns S_OK as well, so only the trace tells the two
    // endings apart.
    EXPECT_EQ(frame(dialog, {propertyPageClsid("Video Proc Amp")}), S_OK);
    KillTimer(nullptr, timer);
    ASSERT_FALSE(ownerEnabled.empty()) << "the tick ran inside the frame's loop";
    EXPECT_EQ(ownerEnabled.front(), FALSE) << "the owner takes no input while the frame is open";
    EXPECT_EQ(frameOpen.front(), true);
    EXPECT_TRUE(IsWindowEnabled(dialog));
    EXPECT_EQ(FindWindowExA(nullptr, nullptr, "#32770", "Virtual Camera Properties"), nullptr);
    EXPECT_EQ(traceLines(), (std::vector<std::string>{"com properties open Virtual Camera: Video Proc Amp",
                                                      std::string("com properties closed ") + c.closedBy}));
  }
}

TEST_F(ComPropertyFrame, ComMustBeInitialised) {
  CoUninitialize();
  EXPECT_EQ(frame(nullptr, {}), CO_E_NOTINITIALIZED);
  // S_OK and not S_FALSE shows that COM really was down on this thread; it also restores the state
  // the fixture's teardown expects.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
}

}  // namespace
