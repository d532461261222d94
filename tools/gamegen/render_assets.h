// The asset makers for shaders, layer-effect types, animation curves,
// extension packages and sequences
// (render_assets.cpp); false with `error` naming the manifest entry.
#pragma once

#include "gamegen/manifest.h"

namespace gamegen {

bool Shaders_Make(const Manifest& manifest, gamedata::GameProject* project, std::string* error);
bool Effects_Make(const Manifest& manifest, gamedata::GameProject* project, std::string* error);
bool Curves_Make(const Manifest& manifest, gamedata::GameProject* project, std::string* error);
bool Sequences_Make(const Manifest& manifest, gamedata::GameProject* project, std::string* error);
bool Extensions_Make(const Manifest& manifest, gamedata::GameProject* project, std::string* error);

} // namespace gamegen
