#include "motion/path.h"

#include "code/game_image.h"
#include "draw/primitives.h"
#include "gfx/batch.h"
#include "gfx/gr_texture.h"
#include "gfx/window_geometry.h"
#include "value/error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr float kPathPi = 3.1415927f;

PathPoint Mid(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

float SquaredDistance(const PathPoint& a, const PathPoint& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

// --- the path -----------------------------------------------------------------

int32_t Path::AddPoint(float x, float y, float speed)
{
    const int32_t n = GetPointCount();
    InsertPoint(n, x, y, speed);
    return n;
}

void Path::InsertPoint(int32_t n, float x, float y, float speed)
{
    if (n < 0 || n > GetPointCount())
        return;
    points.insert(points.begin() + n, PathPoint{x, y, speed});
    Recompute();
}

void Path::ChangePoint(int32_t n, float x, float y, float speed)
{
    if (n < 0 || n >= GetPointCount())
        return;
    points[size_t(n)] = {x, y, speed};
    Recompute();
}

void Path::DeletePoint(int32_t n)
{
    if (n < 0 || n >= GetPointCount())
        return;
    points.erase(points.begin() + n);
    Recompute();
}

void Path::Clear()
{
    std::vector<PathPoint>().swap(points);
    std::vector<PathComputedPoint>().swap(computed);
    length = 0.0f;
}

void Path::AppendPath(const Path* other)
{
    if (other == nullptr || other->points.empty())
        return;
    // Copied first: other may be this path.
    const std::vector<PathPoint> extra = other->points;
    points.insert(points.end(), extra.begin(), extra.end());
    Recompute();
}

void Path::CopyFrom(const Path& source)
{
    if (&source == this)
        return;
    kind = source.kind;
    closed = source.closed;
    precision = source.precision;
    points = source.points;
    Recompute();
}

template <class F>
void Path::TransformAboutCentre(F change)
{
    float cx, cy;
    GetCentre(&cx, &cy);
    Shift(-cx, -cy);
    for (PathPoint& p : points)
        change(p);
    Shift(cx, cy);
    Recompute();
}

void Path::Flip()
{
    TransformAboutCentre([](PathPoint& p) { p.y = -p.y; });
}

void Path::Mirror()
{
    TransformAboutCentre([](PathPoint& p) { p.x = -p.x; });
}

void Path::Rotate(float angle)
{
    const float r = angle * kPathPi / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    TransformAboutCentre([c, s](PathPoint& p) {
        const float x = c * p.x + s * p.y;
        p.y = c * p.y - s * p.x;
        p.x = x;
    });
}

void Path::Scale(float sx, float sy)
{
    TransformAboutCentre([sx, sy](PathPoint& p) {
        p.x *= sx;
        p.y *= sy;
    });
}

void Path::Shift(float dx, float dy)
{
    for (PathPoint& p : points) {
        p.x += dx;
        p.y += dy;
    }
    Recompute();
}

void Path::Reverse()
{
    if (points.size() < 2)
        return;
    std::reverse(points.begin(), points.end());
    Recompute();
}

void Path::SetKind(int32_t value)
{
    kind = value == 1 ? 1 : 0;
    Recompute();
}

void Path::SetClosed(bool value)
{
    closed = value;
    Recompute();
}

void Path::SetPrecision(int32_t value)
{
    precision = std::clamp(value, 0, 8);
    Recompute();
}

const PathPoint& Path::GetPoint(int32_t n) const
{
    static constexpr PathPoint kNone{0.0f, 0.0f, 1.0f};
    return n >= 0 && n < GetPointCount() ? points[size_t(n)] : kNone;
}

void Path::GetCentre(float* cx, float* cy) const
{
    if (points.empty()) {
        *cx = *cy = 0.0f;
        return;
    }
    float minX = 100000000.0f, minY = 100000000.0f, maxX = -100000000.0f, maxY = -100000000.0f;
    for (const PathPoint& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    *cx = (maxX + minX) / 2;
    *cy = (maxY + minY) / 2;
}

PathPoint Path::PositionAt(float position) const
{
    const size_t c = computed.size();
    if (c < 1)
        return {0.0f, 0.0f, 100.0f};
    const PathComputedPoint& first = computed.front();
    if (c == 1 || length == 0.0f)
        return {first.x, first.y, first.speed};
    position = std::clamp(position, 0.0f, 1.0f);
    if (position == 0.0f)
        return {first.x, first.y, first.speed};
    if (position == 1.0f)
        return {computed.back().x, computed.back().y, computed.back().speed};
    const float at = length * position;
    size_t a = 0;
    while (a + 2 < c && !(at < computed[a + 1].length))
        ++a;
    const PathComputedPoint& p = computed[a];
    const PathComputedPoint& q = computed[a + 1];
    const float d = q.length - p.length;
    if (d == 0.0f)
        return {p.x, p.y, p.speed};
    const float t = (at - p.length) / d;
    return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.speed + (q.speed - p.speed) * t};
}

void Path::Draw(float x, float y, bool absolute) const
{
    if (!absolute) {
        const PathPoint start = PositionAt(0.0f);
        x -= start.x;
        y -= start.y;
    }
    int32_t samples = int32_t(std::nearbyint(length * 0.25f)); // ties to even
    if (samples <= 0)
        return;
    if (closed)
        ++samples;
    const float z = Draw_GetCurrentDepth();
    const uint32_t colour = Draw_GetColour();
    auto* v = static_cast<DrawVertex16*>(GR_Batch_AllocVerts(PR_LINESTRIP, GR_GetWhiteTexture(), 16, samples));
    const float step = 1.0f / float(samples);
    float position = 0.0f; // a running sum, as the strip's spacing is defined
    for (int32_t k = 0; k < samples; ++k, position += step) {
        const PathPoint p = PositionAt(position);
        v[k] = {p.x + x, p.y + y, z, colour};
    }
}

void Path::LoadRecord(int32_t kindValue, bool closedValue, int32_t precisionValue, std::vector<PathPoint> list)
{
    kind = kindValue;
    closed = closedValue;
    precision = precisionValue;
    points = std::move(list);
    Recompute();
}

void Path::Recompute()
{
    computed.clear();
    if (kind == 1) {
        RecomputeSmooth();
    } else if (!points.empty()) {
        for (const PathPoint& p : points)
            Append(p);
        if (closed)
            Append(points.front());
    }
    length = 0.0f;
    for (size_t i = 1; i < computed.size(); ++i) {
        const float dx = computed[i].x - computed[i - 1].x, dy = computed[i].y - computed[i - 1].y;
        computed[i].length = computed[i - 1].length + std::sqrt(dx * dx + dy * dy);
    }
    if (!computed.empty()) {
        computed.front().length = 0.0f;
        length = computed.back().length;
    }
}

void Path::RecomputeSmooth()
{
    const int n = GetPointCount();
    if (n <= 0)
        return;
    if (!closed)
        Append(points.front());
    const int last = closed ? n - 1 : n - 3;
    for (int i = 0; i <= last; ++i) {
        const PathPoint& a = points[size_t(i % n)];
        const PathPoint& b = points[size_t((i + 1) % n)];
        const PathPoint& c = points[size_t((i + 2) % n)];
        Subdivide(precision, Mid(a, b), b, Mid(b, c));
    }
    // A closed path of precision 0 computes no curve point: it stays empty
    // rather than repeating a first point it does not have.
    if (closed) {
        if (!computed.empty())
            computed.push_back(computed.front());
    } else {
        Append(points.back());
    }
}

void Path::Subdivide(int depth, PathPoint p0, PathPoint p1, PathPoint p2)
{
    if (depth <= 0)
        return;
    const PathPoint m{(p0.x + 2 * p1.x + p2.x) / 4, (p0.y + 2 * p1.y + p2.y) / 4,
                      (p0.speed + 2 * p1.speed + p2.speed) / 4};
    if (SquaredDistance(p0, p1) > 16.0f)
        Subdivide(depth - 1, p0, Mid(p0, p1), m);
    Append(m);
    if (SquaredDistance(p1, p2) > 16.0f)
        Subdivide(depth - 1, m, Mid(p1, p2), p2);
}

// --- the path table -----------------------------------------------------------

namespace {

struct PathSlot {
    std::unique_ptr<Path> path;
    std::string name;
};

std::vector<PathSlot>& Table()
{
    static std::vector<PathSlot> table;
    return table;
}

std::string NewPathName(size_t index)
{
    char text[32];
    std::snprintf(text, sizeof text, "__newpath%zu", index);
    return text;
}

} // namespace

int32_t Path_Add()
{
    std::vector<PathSlot>& table = Table();
    const size_t index = table.size();
    table.push_back({std::make_unique<Path>(), NewPathName(index)});
    return int32_t(index);
}

int32_t Path_Duplicate(int32_t index)
{
    const Path* source = Path_Get(index);
    if (source == nullptr)
        return -1;
    const int32_t copy = Path_Add();
    Table()[size_t(copy)].path->CopyFrom(*source);
    return copy;
}

bool Path_Assign(int32_t destination, int32_t source)
{
    std::vector<PathSlot>& table = Table();
    const Path* from = Path_Get(source);
    if (from == nullptr || destination < 0 || size_t(destination) >= table.size())
        return false;
    if (destination == source) {
        Error_Report("ERROR: Can not assign a path to itself!");
        return false;
    }
    PathSlot& slot = table[size_t(destination)];
    if (!slot.path) {
        // A re-created path is named like a new one.
        slot.path = std::make_unique<Path>();
        slot.name = NewPathName(size_t(destination));
    }
    slot.path->CopyFrom(*from);
    return true;
}

bool Path_Delete(int32_t index)
{
    if (!Path_Exists(index))
        return false;
    PathSlot& slot = Table()[size_t(index)];
    slot.path.reset();
    std::string().swap(slot.name);
    return true;
}

Path* Path_Get(int32_t index)
{
    const std::vector<PathSlot>& table = Table();
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)].path.get() : nullptr;
}

