/*
 * Finds earlier positions, at most 16,384 bytes back, whose bytes agree longest with those at a
 * given position. EncoderInput puts the zero history and the input's start in one buffer, so a
 * candidate is reached by subtracting its distance. MatchTree::Insert searches the tree first,
 * then the 3-byte chain if the tree gave no usable match of 3 or wrapping cut its longest.
 * MatchChain walks one hash chain up to a given depth. Both index their links by position modulo
 * kSlots, and need positions in increasing order, each once.
 */
#include "codec/match_finder.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

constexpr std::uint32_t kNone = StoredPositions::kNone;

std::uint32_t Hash3(const unsigned char* p, unsigned bits) {
  const std::uint32_t key = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  // The high bits of the product depend on all key bits, the low ones only on the last bytes. With
  // 14 bits the shift is 18 and the result 0..16,383, the size of short_head_.
  return (key * 2654435761u) >> (32 - bits);
}

std::uint32_t Hash4(const unsigned char* p, unsigned bits) {
  const std::uint32_t key = static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
                            static_cast<std::uint32_t>(p[2]) << 8 | p[3];
  return (key * 2654435761u) >> (32 - bits);
}

void MoveTableDown(std::vector<std::uint32_t>* table, std::uint32_t shift) {
  // kNone is tested first: lowered by 0x80000000 it would become 0x7FFFFFFF, a value that a later
  // position takes.
  for (std::uint32_t& entry : *table) entry = entry == kNone || entry < shift ? kNone : entry - shift;
}

}  // namespace

void StoredPositions::MoveDown(std::initializer_list<std::vector<std::uint32_t>*> tables) {
  // Every entry inside the window is at least kLimit - 16,384, above kShift.
  for (std::vector<std::uint32_t>* table : tables) MoveTableDown(table, kShift);
  // The bias falls by as much as the entries did, so every distance to a kept entry stays the
  // same.
  bias_ -= kShift;
}

EncoderInput::EncoderInput(const unsigned char* data, std::size_t size) : data_(data), size_(size) {
  const std::size_t first_lap = std::min<std::size_t>(size, kHeadEnd - kWindowSize + kMaxBackrefCount);
  // At most 16,384 + 255 = 16,639 input bytes are copied. A match of 255 bytes from virtual
  // position 32,767, the last one served from head_, thus still reads inside the buffer.
  head_.assign(kWindowSize + first_lap, 0);
  if (first_lap != 0) std::memcpy(head_.data() + kWindowSize, data, first_lap);
}

MatchTree::MatchTree(const EncoderInput& input, unsigned max_depth, VirtualPosition first)
    : input_(input),
      max_depth_(max_depth == 0 ? kUnbounded : max_depth),
      stored_(first),
      head_(std::size_t{1} << kHashBits, kNone),
      children_(2 * kSlots, kNone),
      short_head_(std::size_t{1} << kShortHashBits, kNone),
      short_previous_(kSlots, kNone) {}

void MatchTree::InsertHistory() {
  // Positions whose every compared byte is a zero of the history are equal as
  // far as any match may reach: each one takes the place of the one before in
  // the tree, which ends with the last of them alone and childless, while the
  // 3-byte chain holds them all. The same state, set directly.
  const VirtualPosition zeros = kWindowSize - kMaxBackrefCount + 1;
  // There are 16,384 - 255 + 1 = 16,130 such positions. The last, 16,129, compares bytes up to
  // 16,383; the next would already reach the first input byte.
  for (VirtualPosition v = 0; v < zeros; ++v) short_previous_[v % kSlots] = v == 0 ? kNone : stored_.Of(v - 1);
  const unsigned char* const zero = input_.At(0);
  head_[Hash4(zero, kHashBits)] = stored_.Of(zeros - 1);
  short_head_[Hash3(zero, kShortHashBits)] = stored_.Of(zeros - 1);
  for (VirtualPosition v = zeros; v < kWindowSize; ++v) {
    const VirtualPosition left = input_.End() - v;
    if (left < kMinMatchLength) break;
    // No match of the history is used, so none is cut short: any position past 254 will do.
    Insert(v, static_cast<unsigned>(std::min<VirtualPosition>(left, kMaxBackrefCount)), kWindowSize);
  }
}

