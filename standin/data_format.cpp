/*
 * Reads and checks the data file's header and pages, and writes them for the file's maker.
 * Open-time use runs CheckHeaderPrefix on the first bytes to learn the page size,
 * HeaderBytesNeeded to size the header read, then DecodeHeader, which repeats the prefix check and
 * tests the checksum, the fields' shape and their placement against the file size. Each data or
 * index page is then checked by DecodePage against the decoded header. Pages built with
 * EncodeHeader, or with EncodePageHeader followed by SealPage, pass these checks.
 */
#include "standin/data_format.h"

#include <cstring>

namespace {

// A power of two has one bit set, so x & (x - 1) is zero: 4096 & 4095 == 0, while 3000 & 2999 is
// not.
bool IsValidPageSize(uint32_t pageSize) {
  return pageSize >= kMinPageSize && pageSize <= kMaxPageSize && (pageSize & (pageSize - 1)) == 0;
}

// The last four bytes hold the CRC-32 of all bytes before them; IsValidPageSize has already kept
// pageSize far above four.
bool ChecksumMatches(const unsigned char* page, uint32_t pageSize) {
  return Crc32(page, pageSize - kPageChecksumSize) == LoadU32(page + pageSize - kPageChecksumSize);
}

// Version 1 checks the whole header page, like any other page; later versions the fields.
bool HeaderChecksumMatches(const unsigned char* page, uint32_t pageSize) {
  if (LoadU16(page + kHeaderVersionOffset) == 1) return ChecksumMatches(page, pageSize);
  // From version 2 only the first 76 bytes are covered, matching what HeaderBytesNeeded asks Open
  // to read.
  return Crc32(page, kHeaderChecksumOffset) == LoadU32(page + kHeaderChecksumOffset);
}

// Page 0 is the header, so a reference starts at 1; 0 means "none" where a field allows it.
bool IsPageReference(uint64_t page, uint64_t pageCount) {
  return page >= 1 && page < pageCount;
}

bool HasValidShape(const FileHeader& h) {
  if (h.recordLength < 1 || h.recordLength > kMaxRecordLength) return false;
  if (RecordsPerDataPage(h.pageSize, h.recordLength) < 1) return false;
  if (h.keyLength < 1 || h.keyLength > kMaxKeyLength) return false;
  // Summed in 64 bits so that keyOffset 0xFFFFFFF0 with keyLength 32 cannot wrap to 16 and pass.
  if (uint64_t{h.keyOffset} + h.keyLength > h.recordLength) return false;
  return EntriesPerIndexPage(h.pageSize, h.keyLength) >= 2;
}

bool HasValidPlacement(const FileHeader& h, uint64_t fileSize) {
  // The file must be exactly pageCount whole pages; pageCount >= 1 also keeps pageCount - 1 below
  // from wrapping.
  if (h.pageCount < 1 || fileSize % h.pageSize != 0 || fileSize / h.pageSize != h.pageCount) {
    return false;
  }
  // An empty file has no index and no data pages.
  if (h.recordCount == 0) {
    return h.indexDepth == 0 && h.firstDataPage == 0 && h.lastDataPage == 0 && h.indexRoot == 0;
  }
  if (h.indexDepth < 1 || h.indexDepth > kMaxIndexDepth) return false;
  if (!IsPageReference(h.firstDataPage, h.pageCount) ||
      !IsPageReference(h.lastDataPage, h.pageCount) || !IsPageReference(h.indexRoot, h.pageCount)) {
    return false;
  }
  // Every record needs a place on one of the pages after the header.
  uint64_t perPage = RecordsPerDataPage(h.pageSize, h.recordLength);
  // Example: pageSize 512 and recordLength 100 give (512-24-4)/100 = 4 per page; 9 records need
  // (9-1)/4 + 1 = 3 data pages, so pageCount must be at least 4. perPage is at least 1 because
  // HasValidShape ran first.
  return (h.recordCount - 1) / perPage < h.pageCount - 1;
}

}  // namespace

