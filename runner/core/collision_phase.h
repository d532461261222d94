// The frame's collision phase: the candidates that moved or changed shape
// look for partners in the spatial index; each pair whose objects have a
// Collision event against each other meets, solid pairs are put back.
#pragma once

// Once per frame after the Step phase and the motion of instances.
void HandleCollision();
