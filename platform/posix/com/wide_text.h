// Names travel through the layer as UTF-8 and reach COM's callers as wide strings.
#pragma once

#include <string>

namespace quorvel::com {

// Bytes that are not UTF-8 become U+FFFD, as a wide API would show them.
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const wchar_t* text);

}  // namespace quorvel::com