uint32_t RecordsPerDataPage(uint32_t pageSize, uint32_t recordLength) {
  // 0 when not even one record fits, which HasValidShape rejects.
  if (recordLength == 0 || pageSize < kPageHeaderSize + kPageChecksumSize) return 0;
  return static_cast<uint32_t>((pageSize - kPageHeaderSize - kPageChecksumSize) / recordLength);
}

size_t IndexEntrySize(uint32_t keyLength) {
  // The trailer is the 8-byte page number and the 4-byte slot that IndexEntryAt reads after the
  // key.
  return keyLength + kIndexEntryTrailerSize;
}

// Example: page 512 and key 255 give 484/267 = 1 entry, too few for HasValidShape's minimum of 2.
uint32_t EntriesPerIndexPage(uint32_t pageSize, uint32_t keyLength) {
  if (pageSize < kPageHeaderSize + kPageChecksumSize) return 0;
  return static_cast<uint32_t>((pageSize - kPageHeaderSize - kPageChecksumSize) /
                               IndexEntrySize(keyLength));
}

HeaderCheck CheckHeaderPrefix(const unsigned char* prefix, size_t available, uint32_t* pageSize) {
  // The magic is tested first, so a short or foreign file is kNotDataFile rather than corrupt.
  if (available < sizeof kFileMagic || memcmp(prefix, kFileMagic, sizeof kFileMagic) != 0) {
    return HeaderCheck::kNotDataFile;
  }
  if (available < kHeaderPrefixSize) return HeaderCheck::kNotDataFile;
  uint16_t version = LoadU16(prefix + kHeaderVersionOffset);
  if (version < kOldestFormatVersion || version > kFormatVersion) {
    return HeaderCheck::kUnknownVersion;
  }
  *pageSize = LoadU32(prefix + kHeaderPageSizeOffset);
  return IsValidPageSize(*pageSize) ? HeaderCheck::kValid : HeaderCheck::kCorrupt;
}

size_t HeaderBytesNeeded(const unsigned char* prefix, uint32_t pageSize) {
  return LoadU16(prefix + kHeaderVersionOffset) == 1 ? pageSize : kHeaderFieldsSize;
}

HeaderCheck DecodeHeader(const unsigned char* page, uint32_t pageSize, uint64_t fileSize,
                         FileHeader* header) {
  uint32_t prefixPageSize = 0;
  HeaderCheck prefix = CheckHeaderPrefix(page, kHeaderPrefixSize, &prefixPageSize);
  if (prefix != HeaderCheck::kValid) return prefix;
  // The caller's pageSize must match the stored one, or a buffer sized by the caller could be read
  // past.
  if (prefixPageSize != pageSize || !HeaderChecksumMatches(page, pageSize)) {
    return HeaderCheck::kCorrupt;
  }
  FileHeader h{};
  h.version = LoadU16(page + kHeaderVersionOffset);
  h.pageSize = pageSize;
  h.recordLength = LoadU32(page + kHeaderRecordLengthOffset);
  h.keyOffset = LoadU32(page + kHeaderKeyOffsetOffset);
  h.keyLength = LoadU32(page + kHeaderKeyLengthOffset);
  h.indexDepth = LoadU32(page + kHeaderIndexDepthOffset);
  h.recordCount = LoadU64(page + kHeaderRecordCountOffset);
  h.pageCount = LoadU64(page + kHeaderPageCountOffset);
  h.firstDataPage = LoadU64(page + kHeaderFirstDataPageOffset);
  h.lastDataPage = LoadU64(page + kHeaderLastDataPageOffset);
  h.indexRoot = LoadU64(page + kHeaderIndexRootOffset);
  // Shape goes first: placement divides by RecordsPerDataPage, which shape keeps nonzero.
  if (!HasValidShape(h) || !HasValidPlacement(h, fileSize)) return HeaderCheck::kCorrupt;
  *header = h;
  return HeaderCheck::kValid;
}

