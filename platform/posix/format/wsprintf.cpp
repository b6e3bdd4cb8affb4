// wsprintfA / wvsprintfA: the Windows subset of printf, with its own rules.
//
//   %[-][#][0][width][.precision][size]type
//   flags  '-' left-aligns, '#' prefixes 0x/0X to a non-zero hex value, '0' pads numbers
//          with zeros (not with '-', and not when a precision is given)
//   size   h (short, or a narrow char/string), l or w (a Windows long of 32 bits, or a wide
//          char/string), I64 (64 bits)
//   type   c C d i u x X s S p, and %% for a percent sign
//
// What wsprintf lacks, we lack too: no floating point, no '+', ' ' or '*', no ll. A type
// it does not know is copied as the character itself and takes no argument, so "%f"
// prints "f". Output stops at 1024 characters including the NUL.
#include "quorvel/posix/wsprintf.h"

#include <cstdint>

namespace {

constexpr int outputLimit = 1024;  // characters, the terminating NUL included

class Output {
 public:
  explicit Output(char* buffer) : buffer_(buffer) {}

  void put(char c) {
    if (count_ < outputLimit - 1) buffer_[count_++] = c;
  }
  void repeat(char c, int times) {
    for (int i = 0; i < times; ++i) put(c);
  }
  bool full() const { return count_ >= outputLimit - 1; }
  int finish() {
    buffer_[count_] = '\0';
    return count_;
  }

