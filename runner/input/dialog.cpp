#include "input/dialog.h"

#include "core/command_line.h"
#include "data/ds_map.h"
#include "draw/builtin_font.h"
#include "gfx/image_codec.h"
#include "platform/dialog_form.h"
#include "platform/message_box.h"
#include "value/console.h"
#include "value/convert.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string g_Caption;

// --- forms -------------------------------------------------------------------------------------------

// Control ids the answers are read by.
enum : int {
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_PROMPT_TEXT = 1055,
    ID_PROMPT_EDIT = 1061,
    ID_PASSWORD = 1062,
    ID_YES = 1066,
    ID_NO = 1067,
    ID_QUESTION_TEXT = 1068,
    ID_USER_LABEL = 1068,
    ID_PASSWORD_LABEL = 1069,
    ID_USER = 1070,
    ID_MESSAGE_TEXT = 1084,
    ID_FILE_EDIT = 1152,
    ID_FILE_TYPES = 1153,
    ID_FILE_NOTE = 1154,
};

// The forms' layouts in dialog units: a unit is 3/2 pixel across and 7/4 down.
struct TemplateControl {
    int id;
    PlatformControlKind kind;
    const char* text;
    int x, y, w, h;
};
struct FormTemplate {
    const char* caption;
    int w, h;
    std::vector<TemplateControl> controls;
    int cancelId, focusId;
};

const FormTemplate kPromptForm{"Orvane", 319, 74,
                               {{ID_OK, PlatformControl_DefaultButton, "OK", 205, 53, 50, 14},
                                {ID_CANCEL, PlatformControl_Button, "Cancel", 262, 53, 50, 14},
                                {ID_PROMPT_EDIT, PlatformControl_Edit, "", 17, 27, 282, 14},
                                {ID_PROMPT_TEXT, PlatformControl_Text, "Prompt", 17, 16, 248, 8}},
                               ID_CANCEL, ID_PROMPT_EDIT};
const FormTemplate kQuestionForm{"Orvane", 319, 74,
                                 {{ID_YES, PlatformControl_DefaultButton, "Yes", 60, 53, 50, 14},
                                  {ID_NO, PlatformControl_Button, "No", 211, 53, 50, 14},
                                  {ID_QUESTION_TEXT, PlatformControl_CentredText, "Prompt", 17, 16, 286, 30}},
                                 -1, ID_YES};
const FormTemplate kLoginForm{"Login", 197, 82,
                              {{ID_OK, PlatformControl_DefaultButton, "OK", 7, 61, 50, 14},
                               {ID_CANCEL, PlatformControl_Button, "Cancel", 140, 61, 50, 14},
                               {ID_USER, PlatformControl_Edit, "", 55, 20, 124, 14},
                               {ID_PASSWORD, PlatformControl_Password, "", 55, 38, 123, 14},
                               {ID_USER_LABEL, PlatformControl_Text, "Username", 14, 20, 38, 12},
                               {ID_PASSWORD_LABEL, PlatformControl_Text, "Password", 15, 39, 38, 12}},
                              ID_CANCEL, ID_USER};
const FormTemplate kMessageForm{"Dialog", 316, 92,
                                {{ID_OK, PlatformControl_DefaultButton, "OK", 259, 71, 50, 14},
                                 {ID_MESSAGE_TEXT, PlatformControl_Text, "Static", 17, 14, 279, 51}},
                                ID_OK, ID_OK};
const FormTemplate kFileForm{"Open", 319, 80,
                             {{ID_OK, PlatformControl_DefaultButton, "OK", 205, 59, 50, 14},
                              {ID_CANCEL, PlatformControl_Button, "Cancel", 262, 59, 50, 14},
                              {ID_FILE_NOTE, PlatformControl_Text, "File name:", 17, 8, 282, 10},
                              {ID_FILE_EDIT, PlatformControl_Edit, "", 17, 20, 282, 14},
                              {ID_FILE_TYPES, PlatformControl_Text, "", 17, 38, 282, 18}},
                             ID_CANCEL, ID_FILE_EDIT};

constexpr int kLineHeight = 19, kAdvance = 9; // the built-in font's

