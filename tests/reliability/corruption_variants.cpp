/*
 * Builds damaged copies of a sound data file for reliability tests, each a FileVariant holding
 * changed bytes and a label naming the change. MakeCorruptVariants first decodes the header
 * through ReadSoundFile. It then adds flipped bytes and edge field values on the header page, does
 * the same on a few sampled pages, and adds truncated or extended lengths. Variants labelled
 * "resealed" get a fresh checksum, so only the changed value is wrong. PickProgramVariants
 * rebuilds the full list and picks a fixed set by label, so those labels must keep the exact
 * formats the Add functions print.
 */
#include "tests/reliability/corruption_variants.h"

#include <cstdint>
#include <cstdio>

#include "standin/data_format.h"

namespace {

// A header or page field to set to edge values; any width other than 2 or 4 is loaded and stored
// as 8 bytes.
struct Field {
  const char* name;
  size_t offset;
  int width;  // bytes: 2, 4 or 8
};

// Fields of the header page, at offsets from the start of page 0.
const Field kHeaderFields[] = {
    {"version", kHeaderVersionOffset, 2},
    {"page size", kHeaderPageSizeOffset, 4},
    {"record length", kHeaderRecordLengthOffset, 4},
    {"key offset", kHeaderKeyOffsetOffset, 4},
    {"key length", kHeaderKeyLengthOffset, 4},
    {"index depth", kHeaderIndexDepthOffset, 4},
    {"record count", kHeaderRecordCountOffset, 8},
    {"page count", kHeaderPageCountOffset, 8},
    {"first data page", kHeaderFirstDataPageOffset, 8},
    {"last data page", kHeaderLastDataPageOffset, 8},
    {"index root", kHeaderIndexRootOffset, 8},
};
// One past the index root field's last byte: every byte below it is flipped, and every truncation
// length up to 8 past it is tried.
constexpr size_t kHeaderFieldsEnd = kHeaderIndexRootOffset + 8;

// Fields of the page header, at offsets within each page other than page 0.
const Field kPageFields[] = {
    {"page type", kPageTypeOffset, 2},         {"page level", kPageLevelOffset, 2},
    {"entry count", kPageEntryCountOffset, 4}, {"page number", kPageNumberOffset, 8},
    {"next page", kPageNextOffset, 8},
};

// Bytes sampled in a page body, spread over it.
constexpr int kBodySamples = 16;

// Points at the caller's bytes rather than copying them, so the original string must outlive it
// and every Add call that reads through it.
struct SoundFile {
  const std::string* bytes;
  FileHeader header;
};

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* Bytes(std::string* text) {
  return reinterpret_cast<unsigned char*>(&(*text)[0]);
}

// A file passes only if its prefix checks out, it holds at least one full page, its header
// decodes, and it has at least one record and an index depth of one or more. That guarantees an
// index root and data pages to sample.
bool ReadSoundFile(const std::string& original, SoundFile* file) {
  uint32_t pageSize = 0;
  if (CheckHeaderPrefix(Bytes(original), original.size(), &pageSize) != HeaderCheck::kValid ||
      original.size() < pageSize) {
    return false;
  }
  file->bytes = &original;
  return DecodeHeader(Bytes(original), pageSize, original.size(), &file->header) ==
             HeaderCheck::kValid &&
         file->header.recordCount > 0 && file->header.indexDepth > 0;
}

// The header page's checksum is that of the version the page says it is.
void Reseal(unsigned char* pageBytes, uint64_t page, uint32_t pageSize) {
  if (page == 0) {
    SealHeader(pageBytes, pageSize);
  } else {
    SealPage(pageBytes, pageSize);
  }
}

uint64_t LoadField(const unsigned char* at, int width) {
  if (width == 2) return LoadU16(at);
  if (width == 4) return LoadU32(at);
  return LoadU64(at);
}

// Only the low width bytes of value are written, so a value too wide for the field is cut;
// AddFieldValues reads the field back to notice when that leaves it unchanged.
void StoreField(unsigned char* at, int width, uint64_t value) {
  if (width == 2) {
    StoreU16(at, static_cast<uint16_t>(value));
  } else if (width == 4) {
    StoreU32(at, static_cast<uint32_t>(value));
  } else {
    StoreU64(at, value);
  }
}

// Values at the edges of what a field may hold and of what the file makes sensible.
std::vector<uint64_t> EdgeValues(uint64_t sound, int width, const FileHeader& header) {
  // For a 2-byte field largest is 65535, and largest / 2 + 1 is 32768, the top bit alone.
  uint64_t largest = width == 8 ? UINT64_MAX : (uint64_t{1} << (8 * width)) - 1;
  // Entries are not deduplicated: with sound at 2, both sound - 1 and 1 are 1, so the same label
  // is added twice and FindVariant returns the first.
  return {0,
          1,
          sound - 1,
          sound + 1,
          largest,
          largest / 2 + 1,
          header.pageCount,
          header.pageSize,
          uint64_t{header.recordLength} + 1};
}

std::string Label(const char* what, const char* field, uint64_t page, uint64_t value) {
  char text[160];
  snprintf(text, sizeof text, "%s %s of page %llu = %llu", what, field,
           static_cast<unsigned long long>(page), static_cast<unsigned long long>(value));
  return text;
}

// XORs one byte with mask. Without reseal the page checksum no longer matches; with reseal the
// checksum is rewritten so only the byte's meaning is wrong. An offset past the file's end adds
// nothing. The mask prints as two lowercase hex digits, which PickProgramVariants relies on.
void AddFlip(const SoundFile& file, uint64_t page, size_t offset, unsigned char mask, bool reseal,
             std::vector<FileVariant>* variants) {
  FileVariant variant;
  variant.bytes = *file.bytes;
  size_t at = page * file.header.pageSize + offset;
  if (at >= variant.bytes.size()) return;
  variant.bytes[at] = static_cast<char>(variant.bytes[at] ^ mask);
  if (reseal)
    Reseal(Bytes(&variant.bytes) + page * file.header.pageSize, page, file.header.pageSize);
  char text[160];
  snprintf(text, sizeof text, "%s byte %zu of page %llu ^= 0x%02x", reseal ? "resealed" : "flipped",
           offset, static_cast<unsigned long long>(page), mask);
  variant.change = text;
  variants->push_back(variant);
}

void AddFieldValues(const SoundFile& file, uint64_t page, const Field& field,
                    std::vector<FileVariant>* variants) {
  size_t pageStart = page * file.header.pageSize;
  uint64_t sound = LoadField(Bytes(*file.bytes) + pageStart + field.offset, field.width);
  for (uint64_t value : EdgeValues(sound, field.width, file.header)) {
    FileVariant variant;
    variant.bytes = *file.bytes;
    unsigned char* pageBytes = Bytes(&variant.bytes) + pageStart;
    StoreField(pageBytes + field.offset, field.width, value);
    // A value that, once cut to the field's width, equals the sound one would change nothing, so
    // it is skipped.
    if (LoadField(pageBytes + field.offset, field.width) == sound) continue;
    Reseal(pageBytes, page, file.header.pageSize);
    variant.change = Label("resealed", field.name, page, value);
    variants->push_back(variant);
  }
}

void AddHeaderVariants(const SoundFile& file, std::vector<FileVariant>* variants) {
  uint32_t pageSize = file.header.pageSize;
  // Unsealed flips of every header field byte, so the stale checksum is the first thing wrong.
  for (size_t offset = 0; offset < kHeaderFieldsEnd; ++offset) {
    AddFlip(file, 0, offset, 0xFF, false, variants);
    AddFlip(file, 0, offset, 0x01, false, variants);
  }
  // The header's checksum (from version 2), the unused rest of the header page, and its last
  // bytes (the checksum of a version 1 header page).
  for (size_t offset = kHeaderChecksumOffset; offset < kHeaderFieldsSize; ++offset) {
    AddFlip(file, 0, offset, 0x01, false, variants);
  }
  AddFlip(file, 0, kHeaderFieldsSize, 0x01, false, variants);
  AddFlip(file, 0, pageSize / 2, 0x80, false, variants);
  for (size_t offset = pageSize - kPageChecksumSize; offset < pageSize; ++offset) {
    AddFlip(file, 0, offset, 0x01, false, variants);
  }
  // Magic bytes flipped with 0x20 under a fresh checksum, so the magic is the only thing wrong.
  for (size_t offset = 0; offset < sizeof kFileMagic; ++offset) {
    AddFlip(file, 0, offset, 0x20, true, variants);
  }
  for (const Field& field : kHeaderFields) AddFieldValues(file, 0, field, variants);
  AddFlip(file, 0, pageSize / 2, 0x80, true, variants);
}

void AddPageVariants(const SoundFile& file, uint64_t page, std::vector<FileVariant>* variants) {
  uint32_t pageSize = file.header.pageSize;
  for (size_t offset = 0; offset < kPageHeaderSize; ++offset) {
    AddFlip(file, page, offset, 0xFF, false, variants);
  }
  for (size_t offset = pageSize - kPageChecksumSize; offset < pageSize; ++offset) {
    AddFlip(file, page, offset, 0x01, false, variants);
  }
  size_t body = pageSize - kPageHeaderSize - kPageChecksumSize;
  // With a body of 1600 bytes the samples sit every 100 bytes from its start, the last at 1500.
  // Each sample gets an unsealed low-bit flip and a resealed high-bit flip.
  for (int sample = 0; sample < kBodySamples; ++sample) {
    size_t offset = kPageHeaderSize + body * sample / kBodySamples;
    AddFlip(file, page, offset, 0x01, false, variants);
    AddFlip(file, page, offset, 0x80, true, variants);
  }
  for (const Field& field : kPageFields) AddFieldValues(file, page, field, variants);
}

// The leftmost page on each level below the root, following first entries.
void AddIndexPath(const SoundFile& file, std::vector<uint64_t>* pages) {
  // The walk starts at the root, which SampledPages already lists, so with an index depth of 1
  // nothing is added.
  uint64_t page = file.header.indexRoot;
  for (uint32_t level = 1; level < file.header.indexDepth; ++level) {
    const unsigned char* at = Bytes(*file.bytes) + page * file.header.pageSize;
    page = IndexEntryAt(at, file.header, 0).page;
    // A zero or out-of-range child ends the walk instead of reading beyond the pages the header
    // counts.
    if (page == 0 || page >= file.header.pageCount) return;
    pages->push_back(page);
  }
}

// Pages may repeat, for example when the first and last data pages are the same page, and each
// repeat adds its variants again.
std::vector<uint64_t> SampledPages(const SoundFile& file) {
  std::vector<uint64_t> pages = {file.header.firstDataPage, file.header.lastDataPage,
                                 file.header.indexRoot};
  AddIndexPath(file, &pages);
  // A page between the first and the last, whatever it holds.
  pages.push_back(file.header.pageCount / 2);
  return pages;
}

// Lengths at or past the file's size are skipped, so every entry is a real truncation.
void AddTruncation(const SoundFile& file, size_t length, std::vector<FileVariant>* variants) {
  if (length >= file.bytes->size()) return;
  FileVariant variant;
  variant.bytes = file.bytes->substr(0, length);
  variant.change = "truncated to " + std::to_string(length) + " bytes";
  variants->push_back(variant);
}

void AddLengthVariants(const SoundFile& file, std::vector<FileVariant>* variants) {
  uint32_t pageSize = file.header.pageSize;
  // Every length within the header's first part, then around every page boundary.
  for (size_t length = 0; length <= kHeaderFieldsEnd + 8; ++length) {
    AddTruncation(file, length, variants);
  }
  for (size_t length = kHeaderFieldsEnd + 9; length < pageSize; length += 97) {
    AddTruncation(file, length, variants);
  }
  // Negative deltas subtract through unsigned arithmetic: with 4096-byte pages, page 1 gives
  // lengths 4094 to 4098 plus 2048 for mid-page. Boundaries at or past the end are then dropped by
  // AddTruncation.
  for (uint64_t page = 1; page <= file.header.pageCount; ++page) {
    for (int delta = -2; delta <= 2; ++delta) {
      AddTruncation(file, page * pageSize + delta, variants);
    }
    AddTruncation(file, page * pageSize - pageSize / 2, variants);
  }
  const size_t extensions[] = {1, pageSize / 2, pageSize};
  for (size_t extra : extensions) {
    FileVariant variant;
    variant.bytes = *file.bytes + std::string(extra, '\0');
    variant.change = "extended by " + std::to_string(extra) + " zero bytes";
    variants->push_back(variant);
  }
  FileVariant repeated;
  // This cannot underflow, because ReadSoundFile ensured the file holds at least one whole page.
  repeated.bytes = *file.bytes + file.bytes->substr(file.bytes->size() - pageSize);
  repeated.change = "last page repeated";
  variants->push_back(repeated);
}

const FileVariant* FindVariant(const std::vector<FileVariant>& variants,
                               const std::string& change) {
  for (const FileVariant& variant : variants) {
    if (variant.change == change) return &variant;
  }
  return nullptr;
}

}  // namespace

