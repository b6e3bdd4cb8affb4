// Where the generated resource data registers itself, and the lookups by name.
#include <strings.h>

#include <cstdlib>
#include <vector>

#include "resources/resource_data.h"

namespace quorvel::res {
namespace {

// Modules register from static initialisers in other translation units, so the list
// must exist before any of them runs.
std::vector<const ResourceModule*>& modules() {
  static std::vector<const ResourceModule*> list;
  return list;
}

bool matches(const ResourceId& id, LPCSTR wanted) {
  const auto value = reinterpret_cast<ULONG_PTR>(wanted);
  if ((value >> 16) == 0) return id.name == nullptr && id.ordinal == static_cast<WORD>(value);
  // "#123" names the ordinal 123, as the resource functions accept it.
  if (wanted[0] == '#' && id.name == nullptr) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(wanted + 1, &end, 10);
    return *end == '\0' && end != wanted + 1 && number == id.ordinal;
  }
  return id.name != nullptr && strcasecmp(id.name, wanted) == 0;
}

}  // namespace

void registerModule(const ResourceModule* module) { modules().push_back(module); }

const DialogTemplate* findDialog(LPCSTR name) {
  if (!name) return nullptr;
  for (const ResourceModule* module : modules())
    for (int i = 0; i < module->dialogCount; ++i)
      if (matches(module->dialogs[i].id, name)) return &module->dialogs[i];
  return nullptr;
}

const IconResource* findIcon(LPCSTR name) {
  if (!name) return nullptr;
  for (const ResourceModule* module : modules())
    for (int i = 0; i < module->iconCount; ++i)
      if (matches(module->icons[i].id, name)) return &module->icons[i];
  return nullptr;
}

}  // namespace quorvel::res
