// COM tests run on an initialised thread, in an empty simulated machine, and each one
// ends with as many live objects, task memory blocks and strings as it started with:
// every test is also a leak test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "com/object.h"
#include "com/task_memory.h"
#include "com/trace.h"
#include "quorvel/dshow.h"
#include "user_fixture.h"

class ComTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    ASSERT_EQ(CoInitialize(nullptr), S_OK) << "a test before left COM initialised";
    objects = quorvel::com::liveObjects();
    blocks = quorvel::com::liveTaskMemoryBlocks();
    strings = quorvel::com::liveStrings();
  }
  void TearDown() override {
    EXPECT_EQ(quorvel::com::liveObjects(), objects) << "objects leaked";
    EXPECT_EQ(quorvel::com::liveTaskMemoryBlocks(), blocks) << "task memory leaked";
    EXPECT_EQ(quorvel::com::liveStrings(), strings) << "BSTRs leaked";
    CoUninitialize();
    quorvel::com::traceTo("");
    if (!path.empty()) std::remove(path.c_str());
    UserTest::TearDown();
  }

  // Starts a trace of this test's own; lines() reads it back.
  void traceHere() {
    // The process's id in the name: the plain and the sanitized suites, and other
    // checkouts on the same machine, run the same test at the same time.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path = ::testing::TempDir() + "com_trace_" + std::to_string(getpid()) + "_" + test->test_suite_name() + "_" +
           test->name();
    std::remove(path.c_str());
    quorvel::com::traceTo(path);
  }
  std::vector<std::string> traceLines() const {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  long objects = 0, blocks = 0, strings = 0;
  std::string path;
};

// A layer object of the tests' own, with two interfaces and a count of teardowns.
class Probe final : public quorvel::com::Implements<IPersist, IPropertyBag> {
 public:
  explicit Probe(std::string name = "Probe", std::atomic<int>* teardowns = nullptr)
      : Implements(std::move(name)), teardowns_(teardowns) {}
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
    *id = GUID_NULL;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR, VARIANT*, IErrorLog*) override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR, VARIANT*) override { return E_FAIL; }

 private:
  void* findInterface(REFIID iid) override {
    if (iid == IID_IPersist) return static_cast<IPersist*>(this);
    if (iid == IID_IPropertyBag) return static_cast<IPropertyBag*>(this);
    return nullptr;
  }
  void teardown() override {
    if (teardowns_) ++*teardowns_;
  }
  std::atomic<int>* teardowns_;
};
