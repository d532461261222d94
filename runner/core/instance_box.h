// An instance's bounding box computed apart from the instance: the place
// tests ask for the box at a trial place before they move anything.
#pragma once

class CInstance;

// The box Compute_BoundingBox gives at (px, py) (left, top, right, bottom),
// the instance untouched; whether its shape is precise.
bool Instance_BoxAt(const CInstance* instance, float px, float py, float out[4]);
// The same box by the whole rule alone, the plain case included: the one
// Instance_BoxAt must give bit for bit.
bool Instance_BoxAtGeneral(const CInstance* instance, float px, float py, float out[4]);
// The box taken as Compute_BoundingBox takes it: current, precise or not.
void Instance_TakeBox(CInstance* instance, const float box[4], bool precise);
