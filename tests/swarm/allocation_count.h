// Every allocation through operator new in the swarm's unit tests is counted, so that a test can
// show that a hot path makes none.
#pragma once

long AllocationCount();
