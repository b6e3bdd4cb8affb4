// BSTRs: a 32-bit byte count, the characters, a terminating null. The pointer handed
// out is the characters, so that a BSTR reads as a wide string everywhere.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "com/task_memory.h"
#include "quorvel/posix/oleauto.h"

namespace quorvel::com {
namespace {
std::atomic<long> strings{0};
constexpr std::size_t prefix = sizeof(wchar_t) >= 4 ? sizeof(wchar_t) : 4;  // keeps the characters aligned
}  // namespace

long liveStrings() { return strings.load(); }

}  // namespace quorvel::com

using quorvel::com::prefix;
using quorvel::com::strings;

BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  const std::size_t bytes = static_cast<std::size_t>(ui) * sizeof(OLECHAR);
  if (bytes / sizeof(OLECHAR) != ui || bytes > 0xFFFFFFFFu) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(prefix + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  const std::uint32_t length = static_cast<std::uint32_t>(bytes);
  std::memcpy(block + prefix - sizeof length, &length, sizeof length);
  auto* text = reinterpret_cast<OLECHAR*>(block + prefix);
  if (strIn)
    std::memcpy(text, strIn, bytes);
  else
    std::memset(text, 0, bytes);
  text[ui] = 0;
  ++strings;
  return text;
}

BSTR WINAPI SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(std::wcslen(psz)));
}

void WINAPI SysFreeString(BSTR bstrString) {
  if (!bstrString) return;
  --strings;
  std::free(reinterpret_cast<unsigned char*>(bstrString) - prefix);
}

UINT WINAPI SysStringLen(BSTR pbstr) {
  if (!pbstr) return 0;
  std::uint32_t length = 0;
  std::memcpy(&length, reinterpret_cast<unsigned char*>(pbstr) - sizeof length, sizeof length);
  return length / sizeof(OLECHAR);
}
