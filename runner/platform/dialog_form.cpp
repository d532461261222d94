#include "platform/dialog_form.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kEditMax = 8193; // bytes of UTF-8 an edit holds

struct Colour {
    Uint8 r, g, b;
};
constexpr Colour kBack{240, 240, 240}, kInk{0, 0, 0}, kButton{225, 225, 225}, kBorder{122, 122, 122},
    kFocus{0, 120, 215}, kWhite{255, 255, 255};

struct FormWindow {
    PlatformForm form;
    PlatformFormFont font;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* glyphs = nullptr;
    uint32_t id = 0;
    int focus = -1; // index of the focused control
    bool ended = false;
    PlatformFormAnswer answer;

    FormWindow() = default;
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;
    ~FormWindow()
    {
        if (glyphs != nullptr) SDL_DestroyTexture(glyphs);
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

PlatformFormHook g_Hook = nullptr;
void* g_HookUser = nullptr;

std::unique_ptr<FormWindow> g_Modeless;
PlatformFormDone g_Done = nullptr;
void* g_DoneUser = nullptr;
std::vector<FormWindow*> g_Modal; // innermost last
PlatformFormShown g_Shown = nullptr;
void* g_ShownUser = nullptr;

void Shown(uint32_t id)
{
    if (g_Shown != nullptr) g_Shown(id, g_ShownUser);
}

bool Editable(const PlatformControl& c)
{
    return c.kind == PlatformControl_Edit || c.kind == PlatformControl_Password;
}
bool IsButton(const PlatformControl& c)
{
    return c.kind == PlatformControl_Button || c.kind == PlatformControl_DefaultButton;
}

// Characters of UTF-8 text as code points (a bad byte reads as itself).
template <class F>
void ForEachChar(const std::string& s, F&& f)
{
    for (size_t i = 0; i < s.size();) {
        const auto b = uint8_t(s[i]);
        const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        uint32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n && i + size_t(k) < s.size(); ++k)
            c = (c << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
        f(c);
        i += size_t(n);
    }
}

size_t CharCount(const std::string& s)
{
    size_t n = 0;
    ForEachChar(s, [&](uint32_t) { ++n; });
    return n;
}

// The longest start of `s` of at most `bytes` bytes that ends on a character.
size_t CutAt(const std::string& s, size_t bytes)
{
    if (s.size() <= bytes) return s.size();
    while (bytes > 0 && (uint8_t(s[bytes]) & 0xC0) == 0x80)
        --bytes;
    return bytes;
}

void SetColour(SDL_Renderer* r, Colour c) { SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255); }

void DrawText(FormWindow& f, int x, int y, const std::string& text, Colour c)
{
    SDL_SetTextureColorMod(f.glyphs, c.r, c.g, c.b);
    ForEachChar(text, [&](uint32_t ch) {
        const PlatformFormFont::Glyph& g = f.font.glyphs[(ch >= 32 && ch < 128 ? ch : 127) - 32];
        const SDL_Rect src{g.x, g.y, g.w, g.h}, dst{x, y, g.w, g.h};
        SDL_RenderCopy(f.renderer, f.glyphs, &src, &dst);
        x += f.font.advance;
    });
}

void Frame(SDL_Renderer* r, const SDL_Rect& box, Colour fill, Colour border, int thickness)
{
    SetColour(r, border);
    SDL_RenderFillRect(r, &box);
    const SDL_Rect inner{box.x + thickness, box.y + thickness, box.w - 2 * thickness, box.h - 2 * thickness};
    SetColour(r, fill);
    SDL_RenderFillRect(r, &inner);
}

void DrawControl(FormWindow& f, const PlatformControl& c, bool focused)
{
    const SDL_Rect box{c.x, c.y, c.width, c.height};
    const int advance = std::max(1, f.font.advance), lineHeight = f.font.lineHeight;
    SDL_RenderSetClipRect(f.renderer, &box);
    if (IsButton(c)) {
        const bool strong = focused || c.kind == PlatformControl_DefaultButton;
        Frame(f.renderer, box, kButton, strong ? kFocus : kBorder, strong ? 2 : 1);
        const int w = int(CharCount(c.text)) * advance;
        DrawText(f, c.x + (c.width - w) / 2, c.y + (c.height - lineHeight) / 2, c.text, kInk);
    } else if (Editable(c)) {
        Frame(f.renderer, box, kWhite, focused ? kFocus : kBorder, 1);
        std::string shown = c.kind == PlatformControl_Password ? std::string(CharCount(c.text), '*') : c.text;
        if (focused)
            shown += "|";
        // The end of a long text stays in sight.
        const size_t fits = size_t(std::max(1, (c.width - 6) / advance));
        std::vector<uint32_t> chars;
        ForEachChar(shown, [&](uint32_t ch) { chars.push_back(ch); });
        std::string tail;
        for (size_t i = chars.size() > fits ? chars.size() - fits : 0; i < chars.size(); ++i)
            tail += chars[i] < 128 ? char(chars[i]) : '\x7F';
        DrawText(f, c.x + 3, c.y + (c.height - lineHeight) / 2, tail, kInk);
    } else {
        int y = c.y;
        for (const std::string& line : PlatformForm_WrapText(c.text, c.width, advance)) {
            const int w = int(CharCount(line)) * advance;
            DrawText(f, c.kind == PlatformControl_CentredText ? c.x + (c.width - w) / 2 : c.x, y, line, kInk);
            y += lineHeight;
        }
    }
    SDL_RenderSetClipRect(f.renderer, nullptr);
}

void Redraw(FormWindow& f)
{
    SetColour(f.renderer, kBack);
    SDL_RenderClear(f.renderer);
    for (size_t i = 0; i < f.form.controls.size(); ++i)
        DrawControl(f, f.form.controls[i], int(i) == f.focus);
    SDL_RenderPresent(f.renderer);
}

std::unique_ptr<FormWindow> Create(const PlatformForm& form, const PlatformFormFont& font)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) || font.rgba == nullptr) return nullptr;
    auto f = std::make_unique<FormWindow>();
    f->form = form;
    f->font = font;
    f->font.rgba = nullptr; // copied into the texture below
    f->window = SDL_CreateWindow(form.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 std::max(1, form.width), std::max(1, form.height), SDL_WINDOW_SHOWN);
    if (f->window == nullptr) return nullptr;
    f->renderer = SDL_CreateRenderer(f->window, -1, SDL_RENDERER_SOFTWARE);
    if (f->renderer == nullptr) return nullptr;
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(font.rgba), font.width, font.height,
                                                            32, font.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (image == nullptr) return nullptr;
    f->glyphs = SDL_CreateTextureFromSurface(f->renderer, image);
    SDL_FreeSurface(image);
    if (f->glyphs == nullptr) return nullptr;
    SDL_SetTextureBlendMode(f->glyphs, SDL_BLENDMODE_BLEND);
    f->id = SDL_GetWindowID(f->window);
    for (size_t i = 0; i < form.controls.size(); ++i) {
        PlatformControl& c = f->form.controls[i];
        if (Editable(c))
            c.text.resize(CutAt(c.text, kEditMax));
        if (c.id == form.focusId && (Editable(c) || IsButton(c)))
            f->focus = int(i);
    }
    SDL_RaiseWindow(f->window);
    Redraw(*f);
    return f;
}

