#include "codec/encoder.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <memory>

#include "base/little_endian.h"
#include "codec/checksum.h"
#include "codec/encode_threads.h"
#include "codec/match_finder.h"
#include "codec/payload_format.h"

namespace {

constexpr std::uint32_t kPositionMask = kWindowSize - 1;
constexpr std::uint64_t kProgressStep = 1u << 20;

enum class Parser { Greedy, Lazy, Optimal };

struct LevelPlan {
  Parser parser;
  unsigned depth;            // candidates tried per position; 0: all of the window
  unsigned lazy_below = 32;  // lazy: tokens shorter than this look a byte on
  bool skip = false;         // fast levels: steps faster through bytes that do not repeat
};

// Levels 1 to 5 take the token of most gain (lazy: unless the next position
// starts one of more), level 1 from 4-entry hash buckets, looking on only
// after the shortest tokens and skipping faster through bytes that do not
// repeat, levels 2 to 5 from hash chains; levels 6 to 9 choose the cheapest
// path over all token choices from a match tree, level 9 with exact matches.
// Each level is slower than the one before and gives streams no larger.
constexpr LevelPlan kLevels[kMaxEncodeLevel + 1] = {
    {Parser::Greedy, 0},                                                              // (no level 0)
    {Parser::Lazy, 4, 8, true}, {Parser::Lazy, 8},   {Parser::Lazy, 16},  {Parser::Lazy, 32},
    {Parser::Lazy, 128},   {Parser::Optimal, 8},  {Parser::Optimal, 16}, {Parser::Optimal, 48},
    {Parser::Optimal, 0},
};

// Bytes that a token of `count` takes in the stream.
constexpr unsigned TokenPrice(TokenKind kind, unsigned count) {
  return kind == TOKEN_LITERAL ? 1 + count : kind == TOKEN_SHORT_RUN ? 2 : 3;
}

constexpr unsigned kShortRunPrice = TokenPrice(TOKEN_SHORT_RUN, kMaxShortCount);
constexpr unsigned kLongRunPrice = TokenPrice(TOKEN_LONG_RUN, kMaxLongRunCount);
constexpr unsigned kBackrefPrice = TokenPrice(TOKEN_BACKREF, kMaxBackrefCount);

// The longest long run that fits the array where input offset `offset` goes.
unsigned LongRunRoom(std::uint64_t offset) {
  const unsigned position = static_cast<unsigned>(offset & kPositionMask);
  return std::min<unsigned>(kMaxLongRunCount, kWindowArraySize - position);
}

// How far an encode has got, added to by any number of threads at once. One
// thread at a time reports, and the counts it reports only grow; the end is
// reported once, by Finish.
class SharedProgress {
 public:
  SharedProgress(const EncodeProgress* progress, std::uint64_t total)
      : progress_(progress != nullptr && progress->report != nullptr ? progress : nullptr), total_(total) {}
  bool Wanted() const { return progress_ != nullptr; }
  void Add(std::uint64_t bytes) {
    const std::uint64_t done = done_.fetch_add(bytes) + bytes;
    if (done < next_.load(std::memory_order_relaxed) || done >= total_) return;
    if (reporting_.exchange(true, std::memory_order_acquire)) return;  // another thread reports
    const std::uint64_t now = done_.load();
    if (now >= next_.load(std::memory_order_relaxed) && now < total_) {
      next_.store(now + kProgressStep, std::memory_order_relaxed);
      progress_->report(progress_->context, now, total_);
    }
    reporting_.store(false, std::memory_order_release);
  }
  void Finish() {
    if (progress_ != nullptr) progress_->report(progress_->context, total_, total_);
  }

 private:
  const EncodeProgress* progress_;
  std::uint64_t total_;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> next_{0};
  std::atomic<bool> reporting_{false};
};

// One parse's share of the progress: the offsets it has passed, handed on now and then.
class PartProgress {
 public:
  PartProgress(SharedProgress* shared, std::uint64_t begin) : shared_(shared), added_(begin) {}
  void Report(std::uint64_t offset) {
    if (offset - added_ >= kStep) Flush(offset);
  }
  void Flush(std::uint64_t offset) {
    if (shared_->Wanted()) shared_->Add(offset - added_);
    added_ = offset;
  }

