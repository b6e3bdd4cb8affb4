// The object base: identity, reference counts across threads, the live count, and the
// loud end of a release too many.
#include <cstdlib>
#include <thread>

#include "com_fixture.h"

namespace {

using quorvel::com::liveObjects;

// The suite adds nothing to ComTest except a name of its own. The inherited SetUp records the live
// count in `objects` before each body runs, so the tests compare against that baseline and not
// against zero.
class ComObject : public ComTest {};

TEST_F(ComObject, InterfacesShareOneIdentityAndOneCount) {
  std::atomic<int> teardowns{0};
  // A new Probe already carries one reference, the creator's. Nothing calls AddRef here, and the
  // last Release below pays that one back.
  IPersist* persist = new Probe("Probe", &teardowns);
  EXPECT_EQ(liveObjects(), objects + 1);

  IPropertyBag* bag = nullptr;
  ASSERT_EQ(persist->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
  IUnknown *fromPersist = nullptr, *fromBag = nullptr;
  ASSERT_EQ(persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromPersist)), S_OK);
  ASSERT_EQ(bag->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromBag)), S_OK);
  EXPECT_EQ(fromPersist, fromBag) << "IUnknown is the object's identity, whichever interface is asked";

  // The pointer starts as a non-null dummy, so the null found after the failed query must have
  // been written by QueryInterface itself.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(bag->QueryInterface(IID_IMoniker, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(bag->QueryInterface(IID_IPersist, nullptr), E_POINTER);

  EXPECT_EQ(quorvel::com::objectOf(bag)->displayName(), "Probe");
  EXPECT_EQ(quorvel::com::objectOf(bag)->className(), "Probe");

  // Four references now: the creator's and three from QueryInterface.
  EXPECT_EQ(fromBag->Release(), 3u);
  EXPECT_EQ(fromPersist->Release(), 2u);
  EXPECT_EQ(bag->Release(), 1u);
  // The count is 1 here, so teardown must not have run yet; it belongs to the step from 1 to 0.
  EXPECT_EQ(teardowns, 0);
  EXPECT_EQ(persist->Release(), 0u);
  EXPECT_EQ(teardowns, 1);
  EXPECT_EQ(liveObjects(), objects);
}

TEST_F(ComObject, ReferencesFromManyThreadsBalance) {
  std::atomic<int> teardowns{0};
  IPersist* persist = new Probe("Probe", &teardowns);
  std::vector<std::thread> threads;
  // Six threads make 20000 pairs each, 120000 in all. The creator's reference is held throughout,
  // so the count never reaches zero during the run. A lost update would show as an early teardown
  // or as a last Release that does not return 0.
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([persist] {
      for (int i = 0; i < 20000; ++i) {
        persist->AddRef();
        persist->Release();
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(teardowns, 0);
  EXPECT_EQ(persist->Release(), 0u);
  EXPECT_EQ(teardowns, 1);
}

TEST_F(ComObject, ObjectOfIgnoresForeignObjects) {
  // This type implements IUnknown without the layer's object base. It lives on the stack, so
  // AddRef and Release return a constant and delete nothing.
  struct Foreign : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
  } foreign;
  EXPECT_EQ(quorvel::com::objectOf(&foreign), nullptr);
  EXPECT_EQ(quorvel::com::objectOf(nullptr), nullptr);
}

TEST_F(ComObject, UseAfterTheLastReleaseAbortsLoudly) {
  // In the "threadsafe" style the child process runs the test binary again from the start of this
  // test, and does not carry on from a fork in the middle.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    // EXPECT_DEATH reads the message as a regular expression, hence the escaped brackets.
    const char* message;
    void (*use)(IPersist*);
  } cases[] = {
      {"\\[COM\\] Release of a destroyed Probe", [](IPersist* p) { p->Release(); }},
      {"\\[COM\\] AddRef of a destroyed Probe", [](IPersist* p) { p->AddRef(); }},
      {"\\[COM\\] QueryInterface of a destroyed Probe",
       [](IPersist* p) {
         void* out = nullptr;
         p->QueryInterface(IID_IUnknown, &out);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The block runs in the child process only, so its Probe never enters the live count that the
    // parent's TearDown compares.
    EXPECT_DEATH(
        {
          IPersist* p = new Probe;
          p->Release();
          c.use(p);
        },
        c.message);
  }
}

// A process that ends with objects alive says how many in its trace's last line.
TEST_F(ComObject, TheTraceEndsWithTheLiveCount) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A name of this process's own, as other runs of the suite may be under way; the
  // death test's child runs this body afresh, and takes the name from its parent.
  if (!std::getenv("QUORVEL_TEST_LIVE_COUNT_TRACE"))
    setenv("QUORVEL_TEST_LIVE_COUNT_TRACE",
           (::testing::TempDir() + "com_trace_live_count_" + std::to_string(getpid())).c_str(), 1);
  const std::string file = std::getenv("QUORVEL_TEST_LIVE_COUNT_TRACE");
  std::remove(file.c_str());
  EXPECT_EXIT(
      {
        quorvel::com::traceTo(file);
        // held in reach, so that a leak checker sees it alive, not lost
        static IPersist* volatile kept;
        kept = new Probe;
        IPersist* dropped = new Probe;
        dropped->Release();
        (void)kept;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line)) last = line;
  std::remove(file.c_str());
  EXPECT_EQ(last, "com live 1");
}

}  // namespace
