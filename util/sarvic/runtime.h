// The small language runtime under the 3-D grid file tools' routines.
//
// The routines were written for a runtime with fixed-length texts (a text is
// a character field and its length; shorter values are padded with blanks),
// formatted writes of numbers into such fields, and list-directed reads of
// numbers out of them. This module gives just those facilities, on the C++
// standard library and independent of the locale:
//
//   - texts: copy into a field (cut or blank-padded), compare as
//     blank-padded texts, the text without its trailing blanks;
//   - edit descriptors for writing: Iw.m, Fw.d, Ew.d[Ee], Gw.d[Ee], Zw.m,
//     each giving exactly w characters, all asterisks when the value does not
//     fit. Their rules are the classic ones: no leading zero before the
//     decimal point of F and E fields, a negative value that rounds to zero
//     shows no sign, negative zero shows none either, E writes its exponent
//     as E+dd and, past 99, as +ddd without the letter; G is F with four
//     blanks after it while |x| lies in [0.1, 10^d), else E;
//   - list-directed reading of one number: leading blanks skipped, a comma
//     or slash gives a null value (the variable keeps what it held), r*v is a
//     repeated value, "1.5D3" and "1.5+3" carry exponents, and the number
//     ends at the first character that cannot continue it. A text that holds
//     no number is an error, and the program then ends with a message and a
//     failure status (never an abort).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The length of a fixed-length text argument, passed after the other
// arguments of a routine (the result's length directly after the result
// field for routines whose value is a text).
using ftnlen = int;

namespace talvor::sarvic::rt {

// ---- Fixed-length texts ---------------------------------------------------

// The field's contents as a view (negative lengths count as 0).
inline std::string_view field(const char* s, ftnlen len) {
  return len > 0 && s ? std::string_view(s, static_cast<size_t>(len)) : std::string_view();
}
// The text without its trailing blanks.
std::string_view trim(std::string_view s);
// Assignment into a field: cut to its length or padded with blanks.
void assign(char* dst, ftnlen len, std::string_view src);
// Comparison as blank-padded texts: true when they differ only in trailing blanks.
bool same_text(std::string_view a, std::string_view b);
// Letters a to z upper-cased, nothing else changed.
std::string upper(std::string_view s);

// ---- Formatted writing ----------------------------------------------------

// Iw.m: the integer right-justified in w places with at least m digits;
// m = 0 and a value of 0 give blanks only; m < 0 stands for Iw.
std::string format_i(int64_t v, int w, int m = -1);
// Fw.d.
std::string format_f(double x, int w, int d);
// Ew.d, with e exponent digits when e > 0.
std::string format_e(double x, int w, int d, int e = 0);
// Gw.d, with e exponent digits when e > 0.
std::string format_g(double x, int w, int d, int e = 0);
// Zw.m of the low `bytes` bytes of v: upper-case hexadecimal digits, at least m.
std::string format_z(uint64_t v, int bytes, int w, int m = 0);

// ---- List-directed reading ------------------------------------------------

enum class ReadStatus { Ok, Null, Error };

struct ReadResult {
  ReadStatus status = ReadStatus::Error;
  const char* why = "";  // for errors: what the runtime calls the fault
};

// Reads one number from the text. On Ok the value is stored; on Null it is
// left as it was.
ReadResult read_double(std::string_view text, double& value);
ReadResult read_int(std::string_view text, int32_t& value);

// The same, ending the program with a message and status 1 on an error.
void read_double_or_stop(std::string_view text, double& value);
void read_int_or_stop(std::string_view text, int32_t& value);

// ---- Ending the program ---------------------------------------------------

// Flushes standard output and ends the program with the status.
[[noreturn]] void stop(int status);

}  // namespace talvor::sarvic::rt
