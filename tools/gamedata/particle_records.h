// Records of the PSEM chunk (emitters, each with the particle type it emits)
// and the PSYS chunk (particle-system assets naming their emitters).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

class CGameDataWriter;
struct GameProject;

// One 188-byte emitter record. Colours: red in the low byte, the alpha point
// in the high byte; booleans are 32-bit words.
struct ParticleEmitterRecord {
    std::string name = "emitter";
    int32_t mode = 0; // 0 stream, else burst
    int32_t number = 1;
    int32_t distribution = 0;
    int32_t regionShape = 0;
    float centreX = 0, centreY = 0, width = 0, height = 0;
    uint32_t reserved = 0;
    int32_t sprite = -1;
    int32_t shape = 0;
    float frame = 0;
    bool animate = true, stretch = false, random = false;
    uint32_t colours[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    bool additive = false;
    float lifeMin = 100, lifeMax = 100;
    float xscale = 1, yscale = 1;
    float sizeMin = 1, sizeMax = 1, sizeIncr = 0, sizeWiggle = 0;
    float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
    float gravityAmount = 0, gravityDirection = 270;
    float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
    float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
    bool angRelative = false;
    int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
};

struct ParticleSystemRecord {
    std::optional<std::string> name = "ps";
    int32_t xorigin = 0, yorigin = 0;
    int32_t drawOrder = 0; // 0 old to new
    std::vector<int32_t> emitters; // ordinals in the PSEM chunk
};

// The PSEM and PSYS emitters; no chunk for an empty list.
void ParticleEmitters_Write(CGameDataWriter& writer, const GameProject& project);
void ParticleSystems_Write(CGameDataWriter& writer, const GameProject& project);

} // namespace gamedata
