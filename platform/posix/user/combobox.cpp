// The predefined COMBOBOX class as a drop-down list: items kept as wide text, one
// selection, and the notifications a user's choices send to the parent.
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "quorvel/machine/driver.h"
#include "user/controls.h"
#include "user/window_table.h"

namespace quorvel::ui {
namespace {

// Per-window state, held in the window's control slot from WM_NCCREATE on. The selection is either
// CB_ERR or a valid index into items, so every message that changes the list must adjust it too.
struct ComboData : ControlData {
  std::vector<std::wstring> items;
  int selection = CB_ERR;
  bool dropped = false;
};

// Sends WM_COMMAND synchronously, with the control id in the low word and the code in the high
// word. A child reports to its parent, any other window to its owner. The parent's handler has run
// by the time this returns, so the order of state changes around a call is visible to it.
void notify(HWND window, int code) {
  Window* w = findWindow(window);
  if (!w) return;
  const HWND parent = (w->style & WS_CHILD) ? w->parent : w->owner;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), static_cast<WORD>(code)),
               reinterpret_cast<LPARAM>(window));
}

bool sorted(HWND window) {
  Window* w = findWindow(window);
  return w && (w->style & CBS_SORT);
}

// Orders by lower-cased characters, then by length: "ab" sorts before "ABC", while "Pear" and
// "pear" compare equal.
int compareFolded(const std::wstring& a, const std::wstring& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const wint_t x = std::towlower(static_cast<wint_t>(a[i])), y = std::towlower(static_cast<wint_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Does nothing when the state already matches, so repeated closes send one CBN_CLOSEUP. A handler
// that asks for CB_GETDROPPEDSTATE still gets FALSE during CBN_DROPDOWN, and already gets FALSE
// during CBN_CLOSEUP.
void setDropped(HWND window, ComboData& data, bool dropped) {
  if (data.dropped == dropped) return;
  // The list is about to show: DROPDOWN comes first; it has closed: CLOSEUP comes after.
  if (dropped) notify(window, CBN_DROPDOWN);
  data.dropped = dropped;
  if (!dropped) notify(window, CBN_CLOSEUP);
}

// A keyboard step or a typed letter changes the selection as the user's own choice.
void choose(HWND window, ComboData& data, int index) {
  // Callers pass unclamped steps and rely on this check: Up from entry 0 gives -1 and Down from
  // the last gives the item count, and both end here without a notification.
  if (index < 0 || index >= static_cast<int>(data.items.size()) || index == data.selection) return;
  data.selection = index;
  // With the list closed a step is final at once, so CBN_SELENDOK goes with it. With the list
  // down, that code waits for Enter.
  if (!data.dropped) notify(window, CBN_SELENDOK);
  notify(window, CBN_SELCHANGE);
}

// The index is unsigned, so a negative one fails the range check as a huge value. The buffer must
// hold the text plus its terminator, which the returned length leaves out.
LRESULT copyItem(const ComboData& data, WPARAM index, wchar_t* out) {
  if (index >= data.items.size()) return CB_ERR;
  if (out) std::wcscpy(out, data.items[index].c_str());
  return static_cast<LRESULT>(data.items[index].size());
}

}  // namespace

LRESULT CALLBACK comboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // The item store has to exist before any other message is handled. Until then, messages fall
    // through to DefWindowProcA below.
    if (Window* w = findWindow(window)) w->control = std::make_unique<ComboData>();
    return DefWindowProcA(window, message, wParam, lParam);
  }
  ComboData* data = controlData<ComboData>(window);
  if (!data) return DefWindowProcA(window, message, wParam, lParam);
  // Counted before the message is handled, so it is out of date once a case adds or removes items.
  const int count = static_cast<int>(data->items.size());
  switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      std::wstring text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
      int at = count;
      if (message == CB_INSERTSTRING) {
        const int wanted = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (wanted > count) return CB_ERR;
        // A negative position, such as -1, keeps the default and appends. CB_INSERTSTRING does not
        // sort, even with CBS_SORT.
        if (wanted >= 0) at = wanted;
      } else if (sorted(window)) {
        at = 0;
        while (at < count && compareFolded(data->items[at], text) <= 0) ++at;
      }
      data->items.insert(data->items.begin() + at, std::move(text));
      // Keeps the same item selected: with entry 2 selected, an insert at 1 moves the selection to
      // 3. CB_ERR is negative and so stays as it is.
      if (data->selection >= at) ++data->selection;
      return at;
    }
    case CB_DELETESTRING: {
      if (wParam >= data->items.size()) return CB_ERR;
      const int index = static_cast<int>(wParam);
      data->items.erase(data->items.begin() + index);
      // Deleting the selected entry leaves none selected. Deleting an earlier one shifts the
      // index: selection 3 becomes 2 when entry 1 goes.
      if (data->selection == index)
        data->selection = CB_ERR;
      else if (data->selection > index)
        --data->selection;
      return static_cast<LRESULT>(data->items.size());
    }
    case CB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
      return data->selection;
    case CB_SETCURSEL: {
      // A program's own choice: no notification. Out of range clears the selection.
      const INT_PTR index = static_cast<INT_PTR>(wParam);
      if (index < 0 || index >= count) {
        data->selection = CB_ERR;
        return CB_ERR;
      }
      data->selection = static_cast<int>(index);
      return index;
    }
    case CB_GETLBTEXT:
      return copyItem(*data, wParam, reinterpret_cast<wchar_t*>(lParam));
    case CB_GETLBTEXTLEN:
      return wParam < data->items.size() ? static_cast<LRESULT>(data->items[wParam].size()) : CB_ERR;
    case CB_RESETCONTENT:
      data->items.clear();
      data->selection = CB_ERR;
      return CB_OKAY;
    case CB_SHOWDROPDOWN:
      setDropped(window, *data, wParam != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return data->dropped ? TRUE : FALSE;
    case WM_GETTEXT: {
      // A drop-down list's text is its selected item.
      if (wParam == 0 || !lParam) return 0;
      std::wstring text = data->selection >= 0 ? data->items[data->selection] : L"";
      // The buffer size in wParam includes the terminator: a size of 4 copies "Lar" from "Large"
      // and returns 3.
      const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
      auto* out = reinterpret_cast<wchar_t*>(lParam);
      std::wmemcpy(out, text.data(), n);
      out[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return data->selection >= 0 ? static_cast<LRESULT>(data->items[data->selection].size()) : 0;
    case WM_SETTEXT:
      return CB_ERR;  // nothing to type into
    case WM_GETDLGCODE: {
      // DLGC_WANTCHARS keeps typed letters from the dialog's mnemonic search, and DLGC_WANTARROWS
      // lets the arrow keys through to WM_KEYDOWN.
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      // While the list is down, Escape and Enter close it rather than the dialog.
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      if (data->dropped && msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN))
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_ESCAPE:
          if (data->dropped) {
            // The parent hears how the choice ended before it hears that the list closed; Enter
            // keeps the same order.
            notify(window, CBN_SELENDCANCEL);
            setDropped(window, *data, false);
          }
          return 0;
        case VK_RETURN:
          if (data->dropped) {
            notify(window, CBN_SELENDOK);
            setDropped(window, *data, false);
          }
          return 0;
        case VK_F4:
          setDropped(window, *data, !data->dropped);
          return 0;
        case VK_DOWN:
        case VK_RIGHT:
          choose(window, *data, data->selection < 0 ? 0 : data->selection + 1);
          return 0;
        case VK_UP:
        case VK_LEFT:
          choose(window, *data, data->selection - 1);
          return 0;
        default:
          return 0;
      }
    case WM_CHAR: {
      // A typed letter picks the next entry that starts with it, wrapping around.
      if (count == 0 || wParam < 0x20) return 0;
      const wint_t wanted = std::towlower(static_cast<wint_t>(wParam));
      for (int k = 1; k <= count; ++k) {
        // With entry 2 of 4 selected the search visits 3, 0, 1, 2. The current entry comes last,
        // so repeating a letter cycles through its matches, and a lone match leaves the selection
        // alone.
        const int index = ((data->selection < 0 ? -1 : data->selection) + k) % count;
        const std::wstring& item = data->items[index];
        if (!item.empty() && std::towlower(static_cast<wint_t>(item[0])) == wanted) {
          choose(window, *data, index);
          break;
        }
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(window);
      setDropped(window, *data, !data->dropped);
      return 0;
    case WM_KILLFOCUS:
      setDropped(window, *data, false);
      return 0;
    case simSelectMessage:
      // The user picks an entry from the list; picking it again still counts as a choice.
      if (wParam >= data->items.size()) return 0;
      data->selection = static_cast<int>(wParam);
      // Cleared directly rather than through setDropped, so CBN_SELCHANGE is the only notification
      // sent, and its handler already sees the list closed.
      data->dropped = false;
      notify(window, CBN_SELCHANGE);
      return 0;
    case simNotifyMessage:
      // The state changes before the parent is told, so its handler sees the new value even for
      // CBN_DROPDOWN.
      if (wParam == CBN_DROPDOWN) data->dropped = true;
      if (wParam == CBN_CLOSEUP) data->dropped = false;
      notify(window, static_cast<int>(wParam));
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace quorvel::ui
