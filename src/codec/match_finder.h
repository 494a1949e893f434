// Match finders of the payload encoder.
//
// Positions are virtual: virtual position v stands for input offset
// v - 16,384, and virtual positions 0..16,383 are the 16,384 zero bytes that
// the decoder's window holds before the first token. A match at distance d
// (1..16,384) from offset o copies the output history from o - d on; it is
// what a back-reference from window position (o - d) mod 16,384 decodes to,
// except where that source lies above o's window position p (d < 16,384,
// d > p) and the count exceeds d: such a copy would read tail bytes that the
// same token placed in the head but not yet in the tail (the stale tail).
// The encoder never emits that form, so a match's usable length at p is
// UsableMatchLength(length, distance, p).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "codec/payload_format.h"

using VirtualPosition = std::uint64_t;

constexpr unsigned kMinMatchLength = 3;  // shorter back-references never pay

inline unsigned UsableMatchLength(unsigned length, unsigned distance, unsigned position) {
  const bool wraps = distance > position && distance < kWindowSize;
  return wraps && length > distance ? distance : length;
}

// The input behind the zero history. At(v) gives the bytes from v on,
// contiguous up to the end of the input, and the window behind them: for
// every distance d up to 16,384 (and v >= d), At(v) - d is At(v - d).
class EncoderInput {
 public:
  EncoderInput(const unsigned char* data, std::size_t size);
  const unsigned char* At(VirtualPosition v) const {
    return v < kHeadEnd ? head_.data() + v : data_ + (v - kWindowSize);
  }
  VirtualPosition End() const { return kWindowSize + static_cast<VirtualPosition>(size_); }
  // At(v) + k is At(v + k) for every v + k below this.
  VirtualPosition ContiguousEnd(VirtualPosition v) const { return v < kHeadEnd ? kHeadEnd : End(); }
  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  // The zero history and the first lap live in one buffer, so that every
  // range that starts below kHeadEnd is contiguous across the input's start.
  static constexpr VirtualPosition kHeadEnd = 2 * kWindowSize;
  const unsigned char* data_;
  std::size_t size_;
  std::vector<unsigned char> head_;
};

struct Match {
  unsigned length = 0;
  unsigned distance = 0;
};

// Length of the common prefix of the bytes at `a` and `b`, at most `limit`.
// Compares eight bytes at a time and never reads past `limit`.
inline unsigned CommonPrefix(const unsigned char* a, const unsigned char* b, unsigned limit) {
  unsigned n = 0;
  while (n + 8 <= limit) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    // Little-endian loads: the lowest set bit of the difference is in the first differing byte.
    if (x != y) return n + static_cast<unsigned>(__builtin_ctzll(x ^ y)) / 8;
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Positions as the match finders store them: 32 bits, offset so that the
// tables stay small. Before a stored value would reach kLimit, every entry is
// moved down by kShift and entries too old for the window are dropped. The
// first move comes after 65,536 positions from the first one stored, so every
// larger input takes it.
class StoredPositions {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // `first`: the lowest position that will be stored.
  explicit StoredPositions(VirtualPosition first = 0)
      : bias_(std::int64_t{kLimit} - 65536 - static_cast<std::int64_t>(first)) {}
  std::uint32_t Of(VirtualPosition v) const {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v) + bias_);
  }
  // Call before storing v; true when `tables` were moved down.
  bool Prepare(VirtualPosition v, std::initializer_list<std::vector<std::uint32_t>*> tables) {
    if (Of(v) < kLimit) return false;
    MoveDown(tables);
    return true;
  }
  // After Prepare(v): how many positions from v on are stored before the next move.
  VirtualPosition Room(VirtualPosition v) const { return kLimit - Of(v); }
  // The distance from v back to a stored entry, or 0 when none or outside the window.
  unsigned DistanceTo(VirtualPosition v, std::uint32_t entry) const {
    if (entry == kNone) return 0;
    const std::uint32_t distance = Of(v) - entry;
    return distance <= kWindowSize ? distance : 0;
  }

 private:
  void MoveDown(std::initializer_list<std::vector<std::uint32_t>*> tables);
  static constexpr std::uint32_t kLimit = 0xF0000000u;
  static constexpr std::uint32_t kShift = 0x80000000u;
  std::int64_t bias_;
};

// A binary tree of the window's positions per 4-byte hash, ordered by their
// bytes and, along every path, by age (as in LZMA's bt match finders).
// Inserting a position walks the path of its bytes, which passes the longest
// match in the window, and makes the position the root. Chains over 3-byte
// prefixes hold every position too: they give the matches of 3 and, where
// wrapping cuts the longest match short, the longest usable one. With an
// unbounded depth the longest usable match is exact.
class MatchTree {
 public:
  // `first`: the lowest position that will be inserted.
  MatchTree(const EncoderInput& input, unsigned max_depth, VirtualPosition first = 0);
  // Adds the zero history, virtual positions 0..16,383.
  void InsertHistory();
  // Adds the 16,384 positions below `v` (v at least 16,384), where a parse
  // that starts at v finds them: its window.
  void InsertHistoryBelow(VirtualPosition v);
  struct Result {
    unsigned longest = 0;  // longest match at any distance, usable or not
    Match usable;          // longest usable match found; exact with an unbounded depth
  };
  // Inserts v, every position once and in increasing order. `limit` (at
  // least kMinMatchLength) caps the match length; `position` is v's window position.
  Result Insert(VirtualPosition v, unsigned limit, unsigned position);

