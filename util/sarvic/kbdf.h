// KBDF grid files: the numbered, word-structured files in which the 3-D grid
// file tools keep their grids.
//
// File n (1 to 9999) is "KBDF" followed by n in four digits, in the working
// directory. It is an array of 32-bit words, most significant byte first:
//
//   words 0..63       header: 0-7 description (32 characters), 8 project,
//                     9 creation date YYDDD, 10 MaxSize (largest grid in
//                     values), 11 number of slots = min(100,000,000 div
//                     MaxSize, 2000), 12 word offset of slot 1's data, 128064
//   words 64i..64i+63 the directory entry of slot i (1 <= i <= slots):
//                     0 size (rows x columns x levels; 0 or less: free),
//                     1 rows, 2 columns, 3 levels, 4 word offset of the values
//                     = (i - 1) x MaxSize + 128064, 5 date YYDDD, 6 time
//                     HHMMSS, 8 name, 9 units, 21 projection kind (1 or 4:
//                     latitude-longitude), 22 latitude of row 1, 23 longitude
//                     of column 1, 24 row spacing, 25 column spacing (kind
//                     4), all degrees x 10000; 30 vertical kind (1: equally
//                     spaced), 31 height of the top level and 32 the level
//                     spacing, metres. Other words are only carried along.
//   from word 128064  the data areas, MaxSize words per slot, values
//                     row fastest, then column, then level.
//
// The fill word 0x80808080 marks entries never written and pads gaps. The
// name word holds its 4 characters in text order; the description and
// units words hold each group of 4 in reverse order. The routines convert,
// so callers hand over and receive every character word in text order
// (their bytes in memory are the characters in order).
//
// Every file is checked before it is used: the header must be whole, MaxSize
// above 0, the slot count within the format's bound for that MaxSize, the
// data start 128064 and the directory present; a used slot must say rows x
// columns x levels equal to its size, at most MaxSize, at its own data
// offset, with its values inside the file. A file or slot that fails is
// refused (the routines' results say so), never read past or written into.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sarvic/sarvic.h"

extern "C" {

// The file's name, "KBDF" and four digits ("KBDF????" for a number outside 1..9999).
void ignm3d_(const int* n, char* name, ftnlen name_len);
// Makes file n: 0 made; 1 a file of that name exists (nothing written); -1
// number outside 1..9999; -2 it could not be written (nothing is left). A
// MaxSize of 0 or less ends the program with a message and status 1.
int igmk3d_(const int* n, const int32_t* description, const int* maxsize);
// 0 when file n opens and its first word can be read; -1 otherwise.
int igop3d_(const int* n, char* name, ftnlen name_len);
// Reads grid g of file n into values (at most maxsize of them), its shape
// and its 64-word entry: 0 read; -1 no such grid (free, out of range or
// larger than maxsize; shape 0); -2 the file does not open or is not a
// sound KBDF file; -3 the slot's entry or data is damaged (shape 0).
int iggt3d_(const int* n, const int* g, const int* maxsize, float* values, int* nr, int* nc, int* nl,
            int32_t* entry);
// Writes a grid with its entry (words 0 to 4 are filled in) into file n: g
// > 0 the first free slot from g on, 0 the first free slot, g < 0 slot -g
// whatever it holds. 0 written, slot the slot used; -1 no room or a bad
// request; -2 the file does not open or is not a sound KBDF file; -3 the
// write failed. On failure slot is the result.
int igpt3d_(const int* n, const int* g, const float* values, const int* nr, const int* nc, const int* nl,
            int32_t* entry, int* slot);
// Deletes nothing in this system.
void igqt3d_(const int* n);
void igmp3d_();
// The current file number: always 1 in this system.
int igcf3d_(const int* n);

}  // extern "C"

