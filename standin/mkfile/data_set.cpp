#include "standin/mkfile/data_set.h"

#include <cstring>

namespace {

constexpr uint64_t kMinToolPageSize = 4096;
constexpr int kShuffleRounds = 4;
// Round values are kept for halves of up to this many bits: files of up to 2^32 records.
constexpr uint32_t kMaxTabledHalfBits = 16;
// Values walked in one go: enough to keep the processor busy, few enough for the stack.
constexpr uint32_t kWalkBatch = 256;

uint64_t Mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

uint64_t ComputeRoundValue(const DataSet& set, int round, uint64_t half) {
  return Mix(set.shape.seed ^ Mix(half * 4 + static_cast<uint64_t>(round)));
}

// Only the bits under the half's mask are ever used.
uint64_t RoundValue(const DataSet& set, int round, uint64_t half) {
  if (set.roundValues.empty()) return ComputeRoundValue(set, round, half);
  // A tabled half is below 2^16.
  return set.roundValues[(static_cast<size_t>(round) << set.permutationHalfBits) +
                         static_cast<size_t>(half)];
}

void TableRoundValues(DataSet* set) {
  uint32_t bits = set->permutationHalfBits;
  if (bits > kMaxTabledHalfBits) return;
  uint64_t halves = uint64_t{1} << bits;
  uint64_t mask = halves - 1;
  set->roundValues.resize(static_cast<size_t>(kShuffleRounds * halves));
  for (int round = 0; round < kShuffleRounds; ++round) {
    for (uint64_t half = 0; half < halves; ++half) {
      set->roundValues[(static_cast<size_t>(round) << bits) + static_cast<size_t>(half)] =
          static_cast<uint16_t>(ComputeRoundValue(*set, round, half) & mask);
    }
  }
}

// A Feistel network: a bijection on [0, 2^(2 * halfBits)).
uint64_t Shuffle(const DataSet& set, uint64_t value) {
  uint32_t bits = set.permutationHalfBits;
  uint64_t mask = (uint64_t{1} << bits) - 1;
  uint64_t left = value >> bits;
  uint64_t right = value & mask;
  for (int round = 0; round < kShuffleRounds; ++round) {
    uint64_t next = left ^ (RoundValue(set, round, right) & mask);
    left = right;
    right = next;
  }
  return (left << bits) | right;
}

uint64_t Unshuffle(const DataSet& set, uint64_t value) {
  uint32_t bits = set.permutationHalfBits;
  uint64_t mask = (uint64_t{1} << bits) - 1;
  uint64_t left = value >> bits;
  uint64_t right = value & mask;
  for (int round = kShuffleRounds - 1; round >= 0; --round) {
    uint64_t previous = right ^ (RoundValue(set, round, left) & mask);
    right = left;
    left = previous;
  }
  return (left << bits) | right;
}

// Walking the cycle until the value falls inside [0, records) keeps it a bijection there.
uint64_t Permute(const DataSet& set, uint64_t value) {
  do value = Shuffle(set, value);
  while (value >= set.shape.records);
  return value;
}

uint64_t Unpermute(const DataSet& set, uint64_t value) {
  do value = Unshuffle(set, value);
  while (value >= set.shape.records);
  return value;
}

// (value + rankShift) mod records, for value < records.
uint64_t ShiftRank(const DataSet& set, uint64_t value) {
  uint64_t shifted = value + set.rankShift;
  return shifted >= set.shape.records ? shifted - set.shape.records : shifted;
}

// (rank + records - rankShift) mod records, for rank < records.
uint64_t UnshiftRank(const DataSet& set, uint64_t rank) {
  return rank >= set.rankShift ? rank - set.rankShift : rank + set.shape.records - set.rankShift;
}

// Permute (Unpermute when `inverse`) of each of `count` values (at most kWalkBatch), in
// place; `step` is one Shuffle or Unshuffle. A walk's steps wait on one another and end after
// an unforeseeable number, so each pass takes one step of every walk still going (walks that
// the processor can overlap) and keeps, without a branch, the ones that are not yet in range.
template <typename Value, typename Step>
void WalkAll(uint64_t records, uint64_t* values, uint32_t count, Step step) {
  uint32_t going[kWalkBatch];
  for (uint32_t i = 0; i < count; ++i) going[i] = i;
  uint32_t left = count;
  while (left > 0) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < left; ++i) {
      uint32_t slot = going[i];
      Value stepped = step(static_cast<Value>(values[slot]));
      values[slot] = stepped;
      going[kept] = slot;
      kept += static_cast<uint32_t>(stepped >= records);
    }
    left = kept;
  }
}