 private:
  static constexpr unsigned kHashBits = 16;
  static constexpr unsigned kShortHashBits = 14;
  static constexpr std::size_t kSlots = 2 * kWindowSize;  // more than the window's 16,385 positions
  void InsertInTree(VirtualPosition v, unsigned limit, unsigned position, Result* result);
  void FindShortMatch(VirtualPosition v, unsigned position, Result* result) const;
  // The longest usable match where the longest match wraps and is cut short.
  void FindUsableMatch(VirtualPosition v, unsigned limit, unsigned position, Result* result) const;
  static constexpr unsigned kUnbounded = ~0u;
  const EncoderInput& input_;
  unsigned max_depth_;
  StoredPositions stored_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> children_;  // two per slot: smaller, larger
  std::vector<std::uint32_t> short_head_;
  std::vector<std::uint32_t> short_previous_;
};

// Hash chains over 4-byte prefixes for the fast levels.
class MatchChain {
 public:
  static constexpr unsigned kHashedBytes = 4;  // each position inserted needs these
  explicit MatchChain(const EncoderInput& input);
  void Insert(VirtualPosition v);
  void InsertRange(VirtualPosition from, VirtualPosition to) {
    for (; from < to; ++from) Insert(from);
  }
  // The longest usable match among the last `depth` positions of v's chain,
  // then Insert(v).
  Match FindAndInsert(VirtualPosition v, unsigned limit, unsigned position, unsigned depth);

 private:
  static constexpr unsigned kHashBits = 15;
  static constexpr std::size_t kSlots = 2 * kWindowSize;
  const EncoderInput& input_;
  StoredPositions stored_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> previous_;
};

// The newest positions per 5-byte hash in one small bucket: the fastest
// level's candidates, one cache line a look. Five bytes, since the fastest
// level rarely takes a match of four: fewer positions share a bucket.
class MatchBuckets {
 public:
  static constexpr unsigned kWays = 4;
  static constexpr unsigned kHashedBytes = 5;  // each position inserted needs these
  explicit MatchBuckets(const EncoderInput& input)
      : input_(input), table_(std::size_t{kWays} << kHashBits, StoredPositions::kNone) {}
  void Insert(VirtualPosition v) { Push(BucketOf(v), stored_.Of(v)); }
  // Insert(v) for every v from `from` to `to`, in stretches of contiguous
  // bytes whose stored values need no move.
  void InsertRange(VirtualPosition from, VirtualPosition to) {
    while (from < to) {
      stored_.Prepare(from, {&table_});
      const VirtualPosition stop = std::min({to, input_.ContiguousEnd(from), from + stored_.Room(from)});
      const unsigned char* p = input_.At(from);
      std::uint32_t entry = stored_.Of(from);
      for (; from != stop; ++from, ++p, ++entry) Push(BucketAt(p), entry);
    }
  }
  // The longest usable match among the newest `depth` positions of v's
  // bucket, then Insert(v).
  Match FindAndInsert(VirtualPosition v, unsigned limit, unsigned position, unsigned depth) {
    std::uint32_t* const bucket = BucketOf(v);
    const unsigned char* const current = input_.At(v);
    const std::uint32_t here = stored_.Of(v);
    Match best;
    const unsigned ways = depth < kWays ? depth : kWays;
    for (unsigned way = 0; way != ways; ++way) {
      // Newest first, so the first entry outside the window ends the look (kNone lies beyond it).
      const std::uint32_t distance = here - bucket[way];
      if (distance - 1 >= kWindowSize) break;
      const unsigned char* const candidate = current - distance;
      if (candidate[best.length] != current[best.length]) continue;
      const unsigned length = UsableMatchLength(CommonPrefix(candidate, current, limit), distance, position);
      if (length > best.length) {
        best = Match{length, distance};
        if (length == limit) break;
      }
    }
    Push(bucket, here);
    return best;
  }

 private:
  // 65,536 buckets (1 MiB): few positions of other bytes share one, so few
  // compares are wasted, which more than pays for the larger table.
  static constexpr unsigned kHashBits = 16;
  std::uint32_t* BucketOf(VirtualPosition v) {
    stored_.Prepare(v, {&table_});
    return BucketAt(input_.At(v));
  }
  // The bucket of the five bytes at `p`, from 32-bit products (cheap on 32-bit builds too).
  std::uint32_t* BucketAt(const unsigned char* p) {
    const std::uint32_t key = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                              static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    const std::uint32_t hash = key * 2654435761u ^ p[4] * 0x85EBCA77u;
    return &table_[std::size_t{kWays} * (hash >> (32 - kHashBits))];
  }
  static void Push(std::uint32_t* bucket, std::uint32_t entry) {
    for (unsigned way = kWays - 1; way != 0; --way) bucket[way] = bucket[way - 1];
    bucket[0] = entry;
  }
  const EncoderInput& input_;
  StoredPositions stored_;
  std::vector<std::uint32_t> table_;
};
