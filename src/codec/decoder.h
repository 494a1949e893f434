// The payload decoder: a token stream into a 16,384-byte circular window with
// a 256-byte tail, and from the window to a file or to memory.
//
// Promises, for any bytes at all: the decoder never reads outside the
// `length` bytes it is given, and never writes outside its own arrays and
// the output it is given.
// Every call reports how it ended as a DecodeResult. On a failure every
// complete token before the failing one has been written and the failing
// token writes nothing. The decoder's state and its steps are the codec's
// own (codec/decoder_internal.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/payload_format.h"

struct PlatformFile;

enum class DecodeResult {
  Ok,
  HeaderTooShort,    // the resource is shorter than its 32-byte header
  Truncated,         // the stream ends before the decoded size is reached
  RunTooLong,        // a long run does not fit the array at its position
  WriteFailed,       // the output did not take all the bytes
  ChecksumMismatch,  // tagged resource whose decoded bytes fail the CRC-32
};

// A stable name for each kind ("Ok", "HeaderTooShort", ...).
const char* DecodeResultName(DecodeResult result);

// Writes exactly `count` decoded bytes to `file`: first what is pending from
// the last call (when `reset` is clear), then tokens read from `stream`.
// `reset` starts from an all-zero window at position 0. `*consumed` (when not
// null) receives the read position after the last token read, so that a
// further call with `reset` clear can go on from `stream` + `*consumed`.
DecodeResult DecodeToFile(const unsigned char* stream, std::size_t length, PlatformFile* file,
                          std::uint32_t count, bool reset, std::size_t* consumed = nullptr);

// Reports how far a decode has got, between writes.
struct DecodeProgress {
  void (*report)(void* context, std::uint64_t done, std::uint64_t total);
  void* context;
};

// Decodes a whole payload resource of `length` bytes (header, then stream)
// into `file`, from a reset state. A resource tagged with kPayloadTag has the
// CRC-32 of its decoded bytes checked after the last byte is written.
DecodeResult DecodeResource(const unsigned char* resource, std::size_t length, PlatformFile* file,
                            const DecodeProgress* progress = nullptr);

// The same decode, its checksum included, into a sink that keeps nothing:
// Ok exactly when DecodeResource would write the whole file and return Ok
// (a file that takes every byte), so that a resource is proved before any
// file is touched.
DecodeResult VerifyPayloadResource(const unsigned char* resource, std::size_t length);

// The same decode, its checksum included, compared as it goes with the
// `expectedLength` bytes at `expected` and kept nowhere: `*same` tells
// whether the decoded bytes are those, and the result is DecodeResource's.
DecodeResult ComparePayloadResource(const unsigned char* resource, std::size_t length,
                                    const unsigned char* expected, std::size_t expectedLength, bool* same);

// The same decode into memory: `*output` receives the decoded bytes (on a
// failure, those of the tokens before the failing one).
DecodeResult DecodePayloadToMemory(const unsigned char* resource, std::size_t length,
                                   std::vector<unsigned char>* output);

// True when the resource of `length` bytes holds a whole header that starts
// with kPayloadTag, so that its decoded bytes are checked against the CRC-32.
bool HasPayloadTag(const unsigned char* resource, std::size_t length);

// The decoded size that the header of a resource of `length` bytes declares;
// false when the resource is shorter than its header.
bool ReadDecodedSize(const unsigned char* resource, std::size_t length, std::uint32_t* size);