namespace talvor::sarvic {

inline constexpr int KBDF_WORDS = 64;  // words of the header and of an entry
inline constexpr int KBDF_MAXSLOTS = 2000;
inline constexpr int32_t KBDF_DATA_START = 128064;
inline constexpr int64_t KBDF_MAXVALUES = 100000000;
inline constexpr int KBDF_MAXFILE = 9999;

// Header words.
enum KbdfHeaderWord { H_DESCRIPTION = 0, H_PROJECT = 8, H_DATE = 9, H_MAXSIZE = 10, H_SLOTS = 11, H_DATASTART = 12 };
// Entry words.
enum KbdfEntryWord {
  E_SIZE = 0, E_ROWS = 1, E_COLUMNS = 2, E_LEVELS = 3, E_OFFSET = 4, E_DATE = 5, E_TIME = 6,
  E_NAME = 8, E_UNITS = 9, E_PROJECTION = 21, E_LAT = 22, E_LON = 23, E_ROWINC = 24, E_COLINC = 25,
  E_VERTICAL = 30, E_TOP = 31, E_LEVINC = 32
};

using KbdfWords = std::array<int32_t, KBDF_WORDS>;

enum class KbdfProblem {
  None,
  NotOpen,         // the file does not open
  ShortHeader,     // shorter than its header
  BadMaxSize,      // MaxSize 0 or less
  BadSlotCount,    // more slots than the format allows for MaxSize, or fewer than 0
  BadDataStart,    // the data start is not 128064
  ShortDirectory,  // the file ends inside its directory
  BadShape,        // rows, columns or levels 0 or less, or their product is not the size
  TooBig,          // larger than MaxSize
  BadOffset,       // the values are not at the slot's data offset
  ShortData,       // the values run past the end of the file
};

// rows x columns x levels, or -1 when a factor is 0 or less or the product
// does not fit in 32 bits.
int64_t kbdf_grid_size(int64_t rows, int64_t columns, int64_t levels);

// What a problem means, in a few words.
const char* kbdf_problem_text(KbdfProblem p);

// A file's header and directory as read and checked.
struct KbdfDirectory {
  KbdfWords header{};     // the description in text order
  int64_t file_words = 0;  // whole words in the file
  int slots = 0;
  int32_t max_size = 0;
  std::vector<KbdfWords> entries;  // slot i at [i - 1]; name and units in text order
};

// Reads and checks the header and every entry of the KBDF file open on fd,
// or of the file at path (opened for reading only). None when the file is
// sound; the entries of used slots are not checked here (kbdf_check_slot).
KbdfProblem kbdf_read_directory(int fd, KbdfDirectory& dir);
KbdfProblem kbdf_read_directory(const char* path, KbdfDirectory& dir);
// Checks used slot `slot` (1-based) of a directory: None when it holds a
// whole grid.
KbdfProblem kbdf_check_slot(const KbdfDirectory& dir, int slot);
// Reads the values of used slot `slot`, checked, into values.
KbdfProblem kbdf_read_values(int fd, const KbdfDirectory& dir, int slot, std::vector<float>& values);

// A grid of a KBDF file with its shape and its 64-word entry (name and
// units in text order).
struct KbdfGrid {
  std::vector<float> values;
  int nr = 0, nc = 0, nl = 0;
  KbdfWords entry{};
};

// Reads grid g of file n as iggt3d_ does, with room for whatever size its
// checked entry gives (at most the file's MaxSize): the same results (0;
// -1 no such grid; -2 the file does not open or is not sound; -3 the slot
// is damaged), the shape 0 on failure.
int kbdf_read_grid(int n, int g, KbdfGrid& grid);

// When file n opens but is not a sound KBDF file, prints " DAMAGED 3-D GRID
// FILE " with its number and a line of the reason, makes the run end with
// status 1 (set_exit_status) and gives true.
bool kbdf_report_damaged(int n);

// The name of file n; the header of file n read through the word files,
// its description in text order (the result of lwi_).
std::string kbdf_name(int n);
int kbdf_read_header(int n, KbdfWords& header);
// Checks the header of file n against the format and the file.
KbdfProblem kbdf_check_file(int n);

// Slots count from 1: slot 0 would be the header. Reads the entry of slot
// `slot` of file n (name and units in text order): 0; -1 the slot is
// outside 1 .. slots; -2 the file does not open or is not sound.
int kbdf_read_entry(int n, int slot, KbdfWords& entry);
// Frees a slot by writing -1 into its size word, unless the entry was never
// written (the fill word stays): 0 freed; 1 never written; -1 the slot is
// outside 1 .. slots; -2 the file does not open or is not sound; -3 the
// write failed.
int kbdf_free_slot(int n, int slot);

// Character words between text order in memory and their order in the file,
// given as the word's value read most significant byte first.
int32_t text_word_from_file(int32_t v);
int32_t text_word_to_file(int32_t m);
int32_t reversed_word_from_file(int32_t v);
int32_t reversed_word_to_file(int32_t m);

}  // namespace talvor::sarvic
