// Base64 (RFC 4648 alphabet, "=" padding): one encoder and one decoder for
// the whole runner.
#pragma once

#include <cstdint>

// Bytes the encoder needs for length bytes: 4 x ceil(length / 3) plus the
// terminating zero.
int64_t Base64_EncodedSize(int64_t length);

// Writes the encoding of length bytes and a terminating zero to output.
// When output is too small the error is reported, output gets the empty text
// (when it has room for that) and false is returned; nothing is written past
// output_size bytes.
bool base64_encode(const void* data, int length, char* output, int output_size);

// Decodes the zero-ended text into output and returns the number of bytes
// written. Decoding stops without an error at the end of the text, the first
// "=" or the first character outside the alphabet; a final group of k
// characters gives k - 1 bytes. Surplus bytes are dropped: at most
// output_size bytes, or output_size - 1 with terminate, which also adds a
// zero byte when fewer than output_size - 1 bytes were written.
int Base64_Decode(const char* text, int output_size, void* output, bool terminate);

// The decoded length estimate used to size decode buffers: 3 x (R - 4) / 4
// plus the valid characters from position R - 3 on, where R is the text's
// length rounded up to a multiple of 4. The empty text gives -3; callers treat
// 0 or less as nothing to decode.
int32_t Base64_DecodedLength(const char* text);
