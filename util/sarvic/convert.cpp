// Moves between buffers and texts, character words, digits, dates and times,
// and the service routines that are stubs in this system.
//
// Dates come in two packed forms and two counts. YYDDD is the year within
// its century x 1000 + the day of the year; HHMMSS is hours x 10000 +
// minutes x 100 + seconds. The day number of idays_ is YY x 365 + (YY - 1)
// div 4 + DDD, so year 00 counts as a common year and every other year
// divisible by 4 as a leap year; iyyddd_ inverts it. sksecs_ counts seconds
// from 1 January 1972 over the years 1972 to 2012 (years 00 to 12 are 2000
// to 2012, any other year outside 72..99 counts as 2012), and its time word
// may carry whole days above its six digits. Every intermediate is 64-bit,
// so no input overflows; results are cut to 32 bits only at the end.
//
// Positions and lengths that fall outside a text or field are ignored: a
// routine never writes or reads past the field it was given.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sarvic/sarvic.h"

namespace talvor::sarvic {

int yyddd_of(int day, int month, int year) {
  static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int ddd = day + before[month - 1] + (month > 2 && leap ? 1 : 0);
  return (year % 100) * 1000 + ddd;
}

}  // namespace talvor::sarvic

using namespace talvor::sarvic;
using talvor::sarvic::rt::field;

namespace {

int32_t cut32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int64_t hms_to_seconds(int64_t t) { return t / 10000 * 3600 + t / 100 % 100 * 60 + t % 100; }
int64_t seconds_to_hms(int64_t s) { return s / 3600 * 10000 + s % 3600 / 60 * 100 + s % 60; }

// The first n bytes of a text, blank-padded when it is shorter.
void padded(const char* text, ftnlen len, char* out, int n) {
  for (int i = 0; i < n; i++) out[i] = i < len ? text[i] : ' ';
}

}  // namespace