 private:
  char* buffer_;
  int count_ = 0;
};

enum class Size { plain, shortSize, longSize, size64 };

struct Field {
  bool left = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // none given
  Size size = Size::plain;
  char type = '\0';
};

// Reads flags, width, precision and size; leaves `format` on the type character.
Field parseField(const char*& format) {
  Field field;
  for (;; ++format) {
    if (*format == '-')
      field.left = true;
    else if (*format == '#')
      field.alternate = true;
    else if (*format == '0')
      field.zero = true;
    else
      break;
  }
  for (; *format >= '0' && *format <= '9'; ++format) {
    if (field.width < outputLimit) field.width = field.width * 10 + (*format - '0');
  }
  if (*format == '.') {
    ++format;
    field.precision = 0;
    for (; *format >= '0' && *format <= '9'; ++format) {
      if (field.precision < outputLimit) field.precision = field.precision * 10 + (*format - '0');
    }
  }
  if (*format == 'h') {
    field.size = Size::shortSize;
    ++format;
  } else if (*format == 'l' || *format == 'w') {
    field.size = Size::longSize;
    ++format;
  } else if (format[0] == 'I' && format[1] == '6' && format[2] == '4') {
    field.size = Size::size64;
    format += 3;
  }
  field.type = *format;
  return field;
}

// Windows would convert through the ANSI code page; ours is Latin-1, the rest becomes '?'.
char narrowed(wchar_t c) { return static_cast<std::uint32_t>(c) < 0x100 ? static_cast<char>(c) : '?'; }

void putPadded(Output& out, const Field& field, int length, auto&& body) {
  const int padding = field.width > length ? field.width - length : 0;
  if (!field.left) out.repeat(' ', padding);
  body();
  if (field.left) out.repeat(' ', padding);
}

void putChar(Output& out, const Field& field, char c) {
  putPadded(out, field, 1, [&] { out.put(c); });
}

template <typename CharT>
void putString(Output& out, const Field& field, const CharT* text) {
  static const CharT nullText[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  if (text == nullptr) text = nullText;
  int length = 0;
  while (text[length] != 0 && (field.precision < 0 || length < field.precision) && length < outputLimit) {
    ++length;
  }
  putPadded(out, field, length, [&] {
    for (int i = 0; i < length; ++i) {
      if constexpr (sizeof(CharT) == 1)
        out.put(text[i]);
      else
        out.put(narrowed(text[i]));
    }
  });
}

void putNumber(Output& out, const Field& field, std::uint64_t magnitude, bool negative, int base, bool upper,
               int minimumDigits) {
  const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[24];
  int count = 0;
  do {
    digits[count++] = digitSet[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);

  const bool hexPrefix = field.alternate && base == 16 && !(count == 1 && digits[0] == '0');
  int precisionZeros = minimumDigits > count ? minimumDigits - count : 0;
  const int signLength = (negative ? 1 : 0) + (hexPrefix ? 2 : 0);
  int length = signLength + precisionZeros + count;
  int padZeros = 0;
  if (field.zero && !field.left && field.precision < 0 && field.width > length) {
    padZeros = field.width - length;
    length = field.width;
  }
  putPadded(out, field, length, [&] {
    if (negative) out.put('-');
    if (hexPrefix) {
      out.put('0');
      out.put(upper ? 'X' : 'x');
    }
    out.repeat('0', padZeros + precisionZeros);
    while (count > 0) out.put(digits[--count]);
  });
}

void putSigned(Output& out, const Field& field, std::int64_t value) {
  const bool negative = value < 0;
  // Negating INT64_MIN overflows; work on the unsigned magnitude instead.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  putNumber(out, field, magnitude, negative, 10, false, field.precision);
}

std::int64_t signedArgument(const Field& field, va_list& arguments) {
  switch (field.size) {
    case Size::size64:
      return va_arg(arguments, long long);
    case Size::shortSize:
      return static_cast<short>(va_arg(arguments, int));
    default:
      return va_arg(arguments, int);  // a Windows long has 32 bits
  }
}

std::uint64_t unsignedArgument(const Field& field, va_list& arguments) {
  switch (field.size) {
    case Size::size64:
      return va_arg(arguments, unsigned long long);
    case Size::shortSize:
      return static_cast<unsigned short>(va_arg(arguments, unsigned int));
    default:
      return va_arg(arguments, unsigned int);
  }
}

void putConversion(Output& out, const Field& field, va_list& arguments) {
  switch (field.type) {
    case 'd':
    case 'i':
      putSigned(out, field, signedArgument(field, arguments));
      break;
    case 'u':
      putNumber(out, field, unsignedArgument(field, arguments), false, 10, false, field.precision);
      break;
    case 'x':
    case 'X':
      putNumber(out, field, unsignedArgument(field, arguments), false, 16, field.type == 'X', field.precision);
      break;
    case 'p': {
      // Every digit of the address, as Windows shows pointers.
      const auto address = reinterpret_cast<std::uintptr_t>(va_arg(arguments, void*));
      putNumber(out, field, address, false, 16, true, static_cast<int>(2 * sizeof(void*)));
      break;
    }
    case 'c':
    case 'C': {
      const bool wide = field.size == Size::longSize || (field.type == 'C' && field.size != Size::shortSize);
      const int c = va_arg(arguments, int);
      putChar(out, field, wide ? narrowed(static_cast<wchar_t>(c)) : static_cast<char>(c));
      break;
    }
    case 's':
    case 'S': {
      const bool wide = field.size == Size::longSize || (field.type == 'S' && field.size != Size::shortSize);
      if (wide)
        putString(out, field, va_arg(arguments, const wchar_t*));
      else
        putString(out, field, va_arg(arguments, const char*));
      break;
    }
    default:
      out.put(field.type);  // "%%", and any type wsprintf does not know
      break;
  }
}

}  // namespace

int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments) {
  if (buffer == nullptr) return 0;
  Output out(buffer);
  if (format == nullptr) return out.finish();

  va_list rest;
  va_copy(rest, arguments);
  while (*format != '\0' && !out.full()) {
    if (*format != '%') {
      out.put(*format++);
      continue;
    }
    ++format;
    const Field field = parseField(format);
    if (field.type == '\0') break;  // a lone '%' at the end
    ++format;
    putConversion(out, field, rest);
  }
  va_end(rest);
  return out.finish();
}

int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int count = wvsprintfA(buffer, format, arguments);
  va_end(arguments);
  return count;
}