void Press(FormWindow& f, int button)
{
    if (button < 0) return;
    f.answer.button = button;
    f.answer.texts.clear();
    for (const PlatformControl& c : f.form.controls)
        if (Editable(c))
            f.answer.texts.emplace_back(c.id, c.text);
    f.ended = true;
}

PlatformControl* Focused(FormWindow& f)
{
    return f.focus >= 0 && size_t(f.focus) < f.form.controls.size() ? &f.form.controls[size_t(f.focus)] : nullptr;
}

void MoveFocus(FormWindow& f, int direction)
{
    const int n = int(f.form.controls.size());
    for (int step = 1; step <= n; ++step) {
        const int base = f.focus < 0 ? (direction > 0 ? -1 : n) : f.focus;
        const int i = ((base + direction * step) % n + n) % n;
        if (Editable(f.form.controls[size_t(i)]) || IsButton(f.form.controls[size_t(i)])) {
            f.focus = i;
            return;
        }
    }
}

void Type(FormWindow& f, const std::string& text)
{
    PlatformControl* c = Focused(f);
    if (c == nullptr || !Editable(*c)) return;
    std::string clean;
    for (char ch : text)
        if (ch != '\r' && ch != '\n') clean += ch;
    c->text += clean;
    c->text.resize(CutAt(c->text, kEditMax));
}

void Backspace(FormWindow& f)
{
    PlatformControl* c = Focused(f);
    if (c == nullptr || !Editable(*c) || c->text.empty()) return;
    size_t end = c->text.size() - 1;
    while (end > 0 && (uint8_t(c->text[end]) & 0xC0) == 0x80)
        --end;
    c->text.resize(end);
}

void Key(FormWindow& f, const SDL_KeyboardEvent& k)
{
    switch (k.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: {
        const PlatformControl* c = Focused(f);
        if (c != nullptr && IsButton(*c)) {
            Press(f, c->id);
            return;
        }
        for (const PlatformControl& b : f.form.controls)
            if (b.kind == PlatformControl_DefaultButton) {
                Press(f, b.id);
                return;
            }
        return;
    }
    case SDLK_ESCAPE: Press(f, f.form.cancelId); return;
    case SDLK_TAB: MoveFocus(f, (k.keysym.mod & KMOD_SHIFT) ? -1 : 1); return;
    case SDLK_BACKSPACE: Backspace(f); return;
    case SDLK_v:
        if (k.keysym.mod & KMOD_CTRL) {
            char* text = SDL_GetClipboardText();
            Type(f, text != nullptr ? text : "");
            SDL_free(text);
        }
        return;
    default: return;
    }
}