// The shuffle over tabled round values: halves and round values fit 16 bits, a value 32.
struct TabledRounds {
  const uint16_t* row[kShuffleRounds];
  uint32_t bits;
  uint32_t mask;
};

TabledRounds TabledRoundsOf(const DataSet& set) {
  TabledRounds rounds{};
  rounds.bits = set.permutationHalfBits;
  rounds.mask = (uint32_t{1} << rounds.bits) - 1;
  for (int round = 0; round < kShuffleRounds; ++round) {
    rounds.row[round] =
        set.roundValues.data() + (size_t{1} << rounds.bits) * static_cast<size_t>(round);
  }
  return rounds;
}

void Walk(const DataSet& set, uint64_t* values, uint32_t count, bool inverse) {
  uint64_t records = set.shape.records;
  if (set.roundValues.empty()) {
    if (inverse) {
      WalkAll<uint64_t>(records, values, count, [&set](uint64_t v) { return Unshuffle(set, v); });
    } else {
      WalkAll<uint64_t>(records, values, count, [&set](uint64_t v) { return Shuffle(set, v); });
    }
    return;
  }
  TabledRounds t = TabledRoundsOf(set);
  // The same rounds as Shuffle and Unshuffle, with the table's rows and the mask at hand.
  if (inverse) {
    WalkAll<uint32_t>(records, values, count, [t](uint32_t value) {
      uint32_t left = value >> t.bits;
      uint32_t right = value & t.mask;
      for (int round = kShuffleRounds - 1; round >= 0; --round) {
        uint32_t previous = right ^ t.row[round][left];
        right = left;
        left = previous;
      }
      return (left << t.bits) | right;
    });
  } else {
    WalkAll<uint32_t>(records, values, count, [t](uint32_t value) {
      uint32_t left = value >> t.bits;
      uint32_t right = value & t.mask;
      for (const uint16_t* row : t.row) {
        uint32_t next = left ^ row[right];
        left = right;
        right = next;
      }
      return (left << t.bits) | right;
    });
  }
}

void RanksAtPositions(const DataSet& set, uint64_t firstPosition, uint32_t count, uint64_t* ranks) {
  for (uint32_t i = 0; i < count; ++i) ranks[i] = firstPosition + i;
  Walk(set, ranks, count, false);
  for (uint32_t i = 0; i < count; ++i) ranks[i] = ShiftRank(set, ranks[i]);
}

void PositionsOfRanks(const DataSet& set, uint64_t firstRank, uint32_t count, uint64_t* positions) {
  for (uint32_t i = 0; i < count; ++i) positions[i] = UnshiftRank(set, firstRank + i);
  Walk(set, positions, count, true);
}

uint64_t KeyValueOfRank(const DataSet& set, uint64_t rank) {
  uint64_t jitter = Mix(set.shape.seed ^ Mix(rank ^ 0x6B65795F76616C75ull)) % set.keyGap;
  return rank * set.keyGap + jitter;
}

// The eight bytes of `value`, lowest first, each turned into a letter 'a' + byte % 26, all in
// one register. The quotients byte / 26 are byte * 158 >> 12 for every byte value, taken in
// 16-bit lanes (the even bytes, then the odd ones) where no product reaches the next lane;
// then each byte less 26 times its quotient stays within the byte, so one subtraction serves
// all eight.
uint64_t LettersOf(uint64_t value) {
  constexpr uint64_t kLaneBytes = 0x00FF00FF00FF00FFull;
  constexpr uint64_t kLaneQuotients = 0x000F000F000F000Full;
  uint64_t evenQuotients = ((value & kLaneBytes) * 158 >> 12) & kLaneQuotients;
  uint64_t oddQuotients = (((value >> 8) & kLaneBytes) * 158 >> 12) & kLaneQuotients;
  uint64_t quotients = evenQuotients | oddQuotients << 8;
  return value - quotients * 26 + 0x6161616161616161ull;
}

// Letters of the stream `stream`: each 8 of them from one Mix, lowest byte first.
void FillLetters(uint64_t stream, unsigned char* bytes, size_t count) {
  size_t whole = count / 8 * 8;
  for (size_t i = 0; i < whole; i += 8) StoreU64(bytes + i, LettersOf(Mix(stream + i)));
  uint64_t last = LettersOf(Mix(stream + whole));
  for (size_t j = whole; j < count; ++j) {
    bytes[j] = static_cast<unsigned char>(last);
    last >>= 8;
  }
}