PlatformForm FromTemplate(const FormTemplate& t)
{
    PlatformForm f;
    f.title = t.caption;
    f.width = t.w * 3 / 2;
    f.height = t.h * 7 / 4;
    for (const TemplateControl& c : t.controls)
        f.controls.push_back({c.id, c.kind, c.text, c.x * 3 / 2, c.y * 7 / 4, c.w * 3 / 2, c.h * 7 / 4});
    f.cancelId = t.cancelId;
    f.focusId = t.focusId;
    return f;
}

PlatformControl* Control(PlatformForm& f, int id)
{
    for (PlatformControl& c : f.controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Sizes the form to its text: the text control takes the height of its
// lines, the form grows by as much and the listed controls move down.
void Dialog_FitText(PlatformForm* form, const std::string& text, int textId, std::initializer_list<int> below)
{
    PlatformControl* t = Control(*form, textId);
    if (t == nullptr)
        return;
    t->text = text;
    const int height = Dialog_TextLines(text, t->width) * kLineHeight;
    const int grow = height - t->height;
    t->height = height;
    form->height += grow;
    for (int id : below)
        if (PlatformControl* c = Control(*form, id))
            c->y += grow;
}

const PlatformFormFont& Font()
{
    static std::optional<PlatformFormFont> font;
    static std::vector<uint8_t> pixels;
    if (!font) {
        font.emplace();
        int w = 0, h = 0;
        if (const uint8_t* rgba = ReadPNG_ToRGBA(kBuiltinFontPNG, kBuiltinFontPNGSize, &w, &h, false)) {
            pixels.assign(rgba, rgba + size_t(w) * size_t(h) * 4);
            font->rgba = pixels.data();
            font->width = w;
            font->height = h;
        }
        ReadPNG_Free();
        for (int i = 0; i < 96; ++i)
            font->glyphs[i] = {kBuiltinFontCells[i].x, kBuiltinFontCells[i].y, kBuiltinFontCells[i].w,
                               kBuiltinFontCells[i].h};
        font->advance = kAdvance;
        font->lineHeight = kLineHeight;
    }
    return *font;
}

// Headless runs show nothing (tests answer through the form hook).
bool CanShow() { return !g_CommandLine.headless || PlatformForm_Hooked(); }

// The longest start of at most `bytes` bytes that ends on a whole character.
std::string Cut(const std::string& s, size_t bytes)
{
    if (s.size() <= bytes)
        return s;
    while (bytes > 0 && (uint8_t(s[bytes]) & 0xC0) == 0x80)
        --bytes;
    return s.substr(0, bytes);
}

bool RunModal(const PlatformForm& form, PlatformFormAnswer* answer)
{
    return CanShow() && PlatformForm_RunModal(form, Font(), answer);
}

PlatformForm PromptForm(const char* caption, const char* prompt, const char* defaultText)
{
    PlatformForm f = FromTemplate(kPromptForm);
    f.title = caption != nullptr ? caption : "";
    Control(f, ID_PROMPT_EDIT)->text = Cut(defaultText != nullptr ? defaultText : "", kDialogTextSize - 1);
    Dialog_FitText(&f, prompt != nullptr ? prompt : "", ID_PROMPT_TEXT, {ID_OK, ID_CANCEL, ID_PROMPT_EDIT});
    return f;
}

PlatformForm QuestionForm(const char* caption, const char* text)
{
    PlatformForm f = FromTemplate(kQuestionForm);
    f.title = caption != nullptr ? caption : "";
    Dialog_FitText(&f, text != nullptr ? text : "", ID_QUESTION_TEXT, {ID_YES, ID_NO});
    return f;
}

// --- the asynchronous queue ----------------------------------------------------------------------------

std::deque<DIALOG_REQ_CONTEXT*> g_Queue; // oldest first

PlatformForm FormOf(const DIALOG_REQ_CONTEXT& r)
{
    switch (r.kind) {
    case DIALOG_PROMPT: return PromptForm(r.caption.c_str(), r.prompt.c_str(), r.defaultText.c_str());
    case DIALOG_QUESTION: return QuestionForm(r.caption.c_str(), r.prompt.c_str());
    case DIALOG_MESSAGE: {
        PlatformForm f = FromTemplate(kMessageForm);
        f.title = r.caption;
        Dialog_FitText(&f, r.prompt, ID_MESSAGE_TEXT, {ID_OK});
        return f;
    }
    default: {
        PlatformForm f = FromTemplate(kLoginForm);
        Control(f, ID_USER)->text = Cut(r.prompt, kDialogTextSize - 1);
        Control(f, ID_PASSWORD)->text = Cut(r.defaultText, kDialogTextSize - 1);
        return f;
    }
    }
}

// Finishes the request with the form's answer (a cancel when there was no form).
void Answer(int32_t id, DialogKind kind, const PlatformFormAnswer& a)
{
    switch (kind) {
    case DIALOG_PROMPT:
        if (a.button == ID_OK)
            Dialog_Complete(id, 1, Cut(a.Text(ID_PROMPT_EDIT), kDialogTextSize - 1));
        else
            Dialog_Complete(id, 0, "");
        return;
    case DIALOG_QUESTION: Dialog_Complete(id, a.button == ID_YES ? 1 : 0, a.button == ID_YES ? "1" : ""); return;
    case DIALOG_MESSAGE: Dialog_Complete(id, 1, "OK"); return;
    case DIALOG_LOGIN: {
        if (a.button != ID_OK) {
            Dialog_CompleteLogin(id, 0, "");
            return;
        }
        const std::string user = a.Text(ID_USER);
        Dialog_CompleteLogin(id, int32_t(user.size()), Cut(user + "#" + a.Text(ID_PASSWORD), kDialogTextSize - 1));
        return;
    }
    }
}

struct Shown {
    int32_t id;
    DialogKind kind;
};
Shown g_Shown{-1, DIALOG_PROMPT};

void OnFormDone(const PlatformFormAnswer& answer, void*)
{
    const Shown s = g_Shown;
    g_Shown.id = -1;
    Answer(s.id, s.kind, answer);
}

// The request of an id among the request list's records, under "HttpMutex".
DIALOG_REQ_CONTEXT* FindRequest(int32_t id)
{
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->next)
        if (r->id == id)
            return dynamic_cast<DIALOG_REQ_CONTEXT*>(r);
    return nullptr;
}

void Finish(int32_t id, int32_t status, std::string result, std::string password)
{
    NamedLockGuard hold(HttpMutex_Get());
    DIALOG_REQ_CONTEXT* r = FindRequest(id);
    if (r == nullptr)
        return; // already delivered
    r->status = status;
    r->result = std::move(result);
    r->password = std::move(password);
    r->state = ASYNC_STATE_FINISHED;
}

// The map's delivery: the request leaves the queue and the next one shows.
int32_t Delivered(DIALOG_REQ_CONTEXT* r, int32_t map, int32_t* asyncLoad)
{
    *asyncLoad = map;
    g_Queue.erase(std::remove(g_Queue.begin(), g_Queue.end(), r), g_Queue.end());
    Dialog_ShowNext();
    return kDialogEventSubtype;
}

int32_t Dialog_InputResult(HTTP_REQ_CONTEXT* record, void*, int32_t* asyncLoad)
{
    auto* r = static_cast<DIALOG_REQ_CONTEXT*>(record);
    double value = 0;
    if (!String_ParseNumber(r->result.c_str(), &value))
        value = 0;
    const int32_t map = DS_Map_CreateWithPairs(4, "id", double(r->id), nullptr, "result", 0.0, r->result.c_str(),
                                               "value", value, nullptr, "status", double(r->status), nullptr);
    return Delivered(r, map, asyncLoad);
}

int32_t Dialog_MessageResult(HTTP_REQ_CONTEXT* record, void*, int32_t* asyncLoad)
{
    auto* r = static_cast<DIALOG_REQ_CONTEXT*>(record);
    const int32_t map =
        DS_Map_CreateWithPairs(2, "id", double(r->id), nullptr, "status", double(r->status), nullptr);
    return Delivered(r, map, asyncLoad);
}

int32_t Dialog_LoginResult(HTTP_REQ_CONTEXT* record, void*, int32_t* asyncLoad)
{
    auto* r = static_cast<DIALOG_REQ_CONTEXT*>(record);
    const int32_t map = DS_Map_CreateWithPairs(4, "id", double(r->id), nullptr, "username", 0.0, r->result.c_str(),
                                               "password", 0.0, r->password.c_str(), "status", double(r->status),
                                               nullptr);
    return Delivered(r, map, asyncLoad);
}

constexpr HTTP_REQ_CONTEXT::Completion kCompletions[] = {Dialog_InputResult, Dialog_InputResult,
                                                         Dialog_MessageResult, Dialog_LoginResult};

int32_t Queue(DialogKind kind, const char* caption, const char* prompt, const char* defaultText)
{
    auto* r = new DIALOG_REQ_CONTEXT(kind, kCompletions[kind]);
    r->caption = caption != nullptr ? caption : "";
    r->prompt = prompt != nullptr ? prompt : "";
    r->defaultText = defaultText != nullptr ? defaultText : "";
    const int32_t id = r->id;
    g_Queue.push_back(r);
    if (g_Queue.size() == 1)
        Dialog_ShowNext();
    return id;
}

// --- file names ------------------------------------------------------------------------------------------

std::string g_ChosenPath;

// "Text files (*.txt)" from "Text files|*.txt|All files|*.*": the descriptions.
std::string FilterDescriptions(const std::string& filter)
{
    std::string out;
    size_t start = 0;
    for (int part = 0; start <= filter.size(); ++part) {
        const size_t end = std::min(filter.find('|', start), filter.size());
        if (part % 2 == 0 && end > start)
            out += (out.empty() ? "" : ", ") + filter.substr(start, end - start);
        start = end + 1;
    }
    return out;
}

bool Confirm(const std::string& text)
{
    PlatformFormAnswer a;
    return RunModal(QuestionForm("Confirm", text.c_str()), &a) && a.button == ID_YES;
}

const char* FileDialog(const char* filter, const char* fileName, const char* folder, const char* title, bool save)
{
    std::string name = Cut(fileName != nullptr ? fileName : "", kDialogPathSize - 1);
    PlatformForm f = FromTemplate(kFileForm);
    f.title = title != nullptr && title[0] != '\0' ? title : save ? "Save As" : "Open";
    Control(f, ID_FILE_TYPES)->text = FilterDescriptions(filter != nullptr ? filter : "");
    const std::string extension = save ? Dialog_DefaultExtension(filter) : "";
    const fs::path base = folder != nullptr && folder[0] != '\0' ? fs::path(folder) : fs::current_path();
    for (;;) {
        Control(f, ID_FILE_EDIT)->text = name;
        PlatformFormAnswer a;
        if (!RunModal(f, &a) || a.button != ID_OK)
            return nullptr;
        name = a.Text(ID_FILE_EDIT);
        if (name.empty())
            continue;
        fs::path path = base / fs::path(name);
        if (save && !extension.empty() && !path.has_extension())
            path += "." + extension;
        path = path.lexically_normal();
        std::error_code ec;
        const bool exists = fs::is_regular_file(path, ec);
        if (!save && !exists) {
            Control(f, ID_FILE_NOTE)->text = "File not found: " + path.filename().string();
            continue;
        }
        if (save && !fs::is_directory(path.parent_path(), ec)) {
            Control(f, ID_FILE_NOTE)->text = "No such folder: " + path.parent_path().string();
            continue;
        }
        if (save && exists && !Confirm(path.filename().string() + " already exists.\nDo you want to replace it?"))
            continue;
        g_ChosenPath = path.string();
        return g_ChosenPath.c_str();
    }
}

} // namespace