void Click(FormWindow& f, int x, int y)
{
    for (size_t i = 0; i < f.form.controls.size(); ++i) {
        const PlatformControl& c = f.form.controls[i];
        if (x < c.x || y < c.y || x >= c.x + c.width || y >= c.y + c.height) continue;
        if (IsButton(c)) {
            Press(f, c.id);
            return;
        }
        if (Editable(c)) f.focus = int(i);
    }
}

// The window an input or window event is for; 0 for other events.
uint32_t WindowOf(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
    }
}

void Handle(FormWindow& f, const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) Press(f, f.form.cancelId);
        break;
    case SDL_KEYDOWN: Key(f, e.key); break;
    case SDL_TEXTINPUT: Type(f, std::string(e.text.text, strnlen(e.text.text, sizeof e.text.text))); break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) Click(f, e.button.x, e.button.y);
        break;
    default: break;
    }
    if (!f.ended) Redraw(f);
}

} // namespace

std::string PlatformFormAnswer::Text(int id) const
{
    for (const auto& [control, text] : texts)
        if (control == id) return text;
    return "";
}

std::vector<std::string> PlatformForm_WrapText(const std::string& text, int width, int advance)
{
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    const size_t perLine = size_t(std::max(1, width / std::max(1, advance)));
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string rest = text.substr(start, end - start);
        do {
            std::vector<size_t> at; // byte offset of each character
            for (size_t i = 0; i < rest.size(); ++i)
                if ((uint8_t(rest[i]) & 0xC0) != 0x80) at.push_back(i);
            if (at.size() <= perLine) {
                lines.push_back(rest);
                break;
            }
            size_t cut = at[perLine], blank = rest.rfind(' ', cut);
            const size_t next = blank != std::string::npos && blank > 0 ? blank + 1 : cut;
            lines.push_back(rest.substr(0, blank != std::string::npos && blank > 0 ? blank : cut));
            rest.erase(0, next);
        } while (!rest.empty());
        if (end >= text.size()) break;
        start = end + 1;
    }
    return lines;
}

bool PlatformForm_Open(const PlatformForm& form, const PlatformFormFont& font, PlatformFormDone done, void* user)
{
    PlatformForm_Close();
    if (g_Hook != nullptr) {
        PlatformFormAnswer answer;
        if (!g_Hook(form, &answer, g_HookUser)) return false;
        if (done != nullptr) done(answer, user);
        return true;
    }
    g_Modeless = Create(form, font);
    if (g_Modeless == nullptr) return false;
    g_Done = done;
    g_DoneUser = user;
    Shown(g_Modeless->id);
    return true;
}

void PlatformForm_Close() { g_Modeless.reset(); }

uint32_t PlatformForm_WindowId() { return g_Modeless != nullptr ? g_Modeless->id : 0; }

bool PlatformForm_RunModal(const PlatformForm& form, const PlatformFormFont& font, PlatformFormAnswer* answer)
{
    if (g_Hook != nullptr) return g_Hook(form, answer, g_HookUser);
    std::unique_ptr<FormWindow> f = Create(form, font);
    if (f == nullptr) return false;
    g_Modal.push_back(f.get());
    Shown(f->id);
    bool quit = false;
    while (!f->ended) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 100) == 0) continue;
        if (e.type == SDL_QUIT) {
            quit = true;
            Press(*f, form.cancelId);
            continue;
        }
        PlatformForm_TakeEvent(&e); // other windows' input is dropped
    }
    g_Modal.pop_back();
    *answer = f->answer;
    f.reset();
    if (quit) {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }
    return true;
}

void PlatformForm_SetHook(PlatformFormHook hook, void* user)
{
    g_Hook = hook;
    g_HookUser = user;
}

bool PlatformForm_Hooked() { return g_Hook != nullptr; }

void PlatformForm_SetShownObserver(PlatformFormShown observer, void* user)
{
    g_Shown = observer;
    g_ShownUser = user;
}

bool PlatformForm_TakeEvent(const void* sdlEvent)
{
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    const uint32_t window = WindowOf(e);
    if (window == 0) return false;
    for (FormWindow* f : g_Modal)
        if (f->id == window) {
            Handle(*f, e);
            return true;
        }
    if (g_Modeless == nullptr || g_Modeless->id != window) return false;
    Handle(*g_Modeless, e);
    if (g_Modeless->ended) {
        // The window goes first: the answer may open the next form.
        const PlatformFormAnswer answer = g_Modeless->answer;
        const PlatformFormDone done = g_Done;
        void* user = g_DoneUser;
        g_Modeless.reset();
        if (done != nullptr) done(answer, user);
    }
    return true;
}
