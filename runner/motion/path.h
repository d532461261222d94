// Paths: routes through the room made of defining points (position and
// speed), straight or smooth, open or closed, and the polyline computed from
// them with each point's distance from the start. The path table holds the
// game's paths by index with their names; indices are never reused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PathPoint {
    float x, y, speed;
};

struct PathComputedPoint {
    float x, y, speed, length;
};

class Path {
public:
    // Every change below ends by recomputing the polyline.
    int32_t AddPoint(float x, float y, float speed);
    void InsertPoint(int32_t n, float x, float y, float speed); // ignored unless 0 <= n <= count
    void ChangePoint(int32_t n, float x, float y, float speed);
    void DeletePoint(int32_t n);
    void Clear(); // kind, closed flag and precision stay
    void AppendPath(const Path* other);
    void CopyFrom(const Path& source);
    void Flip();
    void Mirror();
    void Rotate(float angle);
    void Scale(float sx, float sy);
    void Shift(float dx, float dy);
    void Reverse();
    void SetKind(int32_t kind);           // 0 or 1; anything else stores 0
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision); // clamped to 0..8

    int32_t GetKind() const { return kind; }
    bool IsClosed() const { return closed; }
    int32_t GetPrecision() const { return precision; }
    int32_t GetPointCount() const { return int32_t(points.size()); }
    float GetLength() const { return length; }
    // Point n, or (0, 0, speed 1) outside the list.
    const PathPoint& GetPoint(int32_t n) const;
    const std::vector<PathComputedPoint>& Computed() const { return computed; }
    void GetCentre(float* cx, float* cy) const;

    // The point at a fraction 0..1 of the length.
    PathPoint PositionAt(float position) const;
    float XAt(float position) const { return PositionAt(position).x; }
    float YAt(float position) const { return PositionAt(position).y; }
    float SpeedAt(float position) const { return PositionAt(position).speed; }

    // A line strip of samples a quarter of the length apart, in the draw
    // colour at the current depth. Not absolute: the start lands on (x, y);
    // absolute: (x, y) is the offset of the path's own coordinates.
    void Draw(float x, float y, bool absolute) const;

    // Fields as stored in a PATH record (kind and precision unchecked), then recomputed.
    void LoadRecord(int32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points);

private:
    void Recompute();
    void RecomputeSmooth();
    void Subdivide(int depth, PathPoint p0, PathPoint p1, PathPoint p2);
    void Append(const PathPoint& p) { computed.push_back({p.x, p.y, p.speed, 0.0f}); }
    template <class F> void TransformAboutCentre(F change);

    std::vector<PathPoint> points;
    std::vector<PathComputedPoint> computed;
    int32_t kind = 0;
    bool closed = true;
    int32_t precision = 4;
    float length = 0.0f;
};

// --- the path table ---
int32_t Path_Add();                 // a new empty path named "__newpath<index>"
int32_t Path_Duplicate(int32_t index); // -1 for an invalid index
bool Path_Assign(int32_t destination, int32_t source);
bool Path_Delete(int32_t index);
Path* Path_Get(int32_t index); // null outside the table or for an empty slot
bool Path_Exists(int32_t index);
int32_t Path_FindByName(const char* name);
const char* Path_GetName(int32_t index); // "<undefined>" for an invalid index
int32_t Path_Count();                    // existing paths
void Path_FreeAll();
void Path_ResetTable();

// Reads the PATH chunk {u32 count, count u32 record offsets (0: empty
// slot)}; offsets and name texts count from the start of the image. False
// for a chunk or record that leaves the image (the paths read before stay).
struct GameDataImage;
bool Path_LoadChunk(const uint8_t* data, uint32_t size, const GameDataImage& image);