// The record at `position`, whose key has rank `rank`.
void FillRecordOfRank(const DataSet& set, uint64_t position, uint64_t rank, unsigned char* record) {
  FillLetters(Mix(set.shape.seed ^ Mix(position)), record, set.shape.recordLength);
  FillKey(set, rank, record + set.shape.keyOffset);
}

// Fills the page's header and records; returns the bytes filled from the page's start.
size_t BuildDataPage(const DataSet& set, const FileLayout& layout, uint64_t pageNumber,
                     unsigned char* page) {
  uint64_t firstPosition = (pageNumber - 1) * layout.recordsPerDataPage;
  uint64_t remaining = set.shape.records - firstPosition;
  auto count = static_cast<uint32_t>(
      remaining < layout.recordsPerDataPage ? remaining : layout.recordsPerDataPage);
  PageHeader header{kPageTypeData, 0, count, pageNumber,
                    pageNumber < layout.dataPages ? pageNumber + 1 : 0};
  EncodePageHeader(header, page);
  uint64_t ranks[kWalkBatch];
  for (uint32_t slot = 0; slot < count; ++slot) {
    if (slot % kWalkBatch == 0) {
      RanksAtPositions(set, firstPosition + slot,
                       count - slot < kWalkBatch ? count - slot : kWalkBatch, ranks);
    }
    FillRecordOfRank(set, firstPosition + slot, ranks[slot % kWalkBatch],
                     page + kPageHeaderSize + size_t{slot} * set.shape.recordLength);
  }
  return kPageHeaderSize + size_t{count} * set.shape.recordLength;
}

// Fills the page's header and entries; returns the bytes filled from the page's start.
size_t BuildIndexPage(const DataSet& set, const FileLayout& layout, uint32_t level,
                      uint64_t pageNumber, unsigned char* page) {
  uint64_t indexInLevel = pageNumber - layout.levelFirstPage[level];
  uint64_t children = level == 0 ? set.shape.records : layout.levelPages[level - 1];
  uint64_t firstChild = indexInLevel * layout.entriesPerIndexPage;
  uint64_t remaining = children - firstChild;
  auto count = static_cast<uint32_t>(
      remaining < layout.entriesPerIndexPage ? remaining : layout.entriesPerIndexPage);
  uint64_t next = indexInLevel + 1 < layout.levelPages[level] ? pageNumber + 1 : 0;
  PageHeader header{kPageTypeIndex, static_cast<uint16_t>(level), count, pageNumber, next};
  EncodePageHeader(header, page);
  uint32_t keyLength = set.shape.keyLength;
  uint64_t positions[kWalkBatch];
  for (uint32_t entry = 0; entry < count; ++entry) {
    uint64_t child = firstChild + entry;
    unsigned char* at = IndexEntrySlotAt(page, keyLength, entry);
    if (level == 0) {
      if (entry % kWalkBatch == 0) {
        PositionsOfRanks(set, child, count - entry < kWalkBatch ? count - entry : kWalkBatch,
                         positions);
      }
      uint64_t position = positions[entry % kWalkBatch];
      FillKey(set, child, at);
      StoreU64(at + keyLength, 1 + position / layout.recordsPerDataPage);
      StoreU32(at + keyLength + 8, static_cast<uint32_t>(position % layout.recordsPerDataPage));
    } else {
      FillKey(set, child * layout.levelSpan[level - 1], at);
      StoreU64(at + keyLength, layout.levelFirstPage[level - 1] + child);
      StoreU32(at + keyLength + 8, 0);
    }
  }
  return kPageHeaderSize + size_t{count} * IndexEntrySize(keyLength);
}

}  // namespace

ShapeCheck CheckShape(const DataSetShape& shape) {
  if (shape.recordLength < 1 || shape.recordLength > kMaxRecordLength) {
    return ShapeCheck::kBadRecordLength;
  }
  if (shape.keyLength < 1 || shape.keyLength > kMaxKeyLength) return ShapeCheck::kBadKeyLength;
  if (uint64_t{shape.keyOffset} + shape.keyLength > shape.recordLength) {
    return ShapeCheck::kKeyOutsideRecord;
  }
  if (shape.records > kMaxRecords) return ShapeCheck::kTooManyRecords;
  // Short keys have room for only so many distinct values.
  if (shape.keyLength < 8 && shape.records > (uint64_t{1} << (8 * shape.keyLength))) {
    return ShapeCheck::kTooManyRecords;
  }
  return ShapeCheck::kValid;
}