bool Path_Exists(int32_t index) { return Path_Get(index) != nullptr; }

int32_t Path_FindByName(const char* name)
{
    const std::vector<PathSlot>& table = Table();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].path && table[i].name == name)
            return int32_t(i);
    return -1;
}

const char* Path_GetName(int32_t index)
{
    return Path_Exists(index) ? Table()[size_t(index)].name.c_str() : "<undefined>";
}

int32_t Path_Count()
{
    int32_t count = 0;
    for (const PathSlot& slot : Table())
        count += slot.path ? 1 : 0;
    return count;
}

void Path_FreeAll() { std::vector<PathSlot>().swap(Table()); }

void Path_ResetTable() { Path_FreeAll(); }

namespace {

// One PATH record into a new path; false when it leaves the image.
bool LoadRecord(const GameDataImage& image, uint32_t offset, size_t index, PathSlot* slot)
{
    static_assert(sizeof(PathPoint) == 12, "points are read as they lie in the record");
    uint32_t name, kind, closed, precision;
    int32_t count;
    const char* text = nullptr;
    if (!image.Has(offset, 20) || !image.Read(offset, &name) || !image.Read(offset + 4, &kind) ||
        !image.Read(offset + 8, &closed) || !image.Read(offset + 12, &precision) || !image.Read(offset + 16, &count) ||
        count < 0 || uint64_t(count) * 12u > image.size - offset - 20 || !image.Text(name, &text))
        return false;
    std::vector<PathPoint> points(static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(points.data(), image.data + offset + 20, size_t(count) * sizeof(PathPoint));
    slot->path = std::make_unique<Path>();
    slot->path->LoadRecord(int32_t(kind), closed != 0, int32_t(precision), std::move(points));
    // A record without a name text is named like a new path.
    slot->name = text != nullptr ? text : NewPathName(index);
    return true;
}

} // namespace

bool Path_LoadChunk(const uint8_t* data, uint32_t size, const GameDataImage& image)
{
    const GameDataSpan chunk{data, size};
    uint32_t count;
    GameDataSpan offsets;
    if (!chunk.List(0, &count, &offsets))
        return false;
    std::vector<PathSlot>& table = Table();
    table.clear();
    table.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = offsets.Word(i);
        if (offset != 0 && !LoadRecord(image, offset, i, &table[i]))
            return false;
    }
    return true;
}