 private:
  static constexpr std::uint64_t kStep = 1u << 16;
  SharedProgress* shared_;
  std::uint64_t added_;
};

// The one place where tokens become bytes. Every parser describes its tokens
// by kind, the input offset where they start, count and (back-references)
// distance; no token has a count of 0.
//
// Tokens gather in a small buffer that stays in the cache and go from there
// to the end of the resource, whose capacity is reserved beforehand: no
// memory beyond the stream's end is filled or even touched.
class TokenWriter {
 public:
  TokenWriter(const unsigned char* data, std::vector<unsigned char>* resource)
      : data_(data), resource_(resource), stage_(kStageSize) {
    out_ = stage_.data();
  }
  // Moves what is gathered to the resource.
  void Flush() {
    resource_->insert(resource_->end(), stage_.data(), out_);
    out_ = stage_.data();
  }

  void Emit(TokenKind kind, std::uint64_t offset, unsigned count, unsigned distance) {
    assert(count != 0);
    if (stage_.data() + kStageSize - out_ < static_cast<std::ptrdiff_t>(kMostPerToken)) Flush();
    const unsigned char* const before = out_;
    const unsigned position = static_cast<unsigned>(offset & kPositionMask);
    const unsigned char* const bytes = data_ + offset;
    switch (kind) {
      case TOKEN_LITERAL:
        assert(count <= kMaxShortCount);
        *out_++ = static_cast<unsigned char>(0xC0 | count);
        std::memcpy(out_, bytes, count);
        out_ += count;
        break;
      case TOKEN_SHORT_RUN:
        assert(count <= kMaxShortCount);
        *out_++ = static_cast<unsigned char>(0x40 | count);
        *out_++ = bytes[0];
        break;
      case TOKEN_LONG_RUN:
        assert(count <= LongRunRoom(offset));
        *out_++ = static_cast<unsigned char>(0x80 | count >> 8);
        *out_++ = static_cast<unsigned char>(count & 0xFF);
        *out_++ = bytes[0];
        break;
      case TOKEN_BACKREF: {
        assert(count <= kMaxBackrefCount && distance >= 1 && distance <= kWindowSize);
        assert(UsableMatchLength(count, distance, position) == count);
        const unsigned source = (position - distance) & kPositionMask;
        *out_++ = static_cast<unsigned char>(source >> 8);
        *out_++ = static_cast<unsigned char>(source & 0xFF);
        *out_++ = static_cast<unsigned char>(count);
        break;
      }
    }
    assert(static_cast<unsigned>(out_ - before) == TokenPrice(kind, count));
    (void)before;
    (void)position;
  }

  // Literal runs of at most 63 bytes over [offset, offset + count).
  void EmitLiterals(std::uint64_t offset, std::uint64_t count) {
    while (count != 0) {
      const unsigned take = static_cast<unsigned>(std::min<std::uint64_t>(count, kMaxShortCount));
      Emit(TOKEN_LITERAL, offset, take, 0);
      offset += take;
      count -= take;
    }
  }

