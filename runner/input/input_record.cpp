#include "input/input_record.h"

#include "data/sandbox.h"
#include "input/io.h"
#include "value/console.h"

#include <bit>
#include <cstdio>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "records are written as the machine holds them");

namespace {

// One field of the record: where it lives in the step level and its bytes.
struct RecordField {
    size_t offset, size;
};

#define FIELD(member) {offsetof(IOStepState, member), sizeof(IOStepState::member)}
constexpr RecordField kFields[] = {
    FIELD(lastChar),       FIELD(text),          FIELD(lastKey),       FIELD(currentKey),
    FIELD(keyHeld),        FIELD(keyReleased),   FIELD(keyPressed),    FIELD(mouseLastButton),
    FIELD(mouseButton),    FIELD(mouseHeld),     FIELD(mouseReleased), FIELD(mousePressed),
    FIELD(wheelUp),        FIELD(wheelDown),     FIELD(cursorX),       FIELD(cursorY),
    FIELD(recordedMouseX), FIELD(recordedMouseY),
};
#undef FIELD

constexpr size_t FieldsSize()
{
    size_t n = 0;
    for (const RecordField& f : kFields)
        n += f.size;
    return n;
}
static_assert(FieldsSize() == kInputRecordSize);

struct RecordFile {
    FILE* file = nullptr;
    bool recording = false, playingBack = false;
};
RecordFile g_Record;

} // namespace

void InputRecord_Encode(const IOStepState& step, uint8_t* record)
{
    const auto* from = reinterpret_cast<const uint8_t*>(&step);
    for (const RecordField& f : kFields) {
        std::memcpy(record, from + f.offset, f.size);
        record += f.size;
    }
}

void InputRecord_Decode(const uint8_t* record, IOStepState* step)
{
    auto* to = reinterpret_cast<uint8_t*>(step);
    for (const RecordField& f : kFields) {
        std::memcpy(to + f.offset, record, f.size);
        record += f.size;
    }
    step->text[kIOTextMax] = 0;
    int32_t n = 0;
    while (step->text[n] != 0)
        ++n;
    step->textLength = n;
}

void InputRecordFile_Open(const char* recordName, const char* playbackName)
{
    InputRecordFile_Close();
    const bool playback = playbackName != nullptr;
    const char* name = playback ? playbackName : recordName;
    if (name == nullptr)
        return;
    g_Record.file = LoadSave_fopen(name, playback ? "rb" : "w+b");
    if (g_Record.file == nullptr) {
        DebugLogConsole.Output("Unable to open the input %s file %s\n", playback ? "playback" : "record", name);
        return;
    }
    std::setvbuf(g_Record.file, nullptr, _IONBF, 0);
    g_Record.playingBack = playback;
    g_Record.recording = !playback;
}

bool InputRecordFile_PlayingBack() { return g_Record.playingBack; }

void InputRecordFile_ReadStep()
{
    if (!g_Record.playingBack || g_Record.file == nullptr)
        return;
    uint8_t record[kInputRecordSize];
    const size_t got = std::fread(record, 1, sizeof record, g_Record.file);
    if (got == sizeof record) {
        InputRecord_Decode(record, &g_IOStep);
        return;
    }
    // The end: the step tables keep their last values and the devices stay ignored.
    if (got != 0)
        DebugLogConsole.Output("Input playback file ends in a cut record (%zu of %zu bytes); playback ends\n", got,
                               sizeof record);
    std::fclose(g_Record.file);
    g_Record.file = nullptr;
}

void InputRecordFile_WriteStep()
{
    if (!g_Record.recording || g_Record.file == nullptr)
        return;
    uint8_t record[kInputRecordSize];
    InputRecord_Encode(g_IOStep, record);
    if (std::fwrite(record, 1, sizeof record, g_Record.file) != sizeof record || std::fflush(g_Record.file) != 0) {
        DebugLogConsole.Output("Unable to write the input record file; recording ends\n");
        InputRecordFile_Close();
    }
}

void InputRecordFile_Close()
{
    if (g_Record.file != nullptr)
        std::fclose(g_Record.file);
    g_Record = RecordFile{};
}
