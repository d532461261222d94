#include "platform/message_box.h"

#include <SDL2/SDL.h>

#include <vector>

namespace {

PlatformMessageBoxHook s_hook = nullptr;
void* s_hookUser = nullptr;

} // namespace

void PlatformMessageBox_SetHook(PlatformMessageBoxHook hook, void* user)
{
    s_hook = hook;
    s_hookUser = user;
}

int PlatformMessageBox_Show(const PlatformMessageBox& box)
{
    if (s_hook) return s_hook(box, s_hookUser);
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (int i = 0; i < box.buttonCount; ++i) buttons.push_back({0, box.buttons[i].id, box.buttons[i].text});
    SDL_MessageBoxData data{};
    data.flags = Uint32(box.error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION) |
                 SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.title = box.title ? box.title : "";
    data.message = box.text ? box.text : "";
    data.numbuttons = int(buttons.size());
    data.buttons = buttons.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return -2;
    return pressed < 0 ? -1 : pressed;
}

bool PlatformClipboard_SetText(const char* utf8)
{
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(utf8 ? utf8 : "") == 0;
}

bool PlatformClipboard_HasText()
{
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText() == SDL_TRUE;
}

std::string PlatformClipboard_GetText()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return "";
    char* text = SDL_GetClipboardText(); // "" (never null) when there is none
    std::string copy = text ? text : "";
    SDL_free(text);
    return copy;
}
