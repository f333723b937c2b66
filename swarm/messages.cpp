/*
 * Turns each message of the launch into bytes and back through WireWriter and WireReader. Every
 * Encode puts its fields in one fixed order and the matching Decode takes them in the same order,
 * so the two must change together. Doubles travel as their 64-bit pattern in an integer field, and
 * histograms travel as their non-empty buckets. Each Decode takes its result from ReadWhole after
 * the last field.
 */
#include "swarm/messages.h"

#include <cstring>

#include "swarm/wire.h"

namespace {

// Copies the double's bytes into an integer unchanged, so DoubleOf on the receiving side gives
// back the same bit pattern.
int64_t BitsOf(double value) {
  int64_t bits = 0;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

double DoubleOf(int64_t bits) {
  double value = 0.0;
  memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

std::vector<char> Encode(const Command& command) {
  WireWriter writer;
  PutInt(&writer, command.kind);
  PutInt(&writer, command.clients);
  PutInt(&writer, command.startNs);
  PutInt(&writer, command.deadlineNs);
  PutInt(&writer, command.status);
  PutInt(&writer, command.intervalNs);
  PutInt(&writer, command.warmupStartNs);
  PutInt(&writer, command.basis);
  return writer.bytes;
}

// The fields are read in Encode's order, and the answer rests on ReadWhole alone, after every
// field has been taken.
bool Decode(const std::vector<char>& bytes, Command* command) {
  WireReader reader = ReaderOf(bytes);
  command->kind = TakeInt(&reader);
  command->clients = TakeInt(&reader);
  command->startNs = TakeInt(&reader);
  command->deadlineNs = TakeInt(&reader);
  command->status = TakeInt(&reader);
  command->intervalNs = TakeInt(&reader);
  command->warmupStartNs = TakeInt(&reader);
  command->basis = TakeInt(&reader);
  return ReadWhole(reader);
}

std::vector<char> Encode(const ClockReading& reading) {
  WireWriter writer;
  PutInt(&writer, reading.ns);
  return writer.bytes;
}

bool Decode(const std::vector<char>& bytes, ClockReading* reading) {
  WireReader reader = ReaderOf(bytes);
  reading->ns = TakeInt(&reader);
  return ReadWhole(reader);
}

std::vector<char> Encode(const SetUpReport& report) {
  WireWriter writer;
  PutInt(&writer, report.failed);
  PutText(&writer, report.messages);
  PutText(&writer, report.dataFile);
  PutInt(&writer, report.directory);
  PutText(&writer, report.facts.cpuModel);
  PutInt(&writer, report.facts.cores);
  PutText(&writer, report.facts.kernel);
  return writer.bytes;
}

bool Decode(const std::vector<char>& bytes, SetUpReport* report) {
  WireReader reader = ReaderOf(bytes);
  report->failed = TakeInt(&reader);
  report->messages = TakeText(&reader);
  report->dataFile = TakeText(&reader);
  report->directory = TakeInt(&reader);
  report->facts.cpuModel = TakeText(&reader);
  report->facts.cores = TakeInt(&reader);
  report->facts.kernel = TakeText(&reader);
  return ReadWhole(reader);
}

std::vector<char> Encode(const ProgressNote& note) {
  WireWriter writer;
  PutInt(&writer, note.second);
  // The rate travels as its bit pattern and is read back through DoubleOf in Decode.
  PutInt(&writer, BitsOf(note.rate));
  PutInt(&writer, note.active);
  return writer.bytes;
}

bool Decode(const std::vector<char>& bytes, ProgressNote* note) {
  WireReader reader = ReaderOf(bytes);
  note->second = TakeInt(&reader);
  note->rate = DoubleOf(TakeInt(&reader));
  note->active = TakeInt(&reader);
  return ReadWhole(reader);
}

namespace {

// A histogram travels as its buckets that are not empty: a run fills few of them.
void PutHistogram(WireWriter* writer, const LatencyHistogram& histogram) {
  // The layout is the max, then the count of filled buckets, then an index and a count for each
  // filled bucket in rising index order. With buckets 3 and 17 filled, it writes max, 2, 3, c3,
  // 17, c17.
  PutInt(writer, static_cast<int64_t>(histogram.max));
  int64_t filled = 0;
  for (uint64_t count : histogram.counts) filled += count != 0 ? 1 : 0;
  PutInt(writer, filled);
  for (size_t i = 0; i < histogram.counts.size(); ++i) {
    if (histogram.counts[i] == 0) continue;
    PutInt(writer, static_cast<int64_t>(i));
    PutInt(writer, static_cast<int64_t>(histogram.counts[i]));
  }
}

bool TakeHistogram(WireReader* reader, LatencyHistogram* histogram) {
  // Cleared first, since only the filled buckets arrive and every other bucket must read zero.
  ClearLatencies(histogram);
  histogram->max = static_cast<uint64_t>(TakeInt(reader));
  int64_t filled = TakeInt(reader);
  // A count of filled buckets outside 0 to kLatencyBuckets is refused before any bucket is read.
  if (filled < 0 || filled > kLatencyBuckets) return false;
  for (int64_t i = 0; i < filled && !reader->failed; ++i) {
    int64_t bucket = TakeInt(reader);
    int64_t count = TakeInt(reader);
    // Each index is checked before it is used, so a bad one cannot write outside counts.
    if (bucket < 0 || bucket >= kLatencyBuckets) return false;
    histogram->counts[static_cast<size_t>(bucket)] = static_cast<uint64_t>(count);
  }
  return !reader->failed;
}

}  // namespace

std::vector<char> Encode(const ClientFiguresNote& note) {
  WireWriter writer;
  PutInt(&writer, note.stopped);
  PutInt(&writer, note.iterations);
  PutInt(&writer, note.startNs);
  PutInt(&writer, note.endNs);
  PutInt(&writer, note.late);
  PutInt(&writer, note.turns);
  PutInt(&writer, note.skipped);
  PutInt(&writer, note.lagSumNs);
  PutInt(&writer, note.lagMaxNs);
  // On the wire the histograms come before the timeline, unlike their order in the struct, and
  // Decode follows this wire order.
  PutHistogram(&writer, note.latencies);
  PutHistogram(&writer, note.lags);
  PutBytes(&writer, note.timeline);
  return writer.bytes;
}

bool Decode(const std::vector<char>& bytes, ClientFiguresNote* note) {
  WireReader reader = ReaderOf(bytes);
  note->stopped = TakeInt(&reader);
  note->iterations = TakeInt(&reader);
  note->startNs = TakeInt(&reader);
  note->endNs = TakeInt(&reader);
  note->late = TakeInt(&reader);
  note->turns = TakeInt(&reader);
  note->skipped = TakeInt(&reader);
  note->lagSumNs = TakeInt(&reader);
  note->lagMaxNs = TakeInt(&reader);
  // A bad histogram ends the decode at once, and the fields already taken stay set in note.
  if (!TakeHistogram(&reader, &note->latencies) || !TakeHistogram(&reader, &note->lags)) {
    return false;
  }
  note->timeline = TakeBytes(&reader);
  return ReadWhole(reader);
}
