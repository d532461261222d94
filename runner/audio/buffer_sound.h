// Sound from script buffers: buffer sounds (a stretch of a buffer's samples
// as a playable sound, ids from 100,000), play queues (ids from 200,000: a
// sound onto which buffer sounds are queued one after another, each raising
// the Audio Playback event 74 when used up) and recording from capture
// devices (the recorded samples reach scripts in new buffers with the Audio
// Recording event 73).
#pragma once

#include <cstdint>

constexpr int32_t kAsyncAudioRecording = 73;

// Format 1 (unsigned 8-bit) or 4 (signed 16-bit); channels 0 mono, 1
// stereo, 2 3d (mono). A buffer-sound id, or -1.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
// 1 when a buffer sound was freed, else 0.
int32_t Audio_FreeBufferSound(int32_t id);
// Frees the buffer sound whose library buffer that is; the script buffer it
// was made from, or -1 when no buffer sound owns it.
int32_t Audio_FreeBufferSoundOfBuffer(uint32_t alBuffer);
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
// The id of the queue's voice, or -1.
int32_t Audio_QueueBufferSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t id);

// The number of capture devices (the list is rebuilt).
int32_t Audio_EnumerateRecorders();
// A ds_map {"name", "index", "data_format", "sample_rate", "channels"}, or -1.
int32_t Audio_GetRecorderInfo(int32_t device);
// A recorder index, or -1.
int32_t Audio_StartRecording(int32_t device);
// 0, or -1 when the recorder is not recording.
int32_t Audio_StopRecording(int32_t recorder);
// Per tick: recorded samples spanning more than 0.1 s go to scripts.
void Audio_DeliverRecordings();
// Shut-down: every recorder stopped, the tables emptied.
void Audio_StopAllRecorders();
