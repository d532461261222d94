#include "platform/gamepad.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <iterator>

struct PlatformPad {
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr; // standard devices
};

namespace {

// SDL's joystick types as the subtypes callers expect.
constexpr int32_t kSubtypes[] = {0, 1, 2, 3, 4, 5, 6, 8, 19, 0};

// The standard pad's bits for SDL's buttons, by SDL button number.
constexpr struct {
    SDL_GameControllerButton sdl;
    uint16_t bit;
} kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 1 << 0},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1 << 1},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1 << 2},    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1 << 3},
    {SDL_CONTROLLER_BUTTON_START, 1 << 4},        {SDL_CONTROLLER_BUTTON_BACK, 1 << 5},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 1 << 6},    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 1 << 7},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1 << 8}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1 << 9},
    {SDL_CONTROLLER_BUTTON_A, 1 << 12},           {SDL_CONTROLLER_BUTTON_B, 1 << 13},
    {SDL_CONTROLLER_BUTTON_X, 1 << 14},           {SDL_CONTROLLER_BUTTON_Y, 1 << 15},
};

bool Running()
{
    return SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
}

// SDL's y axes grow downwards; the standard pad's upwards.
int16_t Up(Sint16 y)
{
    return int16_t(-1 - int32_t(y));
}

} // namespace

bool PlatformPads_Start()
{
    return Running() || SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void PlatformPads_Stop()
{
    if (Running())
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void PlatformPads_Update()
{
    if (Running())
        SDL_GameControllerUpdate(); // also updates the joysticks
}

int PlatformPads_Count()
{
    return Running() ? std::max(SDL_NumJoysticks(), 0) : 0;
}

bool PlatformPads_Info(int index, PlatformPadInfo* out)
{
    if (!Running() || index < 0 || index >= SDL_NumJoysticks())
        return false;
    *out = PlatformPadInfo{};
    out->id = SDL_JoystickGetDeviceInstanceID(index);
    out->standard = SDL_IsGameController(index) == SDL_TRUE;
    const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
    std::memcpy(out->guid, guid.data, sizeof out->guid);
    const char* name = out->standard ? SDL_GameControllerNameForIndex(index) : SDL_JoystickNameForIndex(index);
    std::strncpy(out->name, name != nullptr ? name : "", sizeof out->name - 1);
    const int type = int(SDL_JoystickGetDeviceType(index));
    out->subtype = type >= 0 && type < int(std::size(kSubtypes)) ? kSubtypes[type] : 0;
    if (out->standard && out->subtype == 0)
        out->subtype = 1;
    return true;
}

PlatformPad* PlatformPad_Open(int index)
{
    if (!Running())
        return nullptr;
    auto* pad = new PlatformPad;
    if (SDL_IsGameController(index)) {
        pad->controller = SDL_GameControllerOpen(index);
        pad->joystick = pad->controller ? SDL_GameControllerGetJoystick(pad->controller) : nullptr;
    } else {
        pad->joystick = SDL_JoystickOpen(index);
    }
    if (pad->joystick == nullptr) {
        delete pad;
        return nullptr;
    }
    return pad;
}

void PlatformPad_Close(PlatformPad* pad)
{
    if (pad == nullptr)
        return;
    if (pad->controller != nullptr)
        SDL_GameControllerClose(pad->controller);
    else if (pad->joystick != nullptr)
        SDL_JoystickClose(pad->joystick);
    delete pad;
}

bool PlatformPad_Attached(PlatformPad* pad)
{
    return pad != nullptr && SDL_JoystickGetAttached(pad->joystick) == SDL_TRUE;
}

bool PlatformPad_ReadStandard(PlatformPad* pad, PlatformPadStandard* out)
{
    if (!PlatformPad_Attached(pad) || pad->controller == nullptr)
        return false;
    SDL_GameController* c = pad->controller;
    *out = PlatformPadStandard{};
    for (const auto& b : kPadButtons)
        if (SDL_GameControllerGetButton(c, b.sdl))
            out->buttons |= b.bit;
    out->leftTrigger = uint8_t(std::max<int>(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 0) >> 7);
    out->rightTrigger = uint8_t(std::max<int>(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 0) >> 7);
    out->thumbs[0] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    out->thumbs[1] = Up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    out->thumbs[2] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    out->thumbs[3] = Up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

PlatformPadCounts PlatformPad_Counts(PlatformPad* pad)
{
    if (pad == nullptr)
        return {};
    return {std::max(SDL_JoystickNumButtons(pad->joystick), 0), std::max(SDL_JoystickNumAxes(pad->joystick), 0),
            std::max(SDL_JoystickNumHats(pad->joystick), 0)};
}

bool PlatformPad_ReadRaw(PlatformPad* pad, uint8_t* buttons, int buttonCapacity, int16_t* axes, int axisCapacity,
                         uint8_t* hats, int hatCapacity)
{
    if (!PlatformPad_Attached(pad))
        return false;
    const PlatformPadCounts n = PlatformPad_Counts(pad);
    for (int i = 0; i < std::min(n.buttons, buttonCapacity); ++i)
        buttons[i] = SDL_JoystickGetButton(pad->joystick, i);
    for (int i = 0; i < std::min(n.axes, axisCapacity); ++i)
        axes[i] = SDL_JoystickGetAxis(pad->joystick, i);
    for (int i = 0; i < std::min(n.hats, hatCapacity); ++i)
        hats[i] = SDL_JoystickGetHat(pad->joystick, i); // SDL's hat bits are the callers'
    return true;
}

void PlatformPad_Rumble(PlatformPad* pad, uint16_t low, uint16_t high)
{
    // Each call lasts a little longer than a step at the slowest rates; the
    // next step's call renews it.
    if (pad != nullptr)
        SDL_JoystickRumble(pad->joystick, low, high, 250);
}