extern "C" {

void movb_(const int* n, const void* src, void* dst, const int* offset) {
  if (*n <= 0 || *offset < 0) return;
  std::memmove(static_cast<char*>(dst) + *offset, src, static_cast<size_t>(*n));
}

void movw_(const int* n, const void* src, void* dst) {
  if (*n > 0) std::memmove(dst, src, static_cast<size_t>(*n) * 4);
}

void movwc_(const void* words, char* text, const int* length, ftnlen text_len) {
  const int n = *length < text_len ? *length : text_len;
  if (n > 0) std::memmove(text, words, static_cast<size_t>(n));
}

void movcw_(const char* text, void* words, const int* length, ftnlen text_len) {
  const int n = *length < text_len ? *length : text_len;
  if (n > 0) std::memmove(words, text, static_cast<size_t>(n));
}

void movc_(const int* n, const void* src, const int* src_offset, void* dst, const int* dst_offset) {
  if (*n <= 0 || *src_offset < 0 || *dst_offset < 0) return;
  std::memmove(static_cast<char*>(dst) + *dst_offset, static_cast<const char*>(src) + *src_offset,
               static_cast<size_t>(*n));
}

void zerow_(const int* n, void* words) {
  if (*n > 0) std::memset(words, 0, static_cast<size_t>(*n) * 4);
}

int32_t lit_(const char* text, ftnlen len) {
  char b[4];
  padded(text, len, b, 4);
  int32_t w;
  std::memcpy(&w, b, 4);
  return w;
}

void clit_(char* ret, ftnlen ret_len, const int32_t* word) {
  char b[4];
  std::memcpy(b, word, 4);
  rt::assign(ret, ret_len, std::string_view(b, 4));
}

double dlit_(const char* text, ftnlen len) {
  char b[8];
  padded(text, len, b, 8);
  double d;
  std::memcpy(&d, b, 8);
  return d;
}

float alit_(const char* text, ftnlen len) {
  char b[4];
  padded(text, len, b, 4);
  float f;
  std::memcpy(&f, b, 4);
  return f;
}

int ic_(const char* text, const int* pos, ftnlen len) {
  if (*pos < 0 || *pos >= len) return 0;
  return static_cast<unsigned char>(text[*pos]);
}

void stc_(const int* code, char* text, const int* pos, ftnlen len) {
  if (*pos >= 0 && *pos < len) text[*pos] = static_cast<char>(*code & 0xff);
}

int ischar_(const int32_t* word) {
  unsigned char b[4];
  std::memcpy(b, word, 4);
  for (unsigned char c : b)
    if (c < 32 || c > 127) return 0;
  return 1;
}

int ndigs_(const int* n) {
  int64_t m = *n < 0 ? -static_cast<int64_t>(*n) : *n;
  int digits = 1;
  while (m >= 10) {
    m /= 10;
    digits++;
  }
  return digits + (*n < 0 ? 1 : 0);
}

void ii_(const int* width, const int* n, char* text, const int* start, ftnlen len) {
  if (*width <= 0 || *start < 0) return;
  auto put = [&](int64_t p, char c) {
    if (p >= 0 && p < len) text[p] = c;
  };
  const int64_t first = *start;
  int64_t p = first + *width - 1;
  int64_t m = *n < 0 ? -static_cast<int64_t>(*n) : *n;
  for (;;) {
    put(p--, static_cast<char>('0' + m % 10));
    m /= 10;
    if (m == 0) break;
    if (p < first) {
      put(first, '*');
      return;
    }
  }
  if (*n < 0) {
    if (p < first) {
      put(first, '*');
      return;
    }
    put(p--, '-');
  }
  while (p >= first) put(p--, ' ');
}

int isecs_(const int* hhmmss) { return cut32(hms_to_seconds(*hhmmss)); }

int ihms_(const int* seconds) { return cut32(seconds_to_hms(*seconds)); }

int idays_(const int* yyddd) {
  const int64_t yy = *yyddd / 1000, ddd = *yyddd % 1000;
  return cut32(yy * 365 + (yy - 1) / 4 + ddd);
}

int iyyddd_(const int* days) {
  const int64_t d = *days;
  const int64_t yy = 4 * d / 1461;
  return cut32(d + 635 * yy - (yy - 1) / 4);
}

int sksecs_(const int* yyddd, const int* hhmmss) {
  const int64_t date = *yyddd == 0 ? 72001 : *yyddd;
  int64_t yy = date / 1000, ddd = date % 1000;
  if (ddd < 1) ddd = 1;
  if (yy >= 0 && yy <= 12)
    yy += 100;
  else if (yy < 72 || yy > 99)
    yy = 112;
  const int64_t days = (yy - 72) * 365 + (yy - 69) / 4 + ddd - 1;
  const int64_t whole_days = *hhmmss / 1000000, hms = *hhmmss % 1000000;
  return cut32(86400 * (days + whole_days) + hms_to_seconds(hms));
}

void skhms_(const int* seconds, int* yyddd, int* hhmmss) {
  if (*seconds <= 0) {
    *yyddd = 72001;
    *hhmmss = 0;
    return;
  }
  const int64_t days = *seconds / 86400;
  int64_t y = 4 * (days / 1461), r = days % 1461;
  if (r > 365) {
    r -= 1;
    y += r / 365;
    r %= 365;
  }
  *yyddd = cut32(72001 + 1000 * y + r);
  *hhmmss = cut32(seconds_to_hms(*seconds % 86400));
}

void getday_(int* yyddd) {
  const std::time_t now = std::time(nullptr);
  std::tm t {};
  localtime_r(&now, &t);
  *yyddd = yyddd_of(t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
}

void ltq_(const int32_t* words) { sdest(std::string_view(reinterpret_cast<const char*>(words), 80)); }

int sqw_(const char* text, ftnlen len) {
  sdest(field(text, len).substr(0, 20));
  return 0;
}

void spout_(const char* text, ftnlen len) { sdest(field(text, len)); }

// User-common values are not kept in this system.
int luc_(const int*) { return 0; }
void puc_(const int*, const int*) {}

int nproj_(int* project) { return *project = 9999; }

int nuser_(int32_t* user) {
  static const char code[4] = {'T', 'A', 'L', 'V'};
  std::memcpy(user, code, 4);
  return *user;
}

void trmnl_(int* flag) { *flag = 1; }

int lwd_(const char*, ftnlen) {
  std::printf("LWD NO-OP\n");
  return 0;
}

int lwc_() {
  std::printf("LWC NO-OP\n");
  return 0;
}

int lwclos_() {
  std::printf("LWCLOS NO-OP\n");
  return 0;
}

void lwmop_() {}
void sframe_() {}
void sfcloc_() {}
int kb1ini_() { return -1; }
int kb2ini_() { return -1; }
int kb3ini_() { return -1; }
int kb1cal_() { return -1; }
int kb2cal_() { return -1; }
int kb3cal_() { return -1; }
int kbprep_() { return -1; }
int icget_() { return -1; }

}  // extern "C"
