// Opening the files a data set reads beside its grid file (topography, map
// outlines, texture images and sequences, binary settings): only a regular
// file is read. Opening a named pipe for reading waits until some process
// opens it for writing, so a pipe left under one of these names would stop
// the program at start-up; such a name is refused at once instead.
#pragma once

#include <cstdio>

namespace talvor::engine {

// A descriptor open for reading (blocking reads, closed on exec) on the
// regular file name, or -1 with errno set: that of the failed open, or
// EINVAL when name is not a regular file.
int open_regular_file(const char* name);

// The same as a binary stdio stream, or null with errno set likewise.
std::FILE* fopen_regular_file(const char* name);

}  // namespace talvor::engine
