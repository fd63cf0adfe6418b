// The routine library of the 3-D grid file tools (kbdf_to_tlg, grdcalc,
// grdutil, speedfn): program entry and command-line access, number
// formatting and printing, word and byte files, moves and conversions, dates
// and the service routines. The KBDF grid file routines are in kbdf.h.
//
// Calling convention: every routine takes its arguments by reference; a text
// argument is a fixed-length field (shorter contents padded with blanks)
// whose length comes as a trailing `ftnlen` argument, in the order of the
// texts; a routine whose value is a text writes it into a result field given
// first, with that field's length second. Integers are 32-bit. Results are 0
// for success and negative for failure. Messages go to standard output.
//
// Each tool supplies `main0_`, its main routine; the library's program entry
// (talvor_sarvic_main) stores the command line, runs `main0_` and prints
// "%s done\n" with the upper-cased program name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sarvic/runtime.h"

extern "C" {

// The tool's main routine.
void main0_();

// ---- Command-line access --------------------------------------------------
// A word that begins with "-" and whose second character is not a digit is a
// keyword word; the words before the first keyword word (the program name
// aside) are the positional arguments, the blank keyword " " names them. A
// keyword word matches keyword K when its name is a prefix of K; values are
// upper-cased, except through strarg_.

int nkwp_(const char* kw, ftnlen kw_len);
void ckwp_(char* text, const char* kw, const int* k, const char* def, ftnlen text_len, ftnlen kw_len,
           ftnlen def_len);
void strarg_(char* text, const int* k, ftnlen text_len);
void cpp_(char* text, const int* k, const char* def, ftnlen text_len, ftnlen def_len);
int ipp_(const int* k, const int* def);
int mpp_(const int* k, const int* def);
double dpp_(const int* k, const double* def);
int ikwp_(const char* kw, const int* k, const int* def, ftnlen kw_len);
double dkwp_(const char* kw, const int* k, const double* def, ftnlen kw_len);
double dkwpll_(const char* kw, const int* k, const double* def, ftnlen kw_len);

// ---- Number to text (12 characters) ---------------------------------------

void cfi_(char* ret, ftnlen ret_len, const int* n);
void cfj_(char* ret, ftnlen ret_len, const int* n);
void cfe_(char* ret, ftnlen ret_len, const float* x, const int* d);
void cfd_(char* ret, ftnlen ret_len, const double* x, const int* d);
void cff_(char* ret, ftnlen ret_len, const double* x, const int* d);
void cfff_(char* ret, ftnlen ret_len, const double* x, const int* d);
void cfz_(char* ret, ftnlen ret_len, const int* n);

// ---- Printing -------------------------------------------------------------
// cdest_, sdest_, edest_: the text, then the value as "%8d" when it is not 0,
// then a newline; ldest_ the same only with -DEBUG on the command line.

void cdest_(const char* text, const int* v, ftnlen len);
void sdest_(const char* text, const int* v, ftnlen len);
void edest_(const char* text, const int* v, ftnlen len);
void ddest_(const char* text, const double* v, ftnlen len);
void ldest_(const char* text, const int* v, ftnlen len);
void doubt_(const char* title, const int* n, const int* values, ftnlen len);
void roubt_(const char* title, const int* n, const float* values, ftnlen len);
void scout_(const char* title, const int* i1, const int* i2, const int* i3, const int* i4, const int* i5,
            const int* i6, ftnlen len);
void rout_(const char* title, const float* x1, const float* x2, const float* x3, const float* x4,
           const float* x5, const float* x6, ftnlen len);

// ---- Word and byte files --------------------------------------------------
// Words are 32 bits, most significant byte first in the file, native in
// memory. Results: 0; -1 the file does not open; -2 it cannot be positioned;
// -3 the read found nothing or the write failed. A failed or short read
// fills what it could not read with the fill word 0x80808080.

int lwi_(const char* name, const int* offset, const int* n, void* words, ftnlen name_len);
int lwo_(const char* name, const int* offset, const int* n, const void* words, ftnlen name_len);
int lbi_(const char* name, const int* offset, const int* count, void* bytes, ftnlen name_len);
int lbo_(const char* name, const int* offset, const int* count, const void* bytes, ftnlen name_len);
int lwfile_(const char* name, ftnlen name_len);
void swapchar_(int32_t* word);

// ---- Moves and conversions ------------------------------------------------

void movb_(const int* n, const void* src, void* dst, const int* offset);
void movw_(const int* n, const void* src, void* dst);
void movwc_(const void* words, char* text, const int* length, ftnlen text_len);
void movcw_(const char* text, void* words, const int* length, ftnlen text_len);
void movc_(const int* n, const void* src, const int* src_offset, void* dst, const int* dst_offset);
void zerow_(const int* n, void* words);
int32_t lit_(const char* text, ftnlen len);
void clit_(char* ret, ftnlen ret_len, const int32_t* word);
double dlit_(const char* text, ftnlen len);
float alit_(const char* text, ftnlen len);
int ic_(const char* text, const int* pos, ftnlen len);
void stc_(const int* code, char* text, const int* pos, ftnlen len);
int ischar_(const int32_t* word);
int ndigs_(const int* n);
void ii_(const int* width, const int* n, char* text, const int* start, ftnlen len);

// ---- Dates and times ------------------------------------------------------
// YYDDD: year within its century x 1000 + day of the year; HHMMSS.

int isecs_(const int* hhmmss);
int ihms_(const int* seconds);
int idays_(const int* yyddd);
int iyyddd_(const int* days);
int sksecs_(const int* yyddd, const int* hhmmss);
void skhms_(const int* seconds, int* yyddd, int* hhmmss);
void getday_(int* yyddd);

// ---- Printing routines and service stubs ----------------------------------

void ltq_(const int32_t* words);
int sqw_(const char* text, ftnlen len);
void spout_(const char* text, ftnlen len);
int luc_(const int* index);
void puc_(const int* value, const int* index);
int nproj_(int* project);
int nuser_(int32_t* user);
void trmnl_(int* flag);
int lwd_(const char* name, ftnlen len);
int lwc_();
int lwclos_();
void lwmop_();
void sframe_();
void sfcloc_();
int kb1ini_();
int kb2ini_();
int kb3ini_();
int kb1cal_();
int kb2cal_();
int kb3cal_();
int kbprep_();
int icget_();

}  // extern "C"