DataSet PrepareDataSet(const DataSetShape& shape) {
  DataSet set{};
  set.shape = shape;
  uint32_t bits = 2;
  while (bits < 64 && (uint64_t{1} << bits) < shape.records) ++bits;
  set.permutationHalfBits = (bits + 1) / 2;
  if (shape.records == 0) return set;
  TableRoundValues(&set);
  uint64_t keySpaceTop = shape.keyLength >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * shape.keyLength));
  set.keyGap = keySpaceTop / shape.records;
  set.rankShift = shape.records >= 2 && Permute(set, 0) == 0 ? 1 : 0;
  return set;
}

FileLayout PlanLayout(const DataSetShape& shape) {
  FileLayout layout{};
  uint64_t pageSize = kMinToolPageSize;
  while (RecordsPerDataPage(static_cast<uint32_t>(pageSize), shape.recordLength) < 1) {
    pageSize *= 2;
  }
  layout.pageSize = static_cast<uint32_t>(pageSize);
  layout.recordsPerDataPage = RecordsPerDataPage(layout.pageSize, shape.recordLength);
  layout.entriesPerIndexPage = EntriesPerIndexPage(layout.pageSize, shape.keyLength);
  layout.dataPages = (shape.records + layout.recordsPerDataPage - 1) / layout.recordsPerDataPage;
  uint64_t nextPage = 1 + layout.dataPages;
  uint64_t below = shape.records;
  uint64_t span = layout.entriesPerIndexPage;
  while (below > 0) {
    uint32_t level = layout.indexDepth++;
    layout.levelPages[level] =
        (below + layout.entriesPerIndexPage - 1) / layout.entriesPerIndexPage;
    layout.levelFirstPage[level] = nextPage;
    layout.levelSpan[level] = span;
    nextPage += layout.levelPages[level];
    if (layout.levelPages[level] == 1) break;
    below = layout.levelPages[level];
    span *= layout.entriesPerIndexPage;
  }
  layout.pageCount = nextPage;
  return layout;
}

uint64_t RankAtPosition(const DataSet& set, uint64_t position) {
  return ShiftRank(set, Permute(set, position));
}

uint64_t PositionOfRank(const DataSet& set, uint64_t rank) {
  return Unpermute(set, UnshiftRank(set, rank));
}

void FillKey(const DataSet& set, uint64_t rank, unsigned char* key) {
  uint64_t value = KeyValueOfRank(set, rank);
  uint32_t length = set.shape.keyLength;
  uint32_t valueBytes = length < 8 ? length : 8;
  // Big-endian, so that comparing bytes as unsigned compares the values.
  for (uint32_t i = 0; i < valueBytes; ++i) {
    key[i] = static_cast<unsigned char>(value >> (8 * (valueBytes - 1 - i)));
  }
  if (length > 8) FillLetters(Mix(set.shape.seed ^ rank) ^ 0x4B4559ull, key + 8, length - 8);
}

void FillRecord(const DataSet& set, uint64_t position, unsigned char* record) {
  FillRecordOfRank(set, position, RankAtPosition(set, position), record);
}

FileHeader HeaderOf(const DataSet& set, const FileLayout& layout) {
  FileHeader header{};
  header.version = kFormatVersion;
  header.pageSize = layout.pageSize;
  header.recordLength = set.shape.recordLength;
  header.keyOffset = set.shape.keyOffset;
  header.keyLength = set.shape.keyLength;
  header.indexDepth = layout.indexDepth;
  header.recordCount = set.shape.records;
  header.pageCount = layout.pageCount;
  if (set.shape.records > 0) {
    header.firstDataPage = 1;
    header.lastDataPage = layout.dataPages;
    header.indexRoot = layout.pageCount - 1;
  }
  return header;
}

void BuildPage(const DataSet& set, const FileLayout& layout, uint64_t pageNumber,
               unsigned char* page) {
  if (pageNumber == 0) {
    EncodeHeader(HeaderOf(set, layout), page);
    return;
  }
  size_t used;
  if (pageNumber <= layout.dataPages) {
    used = BuildDataPage(set, layout, pageNumber, page);
  } else {
    uint32_t level = 0;
    while (pageNumber >= layout.levelFirstPage[level] + layout.levelPages[level]) ++level;
    used = BuildIndexPage(set, layout, level, pageNumber, page);
  }
  // Only the bytes after the entries: clearing the whole page first would touch every byte
  // twice, and a page of a large file is no longer in the processor's cache.
  memset(page + used, 0, layout.pageSize - used);
  SealPage(page, layout.pageSize);
}