void EncodeHeader(const FileHeader& header, unsigned char* page) {
  // Zeroing the whole page keeps a version 1 checksum over defined bytes; `page` must hold
  // pageSize bytes.
  memset(page, 0, header.pageSize);
  memcpy(page + kHeaderMagicOffset, kFileMagic, sizeof kFileMagic);
  StoreU16(page + kHeaderVersionOffset, header.version);
  StoreU32(page + kHeaderPageSizeOffset, header.pageSize);
  StoreU32(page + kHeaderRecordLengthOffset, header.recordLength);
  StoreU32(page + kHeaderKeyOffsetOffset, header.keyOffset);
  StoreU32(page + kHeaderKeyLengthOffset, header.keyLength);
  StoreU32(page + kHeaderIndexDepthOffset, header.indexDepth);
  StoreU64(page + kHeaderRecordCountOffset, header.recordCount);
  StoreU64(page + kHeaderPageCountOffset, header.pageCount);
  StoreU64(page + kHeaderFirstDataPageOffset, header.firstDataPage);
  StoreU64(page + kHeaderLastDataPageOffset, header.lastDataPage);
  StoreU64(page + kHeaderIndexRootOffset, header.indexRoot);
  // Sealed last so the checksum covers every field stored above.
  SealHeader(page, header.pageSize);
}

void SealHeader(unsigned char* page, uint32_t pageSize) {
  if (LoadU16(page + kHeaderVersionOffset) == 1) {
    SealPage(page, pageSize);
  } else {
    StoreU32(page + kHeaderChecksumOffset, Crc32(page, kHeaderChecksumOffset));
  }
}

bool DecodePage(const unsigned char* page, const FileHeader& header, uint64_t pageNumber,
                uint16_t type, uint16_t level, PageHeader* pageHeader) {
  // The checksum is tested before any field is trusted.
  if (!ChecksumMatches(page, header.pageSize)) return false;
  PageHeader p{};
  p.type = LoadU16(page + kPageTypeOffset);
  p.level = LoadU16(page + kPageLevelOffset);
  p.entryCount = LoadU32(page + kPageEntryCountOffset);
  p.pageNumber = LoadU64(page + kPageNumberOffset);
  p.nextPage = LoadU64(page + kPageNextOffset);
  uint32_t capacity = type == kPageTypeData
                          ? RecordsPerDataPage(header.pageSize, header.recordLength)
                          : EntriesPerIndexPage(header.pageSize, header.keyLength);
  // A page must declare the type, level and number the caller expects: an index page where a data
  // page is wanted fails.
  if (p.type != type || p.level != level || p.pageNumber != pageNumber) return false;
  // A page never has zero entries, so entryCount - 1 is always a valid last slot.
  if (p.entryCount < 1 || p.entryCount > capacity) return false;
  // 0 ends the chain; a page naming itself would loop forever.
  if (p.nextPage != 0 &&
      (p.nextPage == pageNumber || !IsPageReference(p.nextPage, header.pageCount))) {
    return false;
  }
  *pageHeader = p;
  return true;
}

void EncodePageHeader(const PageHeader& pageHeader, unsigned char* page) {
  StoreU16(page + kPageTypeOffset, pageHeader.type);
  StoreU16(page + kPageLevelOffset, pageHeader.level);
  StoreU32(page + kPageEntryCountOffset, pageHeader.entryCount);
  StoreU64(page + kPageNumberOffset, pageHeader.pageNumber);
  StoreU64(page + kPageNextOffset, pageHeader.nextPage);
}

void SealPage(unsigned char* page, uint32_t pageSize) {
  StoreU32(page + pageSize - kPageChecksumSize, Crc32(page, pageSize - kPageChecksumSize));
}

unsigned char* IndexEntrySlotAt(unsigned char* page, uint32_t keyLength, uint32_t entry) {
  // No bounds check here: the caller keeps entry below the page's checked entryCount.
  return page + kPageHeaderSize + entry * IndexEntrySize(keyLength);
}

IndexEntry IndexEntryAt(const unsigned char* page, const FileHeader& header, uint32_t entry) {
  const unsigned char* at = page + kPageHeaderSize + entry * IndexEntrySize(header.keyLength);
  IndexEntry e{};
  e.key = at;
  e.page = LoadU64(at + header.keyLength);
  e.slot = LoadU32(at + header.keyLength + 8);
  return e;
}
