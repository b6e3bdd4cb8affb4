// The one ANSI code page of our Windows: Windows-1252. Text sent with an A call to a
// control that keeps wide text, or with a W call to an ANSI window, goes through here.
#pragma once

#include <string>

namespace quorvel::ui {

wchar_t ansiToWide(unsigned char c);
// Characters the code page cannot show become '?', as Windows' default character.
char wideToAnsi(wchar_t c);
std::wstring ansiToWide(const char* text);
std::string wideToAnsi(const wchar_t* text);

}  // namespace quorvel::ui