// The tree must have been built with `first` no higher than v - 16,384. Compares are capped by the
// input's end, not by v, so they may run past v.
void MatchTree::InsertHistoryBelow(VirtualPosition v) {
  assert(v >= kWindowSize);
  for (VirtualPosition at = v - kWindowSize; at < v; ++at) {
    const VirtualPosition left = input_.End() - at;
    if (left < kMinMatchLength) break;
    Insert(at, static_cast<unsigned>(std::min<VirtualPosition>(left, kMaxBackrefCount)), kWindowSize);
  }
}

void MatchTree::FindShortMatch(VirtualPosition v, unsigned position, Result* result) const {
  const unsigned char* const current = input_.At(v);
  std::uint32_t node = short_head_[Hash3(current, kShortHashBits)];
  for (unsigned depth = max_depth_; depth != 0; --depth) {
    const unsigned distance = stored_.DistanceTo(v, node);
    if (distance == 0) return;
    const VirtualPosition at = v - distance;
    node = short_previous_[at % kSlots];
    if (CommonPrefix(input_.At(at), current, kMinMatchLength) < kMinMatchLength) continue;
    result->longest = std::max(result->longest, kMinMatchLength);
    // This fails only for a wrapping distance of 1 or 2. At window position 0, distance 1 leaves
    // one usable byte, so the walk goes on to an older candidate.
    if (UsableMatchLength(kMinMatchLength, distance, position) == kMinMatchLength) {
      result->usable = Match{kMinMatchLength, distance};
      return;
    }
  }
}

void MatchTree::FindUsableMatch(VirtualPosition v, unsigned limit, unsigned position, Result* result) const {
  // Every match of 3 or more is on v's 3-byte chain, nearest first.
  const unsigned char* const current = input_.At(v);
  std::uint32_t node = short_head_[Hash3(current, kShortHashBits)];
  for (;;) {
    const unsigned distance = stored_.DistanceTo(v, node);
    if (distance == 0) return;
    const VirtualPosition at = v - distance;
    node = short_previous_[at % kSlots];
    const unsigned char* const candidate = input_.At(at);
    const unsigned best = result->usable.length;
    // A longer match must also agree at index `best`, so one byte rules out most candidates. The
    // index stays below limit, since best is less than longest here.
    if (candidate[best] != current[best]) continue;
    const unsigned usable = UsableMatchLength(CommonPrefix(candidate, current, limit), distance, position);
    if (usable <= best) continue;
    result->usable = Match{usable, distance};
    if (usable == result->longest) return;
  }
}

MatchTree::Result MatchTree::Insert(VirtualPosition v, unsigned limit, unsigned position) {
  assert(limit >= kMinMatchLength && v + limit <= input_.End());
  // All four tables share one bias, so they move together, before any entry is read or stored.
  stored_.Prepare(v, {&head_, &children_, &short_head_, &short_previous_});
  Result result;
  // At a limit of 3 the fourth byte may lie past the input, so v joins only the 3-byte chain.
  if (limit > kMinMatchLength) InsertInTree(v, limit, position, &result);
  if (result.usable.length < kMinMatchLength) FindShortMatch(v, position, &result);
  if (max_depth_ == kUnbounded && result.usable.length < result.longest) FindUsableMatch(v, limit, position, &result);
  // v joins the chain after the searches: an entry for v itself has distance 0, which would end
  // their walk at once.
  std::uint32_t& short_root = short_head_[Hash3(input_.At(v), kShortHashBits)];
  short_previous_[v % kSlots] = short_root;
  short_root = stored_.Of(v);
  return result;
}

