// Socket I/O of the external-function protocol, shared by the visualizer and
// by the function programs it starts (each side links this small library on
// its own).
//
// Wire encoding: both ends run on one machine, so nothing is converted. An
// int or a float is 4 bytes in the machine's native byte order; a string is
// an int n (its length without terminator) followed by its n bytes, with no
// terminator sent.
//
// Every routine takes a connected stream socket, though reading works on any
// descriptor (a pipe or a file too). Reads and writes go on until the whole
// count has moved, across short transfers and interruptions. A routine fails
// (returns 0) when the peer has closed the connection or a transfer fails;
// writing to a closed peer is such a failure, never the end of the process
// (no SIGPIPE).
#pragma once

#include <cstdint>

namespace talvor::sockio {

// Reads until count bytes have arrived: count, or 0 when a read fails, the
// peer closed the connection first, or count is not positive.
int64_t receive_data(int socket, void* buffer, int64_t count);

// Writes until all count bytes are written: count, or 0 when a write fails or
// writes nothing, or count is not positive.
int64_t send_data(int socket, const void* bytes, int64_t count);

// 4 bytes into *value: 4, or 0 on failure (*value is then not set).
int receive_int(int socket, int32_t* value);
int receive_float(int socket, float* value);

// The 4 bytes of value: 4, or 0 on failure.
int send_int(int socket, int32_t value);
int send_float(int socket, float value);

// An int length, then that many bytes into buffer, then a terminator: 1, or 0
// when a read fails or the length is negative or does not fit capacity bytes
// with its terminator. The buffer is never written past capacity; after a
// refused length the text's bytes are left unread, so the stream is out of
// step and the connection is of no further use.
int receive_str(int socket, char* buffer, int capacity);

// The length of text (strlen) as an int, then its characters without the
// terminator: 1, or 0 on failure.
int send_str(int socket, const char* text);

}  // namespace talvor::sockio
