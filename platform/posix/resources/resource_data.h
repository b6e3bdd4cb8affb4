// The resources a program carries, as the build's converter writes them from the
// program's .rc file: dialog templates with their items, and icons as the .ico bytes.
// The generated source registers its module at load time; the user interface finds
// templates and icons here by name or ordinal, as FindResource would.
#pragma once

#include <cstddef>

#include "quorvel/posix/windef.h"

namespace quorvel::res {

// A resource is named either by text (compared without regard to case) or by a
// 16-bit ordinal; `name` is null for an ordinal.
struct ResourceId {
  const char* name;
  WORD ordinal;
};

struct DialogItem {
  const char* className;  // null when the class is a predefined atom
  WORD classAtom;         // 0x80 Button, 0x81 Edit, 0x82 Static, 0x83 ListBox, 0x84 ScrollBar, 0x85 ComboBox
  const char* text;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  int id;
};

struct DialogTemplate {
  ResourceId id;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  const char* className;  // null: the system's dialog class
  const char* caption;
  WORD pointSize;  // with DS_SETFONT
  const char* faceName;
  const DialogItem* items;
  int itemCount;
};

struct IconResource {
  ResourceId id;
  const unsigned char* bytes;  // the whole .ico file
  std::size_t size;
};

struct ResourceModule {
  const DialogTemplate* dialogs;
  int dialogCount;
  const IconResource* icons;
  int iconCount;
};

// Called by the generated source's static initialiser.
void registerModule(const ResourceModule* module);

const DialogTemplate* findDialog(LPCSTR name);
const IconResource* findIcon(LPCSTR name);

}  // namespace quorvel::res