 private:
  static constexpr std::size_t kStageSize = 1u << 16;
  static constexpr unsigned kMostPerToken = 1 + kMaxShortCount;  // a literal run of 63
  const unsigned char* data_;
  std::vector<unsigned char>* resource_;
  std::vector<unsigned char> stage_;
  unsigned char* out_;
};

// Length of the run of equal bytes at `offset`, at most `limit`.
unsigned RunLength(const unsigned char* data, std::uint64_t offset, unsigned limit) {
  unsigned n = 1;
  while (n < limit && data[offset + n] == data[offset]) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Greedy and lazy parsing for the fast levels.

struct Choice {
  TokenKind kind = TOKEN_LITERAL;
  unsigned count = 0;  // 0: no token worth taking here
  unsigned distance = 0;
};

// Bytes that a token saves over literals: a literal costs 1, and a literal
// run that a token breaks in two costs one header more.
int Gain(const Choice& choice) {
  return choice.count == 0 ? 0 : static_cast<int>(choice.count) - static_cast<int>(TokenPrice(choice.kind, choice.count));
}

// A single pass over the input that prices each token as the optimal parse
// does: runs first (cheap to see), then the last distance used, then the
// candidates of `Finder`.
template <class Finder>
class FastParser {
  static constexpr unsigned kSkipShift = 5;

 public:
  FastParser(const EncoderInput& input, const LevelPlan& plan, TokenWriter* writer, PartProgress* progress)
      : input_(input), plan_(plan), writer_(writer), progress_(progress), finder_(input) {
    // The zero history: hashed zero bytes end just before the input.
    finder_.Insert(kWindowSize - Finder::kHashedBytes);
  }

  void Run() {
    const std::uint64_t size = input_.size();
    std::uint64_t offset = 0;
    std::uint64_t literals = 0;  // start of the literal bytes not yet emitted
    std::uint64_t misses = 0;    // looks in a row that found nothing
    while (offset < size) {
      Choice choice = Look(offset);
      // Inside a literal run a token must save the header of the run it splits.
      if (choice.count == 0 || Gain(choice) <= (offset > literals ? 1 : -1)) {
        // The fastest level steps faster through bytes that do not repeat.
        offset += plan_.skip ? 1 + (misses++ >> kSkipShift) : 1;
        continue;
      }
      misses = 0;
      if (plan_.parser == Parser::Lazy) {
        // A long token rarely hides a longer one a byte later.
        while (offset + 1 < size && choice.count < plan_.lazy_below) {
          const Choice next = Look(offset + 1);
          if (Gain(next) <= Gain(choice) + 1) break;  // one literal more to get there
          ++offset;
          choice = next;
        }
      }
      if (choice.kind == TOKEN_BACKREF) {
        // A back-reference also takes the literals before it that its source repeats.
        while (offset > literals && choice.count < kMaxBackrefCount) {
          const unsigned char* const before = input_.At(kWindowSize + offset - 1);
          const unsigned position = static_cast<unsigned>((offset - 1) & kPositionMask);
          if (before[0] != before[-static_cast<std::ptrdiff_t>(choice.distance)] ||
              UsableMatchLength(choice.count + 1, choice.distance, position) != choice.count + 1) {
            break;
          }
          --offset;
          ++choice.count;
        }
      }
      writer_->EmitLiterals(literals, offset - literals);
      writer_->Emit(choice.kind, offset, choice.count, choice.distance);
      if (choice.kind == TOKEN_BACKREF) last_distance_ = choice.distance;
      const std::uint64_t end = offset + choice.count;
      // Every position inside a back-reference; inside a run, where the run
      // check finds the same, the last few, whose prefixes run on past it.
      std::uint64_t at = std::max(offset + 1, next_insert_);
      if (choice.kind != TOKEN_BACKREF) at = std::max(at, end - std::min<std::uint64_t>(end - offset, 3));
      InsertRange(at, end);
      offset = end;
      literals = end;
      progress_->Report(offset);
    }
    writer_->EmitLiterals(literals, size - literals);
  }

 private:
  // Adds the offsets from `from` to `end` that have the bytes the finder hashes.
  void InsertRange(std::uint64_t from, std::uint64_t end) {
    if (from >= end) return;
    const std::uint64_t size = input_.size();
    const std::uint64_t stop = std::min(end, size >= Finder::kHashedBytes ? size - Finder::kHashedBytes + 1 : 0);
    if (from < stop) finder_.InsertRange(kWindowSize + from, kWindowSize + stop);
    next_insert_ = end;
  }

  // The token of most gain at `offset`, if any; adds `offset` to the finder.
  // Inlined: returned through memory, its result cost a stalled load.
  [[gnu::always_inline]] Choice Look(std::uint64_t offset) {
    const std::uint64_t left = input_.size() - offset;
    const unsigned position = static_cast<unsigned>(offset & kPositionMask);
    const unsigned char* const data = input_.data() + offset;
    Choice best;
    if (left >= 3 && data[1] == data[0] && data[2] == data[0]) {
      const unsigned run = RunLength(data, 0, static_cast<unsigned>(std::min<std::uint64_t>(left, LongRunRoom(offset))));
      best = Choice{run <= kMaxShortCount ? TOKEN_SHORT_RUN : TOKEN_LONG_RUN, run, 0};
      if (run >= kMaxBackrefCount) return best;
    }
    if (left < Finder::kHashedBytes) return best;
    assert(offset >= next_insert_);
    const unsigned limit = static_cast<unsigned>(std::min<std::uint64_t>(left, kMaxBackrefCount));
    Match match;
    if (last_distance_ != 0 && offset >= last_distance_) {
      const unsigned length = UsableMatchLength(CommonPrefix(data - last_distance_, data, limit), last_distance_, position);
      if (length >= 4) match = Match{length, last_distance_};
    }
    if (match.length == limit) {
      finder_.Insert(kWindowSize + offset);
    } else {
      const Match found = finder_.FindAndInsert(kWindowSize + offset, limit, position, plan_.depth);
      if (found.length > match.length) match = found;
    }
    next_insert_ = offset + 1;
    const Choice copy{TOKEN_BACKREF, match.length, match.distance};
    if (match.length >= kMinMatchLength && Gain(copy) > Gain(best)) best = copy;
    return best;
  }

  const EncoderInput& input_;
  const LevelPlan& plan_;
  TokenWriter* writer_;
  PartProgress* progress_;
  Finder finder_;
  std::uint64_t next_insert_ = 0;  // the finder holds every offset below this that it was given
  unsigned last_distance_ = 0;
};

// ---------------------------------------------------------------------------
// Optimal parsing: node j stands for the first j input bytes encoded. A
// forward pass gives every node its cheapest price and the last step of a
// path with that price; a backward trace from the end gives the tokens.
//
// A token set closed under shortening (a run's or match's prefix is again a
// run or match) makes the cheapest price non-decreasing in j. So among the
// nodes from which one kind of token reaches j, the first is the cheapest,
// and that first node never moves back as j grows: one pointer per kind.
// Literal runs price by length and take a sliding minimum instead.
//
// Paths are committed once every path that can still be extended runs through
// one node; only the steps since the last commit are kept.
//
// The parse covers the input bytes from `begin` to `end` and nothing beyond:
// its first token starts at `begin` and its last ends at `end`, its window
// holds the 16,384 bytes before `begin` (or the zero history), and every
// token is placed at its offset in the whole input, so that its tokens decode
// as they stand after those of every byte before `begin`.
class OptimalParser {
 public:
  OptimalParser(const EncoderInput& input, const LevelPlan& plan, TokenWriter* writer, PartProgress* progress,
                std::uint64_t begin, std::uint64_t end)
      : input_(input),
        writer_(writer),
        progress_(progress),
        begin_(begin),
        end_(end),
        tree_(input, plan.depth, begin),
        price_(kRing),
        run_(kRing),
        match_length_(kRing),
        match_distance_(kRing),
        run_end_(begin),
        short_from_(begin),
        long_from_(begin),
        match_from_(begin),
        base_(begin) {
    if (begin == 0) {
      tree_.InsertHistory();
    } else {
      tree_.InsertHistoryBelow(kWindowSize + begin);
    }
  }

  void Run() {
    std::uint64_t next_commit = begin_ + kFirstCommit;
    price_[Slot(begin_)] = 0;
    for (std::uint64_t node = begin_; node < end_; ++node) {
      Measure(node);
      Relax(node + 1);
      if (node + 1 >= next_commit) {
        const std::uint64_t common = FindCommonNode(node + 1);
        if (node + 1 - common <= kMaxPending) {
          Commit(common);
        } else {
          CommitCheapestPath(node + 1);
        }
        next_commit = node + 1 + std::max<std::uint64_t>(kFirstCommit, node + 1 - base_);
      }
      progress_->Report(node);
    }
    Commit(end_);
  }

 private:
  static constexpr std::size_t kRing = 2 * kWindowSize;  // reaches back past the longest run
  static constexpr std::uint64_t kFirstCommit = 1u << 16;
  // Paths of the same price can run side by side without meeting (long
  // stretches of runs or of a short period); beyond this many nodes apart
  // they are cut, see CommitCheapestPath.
  static constexpr std::uint64_t kMaxPending = 1u << 18;
  static constexpr unsigned kLiteralSpan = kMaxShortCount;

  struct Step {
    std::uint16_t kind_count;  // kind in the top two bits, count below
    std::uint16_t distance;    // back-references
  };

  static std::size_t Slot(std::uint64_t node) { return static_cast<std::size_t>(node % kRing); }

  // The runs and the longest usable match that start at `node`.
  void Measure(std::uint64_t node) {
    const std::uint64_t left = end_ - node;
    if (node >= run_end_) {
      const unsigned char* const data = input_.data();
      run_end_ = node + 1;
      while (run_end_ < end_ && data[run_end_] == data[node]) ++run_end_;
    }
    run_[Slot(node)] = static_cast<std::uint16_t>(std::min<std::uint64_t>(run_end_ - node, LongRunRoom(node)));

    Match match;
    if (left >= kMinMatchLength) {
      const unsigned limit = static_cast<unsigned>(std::min<std::uint64_t>(left, kMaxBackrefCount));
      const unsigned position = static_cast<unsigned>(node & kPositionMask);
      match = tree_.Insert(kWindowSize + node, limit, position).usable;
    }
    if (match.length < kMinMatchLength) match = Match{};
    match_length_[Slot(node)] = static_cast<std::uint8_t>(match.length);
    match_distance_[Slot(node)] = static_cast<std::uint16_t>(match.distance);
  }

  // Gives node j its price and last step; every node below j is measured.
  void Relax(std::uint64_t j) {
    // Literal runs: the minimum of price - node over the last 63 nodes.
    const std::uint64_t newest = j - 1;
    const std::int64_t key = Key(newest);
    while (literal_count_ != 0 && Key(literal_nodes_[(literal_first_ + literal_count_ - 1) % kLiteralRing]) > key) {
      --literal_count_;
    }
    literal_nodes_[(literal_first_ + literal_count_++) % kLiteralRing] = newest;
    while (literal_nodes_[literal_first_] + kLiteralSpan < j) {
      literal_first_ = (literal_first_ + 1) % kLiteralRing;
      --literal_count_;
    }
    while (short_from_ + std::min<unsigned>(kMaxShortCount, run_[Slot(short_from_)]) < j) ++short_from_;
    while (long_from_ + run_[Slot(long_from_)] < j) ++long_from_;
    while (match_from_ < j && match_from_ + match_length_[Slot(match_from_)] < j) ++match_from_;

    const std::uint64_t literal_from = literal_nodes_[literal_first_];
    std::uint64_t best_price = price_[Slot(literal_from)] + TokenPrice(TOKEN_LITERAL, static_cast<unsigned>(j - literal_from));
    std::uint64_t best_from = literal_from;
    TokenKind best_kind = TOKEN_LITERAL;
    const auto consider = [&](TokenKind kind, std::uint64_t from, unsigned price) {
      const std::uint64_t total = price_[Slot(from)] + price;
      if (total < best_price || (total == best_price && from < best_from)) {
        best_price = total;
        best_from = from;
        best_kind = kind;
      }
    };
    consider(TOKEN_SHORT_RUN, short_from_, kShortRunPrice);
    consider(TOKEN_LONG_RUN, long_from_, kLongRunPrice);
    if (match_from_ < j) consider(TOKEN_BACKREF, match_from_, kBackrefPrice);

    price_[Slot(j)] = best_price;
    const unsigned count = static_cast<unsigned>(j - best_from);
    const std::uint16_t distance = best_kind == TOKEN_BACKREF ? match_distance_[Slot(best_from)] : 0;
    steps_.push_back(Step{static_cast<std::uint16_t>(best_kind << 14 | count), distance});
  }

  std::int64_t Key(std::uint64_t node) const {
    return static_cast<std::int64_t>(price_[Slot(node)]) - static_cast<std::int64_t>(node);
  }

  const Step& StepTo(std::uint64_t node) const { return steps_[static_cast<std::size_t>(node - base_ - 1)]; }
  static unsigned StepCount(const Step& step) { return step.kind_count & 0x3FFF; }

  // Later nodes step back to `last`, to a node of a kind's first reaching
  // node onward, or to one of the last 63 nodes: to the frontier or above.
  std::uint64_t Frontier(std::uint64_t last) const {
    std::uint64_t frontier = std::min({short_from_, long_from_, match_from_});
    if (last + 1 > kLiteralSpan) frontier = std::min(frontier, last + 1 - kLiteralSpan);
    return std::max(frontier, base_);
  }

  // Bounds the memory where paths do not meet: commits the cheapest path to
  // `last` as far as its first node at or below the frontier, then prices
  // the nodes above it again with that node as the only start. The parse is
  // exact up to here; what follows may cost a few bytes more than the least.
  void CommitCheapestPath(std::uint64_t last) {
    const std::uint64_t frontier = Frontier(last);
    std::uint64_t node = last;
    while (node > frontier) node -= StepCount(StepTo(node));
    assert(last - node < kRing);  // the measures of every node above it are still held
    Commit(node);
    steps_.clear();
    short_from_ = long_from_ = match_from_ = node;
    literal_first_ = 0;
    literal_count_ = 0;
    for (std::uint64_t j = node + 1; j <= last; ++j) Relax(j);
  }

  // The highest node that every path from `last` onward passes through.
  std::uint64_t FindCommonNode(std::uint64_t last) {
    const std::uint64_t frontier = Frontier(last);
    marks_.assign(static_cast<std::size_t>(last - base_ + 1), 0);
    std::fill(marks_.begin() + static_cast<std::ptrdiff_t>(frontier - base_), marks_.end(), 1);
    std::uint64_t lowest_step_back = last;
    for (std::uint64_t node = last; node > base_; --node) {
      if (node <= frontier && lowest_step_back >= node) return node;
      if (!marks_[static_cast<std::size_t>(node - base_)]) continue;
      const std::uint64_t from = node - StepCount(StepTo(node));
      marks_[static_cast<std::size_t>(from - base_)] = 1;
      lowest_step_back = std::min(lowest_step_back, from);
    }
    return base_;
  }

  // Emits the path from the last committed node to `node`.
  void Commit(std::uint64_t node) {
    if (node == base_) return;
    trace_.clear();
    for (std::uint64_t at = node; at > base_; at -= StepCount(StepTo(at))) trace_.push_back(StepTo(at));
    std::uint64_t offset = base_;
    for (auto step = trace_.rbegin(); step != trace_.rend(); ++step) {
      const unsigned count = StepCount(*step);
      writer_->Emit(static_cast<TokenKind>(step->kind_count >> 14), offset, count, step->distance);
      offset += count;
    }
    assert(offset == node);
    steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(node - base_));
    base_ = node;
  }

  static constexpr std::size_t kLiteralRing = 64;

  const EncoderInput& input_;
  TokenWriter* writer_;
  PartProgress* progress_;
  std::uint64_t begin_;
  std::uint64_t end_;
  MatchTree tree_;
  std::vector<std::uint64_t> price_;            // per node, by Slot
  std::vector<std::uint16_t> run_;              // longest run that fits, per node
  std::vector<std::uint8_t> match_length_;      // longest usable match (0: none), per node
  std::vector<std::uint16_t> match_distance_;
  std::uint64_t run_end_;
  std::uint64_t short_from_;
  std::uint64_t long_from_;
  std::uint64_t match_from_;
  std::uint64_t literal_nodes_[kLiteralRing] = {};
  std::size_t literal_first_ = 0;
  std::size_t literal_count_ = 0;
  std::uint64_t base_;         // the last committed node
  std::vector<Step> steps_;    // the last step to each node after base_
  std::vector<std::uint8_t> marks_;
  std::vector<Step> trace_;
};

// The most that any parse of `count` bytes writes: every literal run and one
// header per 63 literals (a token that splits a literal run saves more than
// the header it adds).
std::uint64_t MostTokenBytes(std::uint64_t count) { return count + count / kMaxShortCount + 1; }

// The optimal parse of the input bytes from `begin` to `end`, its tokens
// appended to `out`.
void ParseOptimal(const EncoderInput& input, const LevelPlan& plan, std::uint64_t begin, std::uint64_t end,
                  std::vector<unsigned char>* out, SharedProgress* progress) {
  TokenWriter writer(input.data(), out);
  PartProgress part(progress, begin);
  OptimalParser(input, plan, &writer, &part, begin, end).Run();
  writer.Flush();
  part.Flush(end);
}

// The optimal parse in blocks on several threads. Each thread takes the next
// block that no one has taken and parses it into a buffer of its own; the
// thread that holds the turn then appends every finished block that follows
// those already appended, in order, to the resource, and frees it. A thread
// takes no block more than two per thread ahead of the first not appended,
// which bounds the buffers where one block is slow.
class BlockParse {
 public:
  BlockParse(const EncoderInput& input, const LevelPlan& plan, std::uint64_t block_size,
             std::vector<unsigned char>* resource, SharedProgress* progress)
      : input_(input),
        plan_(plan),
        block_size_(block_size),
        count_(static_cast<std::size_t>((input.size() + block_size - 1) / block_size)),
        blocks_(new Block[count_]),
        resource_(resource),
        progress_(progress) {}