namespace talvor::sarvic {

// The command line as the process received it, and the two tables of its
// words: upper-cased (Argv) and as typed (Argvl). At most MAXWORDS words.
inline constexpr int MAXWORDS = 100;
extern int Argc;
extern char** Argvector;
extern std::string Argv[MAXWORDS];
extern std::string Argvl[MAXWORDS];

// Stores the command line and fills the tables; false (nothing stored) when
// it has more than MAXWORDS words. Resets the debug switch.
bool set_arguments(int argc, char** argv);

// The status the program entry returns after the closing line (0 unless a
// tool reported a failure).
void set_exit_status(int status);
int exit_status();

// The same routines for C++ callers, with texts as views and results as strings.
int nkwp(std::string_view kw);
std::string ckwp(std::string_view kw, int k, std::string_view def, int len);
std::string cpp(int k, std::string_view def);
int ipp(int k, int def);
double dpp(int k, double def);
int ikwp(std::string_view kw, int k, int def);
double dkwp(std::string_view kw, int k, double def);
// Word k as typed ("" beyond the last).
std::string strarg(int k);

// cfi_ for any 64-bit integer.
std::string cfi(int64_t n);
std::string cfj(int64_t n);
// cfe_ and cfd_ (the same for the value of a float).
std::string cfe(double x, int d);
std::string cff(double x, int d);
std::string cfz(int32_t n);

void cdest(std::string_view text, int v = 0);
void sdest(std::string_view text, int v = 0);
inline void edest(std::string_view text, int v = 0) { sdest(text, v); }
void ldest(std::string_view text, int v = 0);
void doubt(std::string_view title, int n, const int* values);
void scout(std::string_view title, const std::array<int, 6>& v);
void rout(std::string_view title, const std::array<float, 6>& v);
bool debug_on();

// A name field's contents: trailing blanks removed, but a name of blanks
// only keeps its first blank; at most 255 characters.
std::string file_name(std::string_view field);

// The word-file routines with the name as a view.
int lwi(std::string_view name, int offset, int n, void* words);
int lwo(std::string_view name, int offset, int n, const void* words);
// The open descriptor of a file through the cache of open files, or -1;
// reading: the file is not created when missing.
int lw_open(std::string_view name, bool reading);
// The length of an open word file in bytes, or -1.
int64_t lw_length(std::string_view name);

// Reads n words at a word offset of an open descriptor into native order;
// what lies beyond the end of the file is set to the fill word. Results as
// lwi_: 0; -2 the offset is negative; -3 nothing could be read.
int read_words(int fd, int64_t offset, int64_t n, void* words);
// Writes n words at a word offset, most significant byte first, padding with
// fill words from the end of the file up to the offset. 0; -2; -3.
int write_words(int fd, int64_t offset, int64_t n, const void* words);

inline constexpr int32_t FILL_WORD = static_cast<int32_t>(0x80808080u);

// The names of the cache's entries in use, by entry (empty when free), and
// the entry to reuse next: for tests.
std::array<std::string, 8> lw_cache_names();
int lw_cache_next();
// Closes every cached file.
void lw_close_all();

// Day of the year and YYDDD of a calendar date (Gregorian leap years).
int yyddd_of(int day, int month, int year);

}  // namespace talvor::sarvic
