// The resource converter, seen through what it embedded from fixtures/user_layer.rc.
#include <gtest/gtest.h>

#include <string>

#include "quorvel/win.h"
#include "resources/resource_data.h"

namespace {

using quorvel::res::DialogTemplate;
using quorvel::res::findDialog;

TEST(UserResources, DialogsAreFoundByNameWithoutCaseOrByOrdinal) {
  ASSERT_NE(findDialog("DIALOG_MAIN"), nullptr);
  EXPECT_EQ(findDialog("dialog_main"), findDialog("DIALOG_MAIN"));
  EXPECT_EQ(findDialog("shorthand"), findDialog("Shorthand"));
  // A #define'd name becomes the ordinal it stands for.
  ASSERT_NE(findDialog(MAKEINTRESOURCEA(300)), nullptr);
  EXPECT_EQ(findDialog("#300"), findDialog(MAKEINTRESOURCEA(300)));
  EXPECT_EQ(findDialog("IDD_NUMBERED"), nullptr);
  // The #if branch that is not taken leaves nothing behind.
  EXPECT_EQ(findDialog("Skipped"), nullptr);
  EXPECT_NE(findDialog("NoExtraBytes"), nullptr);
}

TEST(UserResources, DialogHeadersKeepStyleCaptionClassAndFont) {
  const DialogTemplate* main = findDialog("DIALOG_MAIN");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->style, 0x10CA0080u);  // exactly STYLE: no WS_POPUP added, no font
  EXPECT_EQ(main->cx, 215);
  EXPECT_EQ(main->cy, 41);
  EXPECT_STREQ(main->caption, "Quorvel");
  EXPECT_STREQ(main->className, "QUORVEL");  // upper-cased, as windres stores it
  ASSERT_EQ(main->itemCount, 7);

  const DialogTemplate* shorthand = findDialog("Shorthand");
  ASSERT_NE(shorthand, nullptr);
  // No STYLE: WS_POPUP | WS_BORDER | WS_SYSMENU, then CAPTION and FONT add theirs.
  EXPECT_EQ(shorthand->style, WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | DS_SETFONT);
  EXPECT_STREQ(shorthand->caption, "Shorthand statements");  // a #define'd string
  EXPECT_EQ(shorthand->pointSize, 8);
  EXPECT_STREQ(shorthand->faceName, "MS Shell Dlg");
  EXPECT_EQ(shorthand->className, nullptr);

  const DialogTemplate* numbered = findDialog(MAKEINTRESOURCEA(300));
  ASSERT_NE(numbered, nullptr);
  EXPECT_EQ(numbered->exStyle, static_cast<DWORD>(WS_EX_TOOLWINDOW));
}

TEST(UserResources, ControlStylesIdsAndClassesFollowTheStatements) {
  struct Case {
    const char* dialog;
    int item;
    DWORD style;
    int id;
    WORD atom;
    const char* text;
  } cases[] = {
      {"DIALOG_MAIN", 0, 0x50020000, 0xFFFF, 0x82, "Quorvel   ver0.1.1"},  // -1 kept as 16 bits
      {"DIALOG_MAIN", 1, 0x50000007, 0xFFFF, 0x80, "PC &camera"},
      {"DIALOG_MAIN", 2, 0x50030003, 101, 0x85, ""},
      {"DIALOG_MAIN", 3, 0x50010000, 102, 0x80, "&Property..."},  // (IDC_CAMERA_LIST + 1)
      {"DIALOG_MAIN", 5, 0x50010000, 104, 0x80, "&Fit View"},     // 0x68
      {"Shorthand", 0, 0x50020000, 0xFFFF, 0x82, "&Name:"},       // LTEXT adds WS_GROUP...
      {"Shorthand", 1, 0x50000000, 0xFFFF, 0x82, "Plain"},        // ...unless a style is written
      {"Shorthand", 2, 0x50810000, 401, 0x81, ""},                // EDITTEXT: WS_BORDER | WS_TABSTOP
      {"Shorthand", 3, 0x50020007, 0xFFFF, 0x80, "Group"},
      {"Shorthand", 4, 0x50210003, 101, 0x85, ""},                // CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL
      {"Shorthand", 5, 0x50010000, 105, 0x80, "&Later"},          // PUSHBUTTON: WS_TABSTOP
      {"Shorthand", 6, 0x50010001, 402, 0x80, "OK"},              // DEFPUSHBUTTON
      {"Shorthand", 7, 0x40000000, 103, 0x80, "Not a tab stop"},  // NOT WS_VISIBLE
      {"#300", 0, 0x50010000, 70000, 0x80, "&Go"},                // DIALOGEX keeps 32-bit ids
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dialog) + " item " + std::to_string(c.item));
    const DialogTemplate* d = findDialog(c.dialog);
    ASSERT_NE(d, nullptr);
    ASSERT_LT(c.item, d->itemCount);
    const auto& item = d->items[c.item];
    EXPECT_EQ(item.style, c.style);
    EXPECT_EQ(item.id, c.id);
    EXPECT_EQ(item.classAtom, c.atom);
    EXPECT_EQ(item.className, nullptr);
    EXPECT_STREQ(item.text, c.text);
  }
  EXPECT_EQ(findDialog("#300")->items[0].exStyle, static_cast<DWORD>(WS_EX_CLIENTEDGE));
}

TEST(UserResources, IconsAreEmbeddedWholeAndLoadedByName) {
  const quorvel::res::IconResource* icon = quorvel::res::findIcon("ICON_MAIN");
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->size, 70u);  // the fixture's file, byte for byte
  const unsigned char header[] = {0, 0, 1, 0, 1, 0, 1, 1};
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon->bytes), 8),
            std::string(reinterpret_cast<const char*>(header), 8));

  HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x400000));
  HICON loaded = LoadIconA(instance, "icon_main");
  EXPECT_NE(loaded, nullptr);
  EXPECT_EQ(LoadIconA(instance, "ICON_MAIN"), loaded);
  SetLastError(0);
  EXPECT_EQ(LoadIconA(instance, "NO_SUCH_ICON"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
}

}  // namespace
