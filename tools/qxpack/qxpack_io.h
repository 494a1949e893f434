// The work of qxpack, apart from its arguments. Each command returns the
// process's exit code and reports its own errors as one line on standard
// error. "-" names standard input or output.
#pragma once

#include <cstdio>
#include <vector>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "qxpack_input.h"

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // unreadable input, corrupt payload, failed write
constexpr int kExitUsage = 2;    // bad arguments

// Prints "qxpack: " and the formatted text as one line on standard error.
void ReportError(const char* format, ...);

// What went wrong, in words, for a failed decode.
const char* DescribeDecodeFailure(DecodeResult result);

// Decodes the payload `resource` of file `input` into `decoded`. False, with
// the error reported, when memory runs out; otherwise `*result` tells how the
// decode ended.
bool DecodeInMemory(const char* input, const InputBytes& resource,
                    std::vector<unsigned char>* decoded, DecodeResult* result);

struct OutputOptions {
  bool force;     // replace an existing OUT, write compressed bytes to a terminal
  bool progress;  // draw a bar on standard error when it is a terminal
};

// An existing OUT is kept, and compressed bytes are not written to a
// terminal, unless `force`; a directory or a device as OUT is refused.
int CompressFile(const char* input, const char* output, int level, const EncodeOptions& encoding,
                 const OutputOptions& options);
// Writes through a temporary file beside `output`, put in place only once the
// payload has decoded whole and, when tagged, passed its checksum.
int DecompressFile(const char* input, const char* output, const OutputOptions& options);
int ShowPayloadInfo(const char* input, std::FILE* out);