void MatchTree::InsertInTree(VirtualPosition v, unsigned limit, unsigned position, Result* out) {
  Result& result = *out;
  const unsigned char* const current = input_.At(v);
  std::uint32_t* const children = children_.data();
  std::uint32_t& root = head_[Hash4(current, kHashBits)];
  std::uint32_t node = root;
  root = stored_.Of(v);
  const std::uint32_t here = root;
  const std::size_t slot = 2 * (v % kSlots);
  std::uint32_t* smaller = &children[slot];     // takes the next node below v
  std::uint32_t* larger = &children[slot + 1];  // takes the next node above v
  unsigned smaller_length = 0;
  unsigned larger_length = 0;
  unsigned longest = result.longest;
  Match usable = result.usable;
  for (unsigned depth = max_depth_;; --depth) {
    // kNone lies more than a window away from any stored position.
    const std::uint32_t distance = here - node;
    // Nodes below are older still, so cutting at one outside the window loses no match. Cutting at
    // depth 0 may drop nodes that are still in it.
    if (depth == 0 || distance > kWindowSize) {
      *smaller = kNone;
      *larger = kNone;
      break;
    }
    std::uint32_t* const pair = &children[2 * ((v - distance) % kSlots)];
    const unsigned char* const candidate = current - distance;
    // Whatever lies below sorts between the last smaller and the last larger node, so it shares at
    // least the shorter of their prefixes with v. With lengths 7 and 4, comparing starts at byte
    // 4.
    unsigned length = std::min(smaller_length, larger_length);
    length += CommonPrefix(candidate + length, current + length, limit - length);
    if (length > longest) longest = length;
    if (length > usable.length) {
      const unsigned fit = UsableMatchLength(length, distance, position);
      if (fit > usable.length) usable = Match{fit, distance};
    }
    // Tested before the bytes at index `length` are compared, as at the limit that index may be
    // past the input's end.
    if (length == limit) {
      // Equal as far as any match may reach: the older node leaves the tree.
      *smaller = pair[0];
      *larger = pair[1];
      break;
    }
    if (candidate[length] < current[length]) {
      *smaller = node;
      // The node and its smaller subtree stay below v, but its larger subtree may straddle v, so
      // the open link moves there. For v at "abcx" and a node at "abca", length is 3 and 'a' < 'x'
      // leads here.
      smaller = &pair[1];
      node = pair[1];
      smaller_length = length;
    } else {
      *larger = node;
      larger = &pair[0];
      node = pair[0];
      larger_length = length;
    }
  }
  result.longest = longest;
  result.usable = usable;
}

MatchChain::MatchChain(const EncoderInput& input)
    : input_(input), head_(std::size_t{1} << kHashBits, kNone), previous_(kSlots, kNone) {}

// A second insert of the same v would link it to itself, and later walks would stay on it until
// their depth ran out.
void MatchChain::Insert(VirtualPosition v) {
  assert(v + 4 <= input_.End());
  stored_.Prepare(v, {&head_, &previous_});
  std::uint32_t& root = head_[Hash4(input_.At(v), kHashBits)];
  previous_[v % kSlots] = root;
  root = stored_.Of(v);
}

Match MatchChain::FindAndInsert(VirtualPosition v, unsigned limit, unsigned position, unsigned depth) {
  assert(limit >= 4 && v + limit <= input_.End());
  stored_.Prepare(v, {&head_, &previous_});
  const unsigned char* const current = input_.At(v);
  std::uint32_t& root = head_[Hash4(current, kHashBits)];
  // The walk starts from the old root, so v never meets itself although it is stored first.
  std::uint32_t node = root;
  previous_[v % kSlots] = root;
  root = stored_.Of(v);
  Match best;
  for (; depth != 0; --depth) {
    const unsigned distance = stored_.DistanceTo(v, node);
    if (distance == 0) break;
    const VirtualPosition at = v - distance;
    const unsigned char* const candidate = input_.At(at);
    node = previous_[at % kSlots];
    if (candidate[best.length] != current[best.length]) continue;
    const unsigned length = UsableMatchLength(CommonPrefix(candidate, current, limit), distance, position);
    // Only a strictly longer match replaces the best, so the nearest wins a tie. Hash collisions
    // and wrapping can leave a result shorter than 4, which the caller has to expect.
    if (length > best.length) {
      best = Match{length, distance};
      if (length == limit) break;
    }
  }
  return best;
}
