// Camera parameter files: consecutive 136-byte records, every field big-endian.
#include <AR/param.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Two 4-byte sizes, twelve 8-byte matrix entries and four 8-byte distortion factors: 8 + 96 + 32 =
// 136. A field added to decodeRecord or encodeRecord has to change this too, since both walk a
// buffer of exactly this length.
constexpr std::size_t recordBytes = 136;

// The first byte ends up most significant: 00 00 02 80 gives 2 * 256 + 128 = 640. At most 8 bytes
// fit the result.
std::uint64_t readBig(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// Fills from the last byte backwards, taking the low 8 bits each time, so bits above the requested
// width are dropped.
void writeBig(unsigned char* p, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    p[i] = static_cast<unsigned char>(v & 0xFF);
    v >>= 8;
  }
}

// The bits are copied rather than converted, so a value survives a save and load exactly. This
// relies on double being 8 bytes wide.
double readDouble(const unsigned char* p) {
  std::uint64_t bits = readBig(p, 8);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

void writeDouble(unsigned char* p, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  writeBig(p, bits, 8);
}

// Field by field, so neither the host's byte order nor its struct padding matters.
void decodeRecord(const unsigned char* p, ARParam* param) {
  // Going through 32 unsigned bits before the signed type keeps negative values: FF FF FF FF reads
  // as -1.
  param->xsize = static_cast<std::int32_t>(static_cast<std::uint32_t>(readBig(p, 4)));
  param->ysize = static_cast<std::int32_t>(static_cast<std::uint32_t>(readBig(p + 4, 4)));
  const unsigned char* q = p + 8;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c, q += 8) param->mat[r][c] = readDouble(q);
  for (int i = 0; i < 4; ++i, q += 8) param->dist_factor[i] = readDouble(q);
}

void encodeRecord(const ARParam* param, unsigned char* p) {
  writeBig(p, static_cast<std::uint32_t>(param->xsize), 4);
  writeBig(p + 4, static_cast<std::uint32_t>(param->ysize), 4);
  unsigned char* q = p + 8;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c, q += 8) writeDouble(q, param->mat[r][c]);
  for (int i = 0; i < 4; ++i, q += 8) writeDouble(q, param->dist_factor[i]);
}

}  // namespace

// The caller passes num - 1 further ARParam pointers after param, filled in file order. Records
// decoded before a failure stay in their targets even though the result is -1.
extern "C" int arParamLoad(const char* filename, int num, ARParam* param, ...) {
  if (num < 1 || filename == nullptr || param == nullptr) return -1;
  std::FILE* fp = std::fopen(filename, "rb");
  if (fp == nullptr) return -1;

  std::va_list ap;
  va_start(ap, param);
  int result = 0;
  ARParam* target = param;
  for (int i = 0; i < num; ++i) {
    // The first target is the named parameter, so the variable arguments begin with the second
    // record.
    if (i > 0) target = va_arg(ap, ARParam*);
    unsigned char record[recordBytes];
    if (target == nullptr || std::fread(record, 1, recordBytes, fp) != recordBytes) {
      result = -1;
      break;
    }
    decodeRecord(record, target);
  }
  va_end(ap);
  std::fclose(fp);
  return result;
}

extern "C" int arParamSave(const char* filename, int num, ARParam* param, ...) {
  if (num < 1 || filename == nullptr || param == nullptr) return -1;
  std::FILE* fp = std::fopen(filename, "wb");
  if (fp == nullptr) return -1;

  std::va_list ap;
  va_start(ap, param);
  int result = 0;
  ARParam* source = param;
  for (int i = 0; i < num; ++i) {
    if (i > 0) source = va_arg(ap, ARParam*);
    unsigned char record[recordBytes];
    if (source == nullptr) {
      result = -1;
      break;
    }
    encodeRecord(source, record);
    if (std::fwrite(record, 1, recordBytes, fp) != recordBytes) {
      result = -1;
      break;
    }
  }
  va_end(ap);
  // Buffered bytes may reach the disk only on closing, so a failed close also counts as a failed
  // save.
  if (std::fclose(fp) != 0) result = -1;
  return result;
}

extern "C" int arParamDisp(ARParam* param) {
  std::printf("--------------------------------------\n");
  std::printf("SIZE = %d, %d\n", param->xsize, param->ysize);
  std::printf("Distortion factor = %f %f %f %f\n", param->dist_factor[0], param->dist_factor[1], param->dist_factor[2],
              param->dist_factor[3]);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) std::printf("%7.5f ", param->mat[r][c]);
    std::printf("\n");
  }
  std::printf("--------------------------------------\n");
  return 0;
}