  std::size_t count() const { return count_; }

  void Run(unsigned threads) {
    ahead_ = 2 * std::size_t{threads};
    RunOnThreads(threads, &Work, this, &failed_);
    assert(appended_ == count_);
  }

 private:
  struct Block {
    std::vector<unsigned char> tokens;
    std::atomic<bool> done{false};
  };

  static void Work(void* self) { static_cast<BlockParse*>(self)->TakeBlocks(); }

  void TakeBlocks() {
    while (!failed_.load()) {
      const std::size_t block = taken_.fetch_add(1);
      if (block >= count_) return;
      while (block >= appended_.load() + ahead_) {
        if (failed_.load()) return;
        PauseThread();
      }
      const std::uint64_t begin = block * block_size_;
      const std::uint64_t end = std::min<std::uint64_t>(begin + block_size_, input_.size());
      std::vector<unsigned char>* const tokens = &blocks_[block].tokens;
      tokens->reserve(static_cast<std::size_t>(MostTokenBytes(end - begin)));
      ParseOptimal(input_, plan_, begin, end, tokens, progress_);
      blocks_[block].done.store(true);
      AppendFinished();
    }
  }

  void AppendFinished() {
    while (!appending_.exchange(true)) {
      for (std::size_t next = appended_.load(); next != count_ && blocks_[next].done.load(); ++next) {
        std::vector<unsigned char>& tokens = blocks_[next].tokens;
        resource_->insert(resource_->end(), tokens.begin(), tokens.end());
        std::vector<unsigned char>().swap(tokens);
        appended_.store(next + 1);
      }
      appending_.store(false);
      // A block that finished after the look and before the turn was given
      // up is this thread's to append, unless another has taken the turn.
      const std::size_t next = appended_.load();
      if (next == count_ || !blocks_[next].done.load()) return;
    }
  }