// Returns an empty list when the original lacks a valid header, records or an index.
std::vector<FileVariant> MakeCorruptVariants(const std::string& original) {
  std::vector<FileVariant> variants;
  SoundFile file{};
  if (!ReadSoundFile(original, &file)) return variants;
  AddHeaderVariants(file, &variants);
  for (uint64_t page : SampledPages(file)) AddPageVariants(file, page, &variants);
  AddLengthVariants(file, &variants);
  return variants;
}

// Returns the copy unchanged if the header prefix fails its check or the file is shorter than a
// page. Otherwise it zeroes the checksum field used from version 2 on, then SealHeader seals the
// page as the version it now claims.
std::string AsVersion1(const std::string& original) {
  std::string old = original;
  uint32_t pageSize = 0;
  if (CheckHeaderPrefix(Bytes(old), old.size(), &pageSize) != HeaderCheck::kValid ||
      old.size() < pageSize) {
    return old;
  }
  StoreU16(Bytes(&old) + kHeaderVersionOffset, 1);
  StoreU32(Bytes(&old) + kHeaderChecksumOffset, 0);
  SealHeader(Bytes(&old), pageSize);
  return old;
}

// Returns an empty list when the original is not a sound file, like MakeCorruptVariants.
std::vector<FileVariant> PickProgramVariants(const std::string& original) {
  std::vector<FileVariant> picked;
  SoundFile file{};
  if (!ReadSoundFile(original, &file)) return picked;
  std::vector<FileVariant> all = MakeCorruptVariants(original);
  const FileHeader& h = file.header;
  auto page = [](uint64_t number) { return std::to_string(number); };
  // Each label must match a printed format exactly, e.g. "0xff" in lowercase. The second
  // truncation length is one byte short of the pages the header counts.
  const std::string changes[] = {
      "flipped byte 0 of page 0 ^= 0xff",  // magic: not a data file
      "flipped byte " + std::to_string(kHeaderPageCountOffset) + " of page 0 ^= 0x01",
      Label("resealed", "version", 0, kFormatVersion + 1),  // a version not known
      Label("resealed", "record count", 0, h.recordCount + 1),
      "truncated to 0 bytes",
      "truncated to " + std::to_string(h.pageSize * h.pageCount - 1) + " bytes",
      "flipped byte " + std::to_string(kPageHeaderSize) + " of page " + page(h.firstDataPage) +
          " ^= 0x01",
      "flipped byte " + std::to_string(kPageHeaderSize) + " of page " + page(h.lastDataPage) +
          " ^= 0x01",
      "flipped byte 0 of page " + page(h.indexRoot) + " ^= 0xff",
      Label("resealed", "entry count", h.indexRoot, 0),
      "extended by 1 zero bytes",
  };
  // Every wanted change yields one entry, in this order; a label no variant carries still yields
  // an entry built from the "no such variant" text.
  for (const std::string& change : changes) {
    const FileVariant* variant = FindVariant(all, change);
    picked.push_back(variant != nullptr ? *variant : FileVariant{"no such variant: " + change, ""});
  }
  return picked;
}
