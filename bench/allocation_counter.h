// Counting heap allocations in a benchmark program: linking this file replaces
// the global operator new with one that counts.
#pragma once

// Heap allocations through operator new since the program started.
long heapAllocations();
