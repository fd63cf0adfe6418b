// Big-endian block I/O over an open POSIX file descriptor.
//
// Every binary file that travels between machines (grid files, the older
// compressed grid format, topography and map outline files) stores integers
// and floats most significant byte first; floats are IEEE single precision in
// the same byte order. These routines convert between that order and the
// host's while reading or writing at the descriptor's current position. They
// keep no state and never open, seek or close: the caller owns the descriptor.
//
// Counts are in items (2- or 4-byte values), except for read_bytes and
// write_bytes, whose counts are bytes. Array writers swap the caller's array
// in place, write it and swap it back, so the array holds host order again on
// return whatever the write did. Nothing retries a short transfer; callers
// compare the returned count with what they asked for.
#pragma once

#include <cstdint>

// Reverse the byte order of n 4-byte (flip4) or 2-byte (flip2) items from src
// into dst; src and dst may be the same array.
void flip4(const void* src, void* dst, int n);
void flip2(const void* src, void* dst, int n);

// Raw bytes: read's own result (0 at end of file, -1 on error).
int read_bytes(int fd, void* b, int n);

// Read n items; 0 when nothing arrived, else the number of whole items that
// arrived (each of them converted to host order).
int read_int2_array(int fd, int16_t* b, int n);
int read_uint2_array(int fd, uint16_t* b, int n);
int read_int4_array(int fd, int32_t* b, int n);
int read_float4_array(int fd, float* b, int n);

// One item: 1 and the value stored only when all 4 bytes arrived, else 0 and
// the target left unchanged.
int read_int4(int fd, int32_t* i);
int read_float4(int fd, float* f);

// Read n elements of elsize bytes (1, 2 or 4). Size 1 returns read's result;
// sizes 2 and 4 return the whole elements read and convert the buffer only
// when all n arrived. Any other size is a programming error: a message and
// abort().
int read_block(int fd, void* b, int n, int elsize);

// Raw bytes: write's own result.
int write_bytes(int fd, const void* b, int n);

// Write n items (swapped in place and back); 0 when write returned 0 or less,
// else the whole items written.
int write_int2_array(int fd, int16_t* b, int n);
int write_uint2_array(int fd, uint16_t* b, int n);
int write_int4_array(int fd, int32_t* b, int n);
int write_float4_array(int fd, float* b, int n);

// One value: 1 when write returned more than 0, else 0.
int write_int4(int fd, int32_t i);
int write_float4(int fd, float f);

// Write n elements of elsize bytes (1, 2 or 4): size 1 returns write's result,
// sizes 2 and 4 the whole elements written. Any other size aborts.
int write_block(int fd, void* b, int n, int elsize);