void Dialog_SetCaption(const char* caption) { g_Caption = caption != nullptr ? caption : ""; }
const char* Dialog_GetCaption() { return g_Caption.c_str(); }

bool Dialog_ShowQuestion(const char* caption, const char* text)
{
    static constexpr PlatformMessageBoxButton kButtons[] = {{1, "Yes"}, {0, "No"}};
    const PlatformMessageBox box{caption != nullptr ? caption : "", text != nullptr ? text : "", kButtons, 2, false};
    for (;;) {
        const int answer = g_CommandLine.headless ? -2 : PlatformMessageBox_Show(box);
        if (answer == -1)
            continue; // closed without a button: only Yes and No end the question
        const bool yes = answer == 1;
        DebugLogConsole.Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
        return yes;
    }
}

bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, char** result)
{
    PlatformFormAnswer a;
    if (!RunModal(PromptForm(caption, prompt, defaultText), &a) || a.button != ID_OK)
        return false;
    const std::string text = Cut(a.Text(ID_PROMPT_EDIT), kDialogTextSize - 1);
    delete[] *result;
    *result = new char[text.size() + 1];
    std::memcpy(*result, text.c_str(), text.size() + 1);
    return true;
}

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(DialogKind k, Completion onComplete)
    : HTTP_REQ_CONTEXT(nullptr, 0, onComplete, nullptr, nullptr, false), kind(k)
{
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT()
{
    g_Queue.erase(std::remove(g_Queue.begin(), g_Queue.end(), this), g_Queue.end());
    if (g_Shown.id == id) {
        g_Shown.id = -1;
        PlatformForm_Close();
    }
}

int32_t Dialog_InputQueryAsync(const char* caption, const char* prompt, const char* defaultText)
{
    return Queue(DIALOG_PROMPT, caption, prompt, defaultText);
}
int32_t Dialog_ShowQuestionAsync(const char* caption, const char* text)
{
    return Queue(DIALOG_QUESTION, caption, text, nullptr);
}
int32_t Dialog_ShowMessageAsync(const char* caption, const char* text)
{
    return Queue(DIALOG_MESSAGE, caption, text, nullptr);
}
int32_t Dialog_LoginAsync(const char* userName, const char* password)
{
    return Queue(DIALOG_LOGIN, nullptr, userName, password);
}

void Dialog_ShowNext()
{
    if (g_Queue.empty() || g_Queue.front()->shown)
        return;
    DIALOG_REQ_CONTEXT& r = *g_Queue.front();
    r.shown = true;
    g_Shown = {r.id, r.kind};
    if (CanShow() && PlatformForm_Open(FormOf(r), Font(), OnFormDone, nullptr))
        return;
    // No form can show: the request is answered as cancelled.
    g_Shown.id = -1;
    PlatformFormAnswer cancel;
    cancel.button = ID_CANCEL;
    Answer(r.id, r.kind, cancel);
}

void Dialog_Complete(int32_t id, int32_t status, const std::string& text) { Finish(id, status, text, ""); }

void Dialog_CompleteLogin(int32_t id, int32_t n, const std::string& text)
{
    // An empty user name still hands back the password after the "#".
    const size_t at = std::min(size_t(std::max(n, 0)), text.size());
    Finish(id, n > 0 ? n + 1 : 0, text.substr(0, at), at + 1 < text.size() ? text.substr(at + 1) : "");
}

int Dialog_TextLines(const std::string& text, int width)
{
    if (text.empty())
        return 0;
    int lines = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines += int(PlatformForm_WrapText(text.substr(start), width, kAdvance).size()) + 1;
            return lines;
        }
        lines += std::max(1, int(PlatformForm_WrapText(text.substr(start, end - start), width, kAdvance).size()));
        start = end + 1;
    }
}

const char* Dialog_OpenGameFile() { return FileDialog("All Files (*.*)|*.*", "", nullptr, nullptr, false); }

const char* Dialog_GetOpenFileName(const char* filter, const char* fileName, const char* folder, const char* title)
{
    return FileDialog(filter, fileName, folder, title, false);
}

const char* Dialog_GetSaveFileName(const char* filter, const char* fileName, const char* folder, const char* title)
{
    return FileDialog(filter, fileName, folder, title, true);
}

std::string Dialog_DefaultExtension(const char* filter)
{
    const std::string f = filter != nullptr ? filter : "";
    const size_t bar = f.find('|');
    if (bar == std::string::npos)
        return "";
    const size_t dot = f.find('.', bar + 1);
    if (dot == std::string::npos)
        return "";
    const size_t end = std::min(f.find_first_of("|;", dot + 1), f.size());
    const std::string extension = f.substr(dot + 1, end - dot - 1);
    return extension.find_first_of("*?") == std::string::npos ? extension : "";
}

void Dialog_Shutdown()
{
    PlatformForm_Close();
    g_Shown.id = -1;
    for (DIALOG_REQ_CONTEXT* r : g_Queue)
        r->shown = false;
    g_Queue.clear();
}
