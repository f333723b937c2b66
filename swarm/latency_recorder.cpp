/*
 * Counts one fixed-rate turn in a lag tally, treating a negative lag as 0.
 */
#include "swarm/latency_recorder.h"

void CountTurn(LagTally* tally, int64_t lagNs, bool skipped) {
  int64_t lag = lagNs < 0 ? 0 : lagNs;
  ++tally->turns;
  if (skipped) ++tally->skipped;
  tally->sumNs += lag;
  if (lag > tally->maxNs) tally->maxNs = lag;
  RecordLatency(tally->lags, static_cast<uint64_t>(lag), 1);
}
