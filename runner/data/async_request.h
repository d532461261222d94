// The asynchronous request records: construction and destruction of the
// records that the asynchronous phase delivers, posted events, and the
// container services the phase asks for. The record and the posting calls
// are declared in core/async_queue.h, so every module can post.
#pragma once

#include "core/async_queue.h"

// Fills the asynchronous phase's hooks with the container lock, the progress
// map and the map destroy. The HTTP client fills the poll hook itself.
void AsyncRequest_Init();

// The id the next record takes (ids start at 0 and rise by one per record).
int32_t AsyncRequest_NextId();
// The counter itself, for native libraries that number requests of their own
// (they hold "HttpMutex" while they read or move it).
int32_t* AsyncRequest_IdCounter();
