// The clock the collector's mark loop reads for its deadline.
#pragma once

#include <cstdint>

// The clock's time in microseconds on the platform counter's scale; -1
// until its rate is measured (at step starts some 20 milliseconds apart).
int64_t GC_MarkClockMicros();
