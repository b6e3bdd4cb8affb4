#include "settings/settings.h"

#include <cstdio>

#include "lifecycle/app_state.h"
#include "lifecycle/report_error.h"
#include "link/protocol.h"
#include "link/script_link.h"

namespace {

constexpr const char settingsFile[] = ".\\Quorvel.ini";
constexpr DWORD valueCapacity = 64;  // so at most 63 characters reach a scan
constexpr double largestMarkerWidth = 1e100;

DWORD readValue(const char* section, const char* key, char* buffer, DWORD size) {
  return GetPrivateProfileStringA(section, key, nullptr, buffer, size, settingsFile);
}

bool equalsIgnoringCase(char c, char lowerCase) { return c == lowerCase || c == lowerCase - ('a' - 'A'); }

constexpr unsigned long long beyond32Bits = 0x100000000ULL;

// A decimal number as "%d" and "%u" read it: blanks, one optional sign, digits; 0 when
// no digit follows. The C runtimes disagree on a number that does not fit (C leaves it
// undefined: glibc wraps it, Windows' runtime under Wine saturates), so the digits are
// read here and stop growing past 32 bits, and both builds give the saturated value.
int scanDecimal(const char* text, bool* negative, unsigned long long* magnitude) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  *negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (*text < '0' || *text > '9') return 0;
  unsigned long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<unsigned>(*text - '0');
    if (value > beyond32Bits) value = beyond32Bits;
  }
  *magnitude = value;
  return 1;
}

}  // namespace

void reportSettingsError(const char* file, const char* section, const char* key, const char* problem) {
  char text[64];
  if (key)
    wsprintfA(text, "%s [%s] '%s' %s", file, section, key, problem);
  else
    wsprintfA(text, "%s %s", file, problem);
  reportError(text);
}

int animBoundValue(const char* text, unsigned long length) {
  if (length == 0) return 0;
  if (equalsIgnoringCase(text[0], 'c')) return -1;
  bool negative = false;
  unsigned long long magnitude = 0;
  if (!scanDecimal(text, &negative, &magnitude)) return 0;
  // As the unsigned scan reads it: at most 0xFFFFFFFF, a minus sign negating that.
  const unsigned digits = magnitude >= beyond32Bits ? 0xFFFFFFFFu : static_cast<unsigned>(magnitude);
  const unsigned value = negative ? 0u - digits : digits;
  // The script reads the bound as a signed number: 4294967295 arrives as -1.
  return static_cast<int>(value);
}

int animStepValue(const char* text, unsigned long length) {
  if (length == 0) return 0;
  bool negative = false;
  unsigned long long magnitude = 0;
  if (!scanDecimal(text, &negative, &magnitude)) return 0;
  // A number out of the signed range gives its nearest end.
  constexpr long long largest = 2147483647;
  const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  if (value > largest) return static_cast<int>(largest);
  if (value < -largest - 1) return static_cast<int>(-largest - 1);
  return static_cast<int>(value);
}

unsigned animYoyoValue(const char* text, unsigned long length) {
  if (length == 0) return 0;
  // Comparing two characters of a shorter text stops at its NUL, which matches nothing.
  return equalsIgnoringCase(text[0], 'o') && equalsIgnoringCase(text[1], 'n') ? 1u : 0u;
}

int thresholdValue(const char* text, unsigned long length, int* threshold) {
  if (length == 0) {
    *threshold = defaultThreshold;
    return 1;
  }
  if (length == 4 && equalsIgnoringCase(text[0], 'a') && equalsIgnoringCase(text[1], 'u') &&
      equalsIgnoringCase(text[2], 't') && equalsIgnoringCase(text[3], 'o')) {
    *threshold = autoThreshold;
    return 1;
  }
  // Digits only: "100%" or "-5" or "1e2" is a typing mistake the user should hear
  // about, not a level the marker then silently fails at.
  int value = 0;
  for (unsigned long i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    if (value > 255) return 0;
  }
  *threshold = value;
  return 1;
}

namespace {

int equalsWordIgnoringCase(const char* text, unsigned long length, const char* lowerCaseWord) {
  unsigned long i = 0;
  for (; i < length && lowerCaseWord[i]; ++i)
    if (!equalsIgnoringCase(text[i], lowerCaseWord[i])) return 0;
  return i == length && !lowerCaseWord[i];
}

}  // namespace

int videoValue(const char* text, unsigned long length, int* tracked) {
  if (length == 0 || equalsWordIgnoringCase(text, length, "latest")) {
    *tracked = 0;
    return 1;
  }
  if (equalsWordIgnoringCase(text, length, "tracked")) {
    *tracked = 1;
    return 1;
  }
  return 0;
}

int readSettings() {
  char value[valueCapacity];
  TrackerSettings& settings = appState.settings;

  // Listing the section names tells a missing or empty file from one without [MARKER].
  if (readValue(nullptr, nullptr, value, valueCapacity) == 0) {
    reportSettingsError(settingsFile, nullptr, nullptr, "not found");
    return 0;
  }
  if (readValue("MARKER", "name", settings.patternPath, sizeof settings.patternPath) == 0) {
    reportSettingsError(settingsFile, "MARKER", "name", "not found");
    return 0;
  }
  if (readValue("MARKER", "width", value, valueCapacity) == 0) {
    reportSettingsError(settingsFile, "MARKER", "width", "not found");
    return 0;
  }
  // The width is the unit of every position sent: zero, a negative or a non-finite
  // number describes no marker, and one so large that the pose arithmetic, which
  // squares lengths, overflows would send the fixed pose for ever without a word.
  if (std::sscanf(value, "%lf", &settings.markerWidth) != 1 || !(settings.markerWidth > 0.0) ||
      !(settings.markerWidth <= largestMarkerWidth)) {
    reportSettingsError(settingsFile, "MARKER", "width", "illegal");
    return 0;
  }

  DWORD length = readValue("MARKER", "threshold", value, valueCapacity);
  if (!thresholdValue(value, length, &settings.threshold)) {
    reportSettingsError(settingsFile, "MARKER", "threshold", "illegal");
    return 0;
  }

  length = readValue("DISPLAY", "video", value, valueCapacity);
  if (!videoValue(value, length, &settings.videoTracked)) {
    reportSettingsError(settingsFile, "DISPLAY", "video", "illegal");
    return 0;
  }

  length = readValue("ANIMATION", "min", value, valueCapacity);
  int min = animBoundValue(value, length);
  length = readValue("ANIMATION", "max", value, valueCapacity);
  int max = animBoundValue(value, length);
  length = readValue("ANIMATION", "step", value, valueCapacity);
  int step = animStepValue(value, length);
  length = readValue("ANIMATION", "yoyo", value, valueCapacity);
  unsigned yoyo = animYoyoValue(value, length);

  char line[animLineCapacity];
  formatAnimLine(line, min, max, step, yoyo);
  if (!sendText(line)) {
    reportError("can not setup animation");
    return 0;
  }
  // No answer is read: the script does not answer the anim line.
  return 1;
}