  const EncoderInput& input_;
  const LevelPlan& plan_;
  std::uint64_t block_size_;
  std::size_t count_;
  std::unique_ptr<Block[]> blocks_;
  std::vector<unsigned char>* resource_;
  SharedProgress* progress_;
  std::size_t ahead_ = 0;
  std::atomic<std::size_t> taken_{0};
  std::atomic<std::size_t> appended_{0};
  std::atomic<bool> appending_{false};
  std::atomic<bool> failed_{false};  // a thread ran out of memory: the others stop
};

}  // namespace

bool EncodePayload(const unsigned char* data, std::size_t size, int level, std::vector<unsigned char>* resource,
                   const EncodeProgress* progress, const EncodeOptions& options) {
  if (level < kMinEncodeLevel || level > kMaxEncodeLevel) return false;
  const std::uint64_t length = size;  // with a 32-bit size_t no size reaches 4 GiB
  if (length > 0xFFFFFFFFu) return false;
  resource->assign(kPayloadHeaderSize, 0);
  std::memcpy(resource->data(), kPayloadTag, sizeof kPayloadTag);
  WriteLittleEndian32(resource->data() + kChecksumOffset, UpdateCrc32(0, data, size));
  WriteLittleEndian32(resource->data() + kDecodedSizeOffset, static_cast<std::uint32_t>(size));
  if (size == 0) return true;

  const EncoderInput input(data, size);
  SharedProgress shared(progress, size);
  const LevelPlan& plan = kLevels[level];
  const std::uint64_t block_size = options.block_size;
  if (plan.parser == Parser::Optimal && block_size != 0 && length > block_size) {
    BlockParse blocks(input, plan, block_size, resource, &shared);
    // Each block's bound, which the whole input's exceeds by at most a byte per block.
    resource->reserve(static_cast<std::size_t>(kPayloadHeaderSize + MostTokenBytes(length) + blocks.count()));
    const unsigned available = options.threads != 0 ? options.threads : EncodeThreadsAvailable();
    blocks.Run(static_cast<unsigned>(std::min<std::uint64_t>(available, blocks.count())));
  } else if (plan.parser == Parser::Optimal) {
    resource->reserve(static_cast<std::size_t>(kPayloadHeaderSize + MostTokenBytes(length)));
    ParseOptimal(input, plan, 0, length, resource, &shared);
  } else {
    resource->reserve(static_cast<std::size_t>(kPayloadHeaderSize + MostTokenBytes(length)));
    TokenWriter writer(data, resource);
    PartProgress part(&shared, 0);
    if (plan.depth <= MatchBuckets::kWays) {
      FastParser<MatchBuckets>(input, plan, &writer, &part).Run();
    } else {
      FastParser<MatchChain>(input, plan, &writer, &part).Run();
    }
    writer.Flush();
  }
  shared.Finish();
  return true;
}
