// Grid cells of every kind against a plain model that holds one value per
// cell and applies each operation one cell at a time: random grids where
// numbers (NaN and flagged ones too), strings, undefined, integers and bools
// meet the whole-row number loops; and values the collector must see, kept
// by a grid of numbers through collections, moves and copies.
#include "ds_support.h"

#include "core/random.h"
#include "value/convert.h"
#include "value/object_support.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The grid as one value per cell, every operation walked one cell at a time.
struct Model {
    int w = 0, h = 0;
    std::vector<RValue> cells;
    CDS_Grid* owner; // the grid whose proxy the cell operations use

    explicit Model(CDS_Grid* owner) : owner(owner) {}
    ~Model() { Release(); }
    void Release()
    {
        for (RValue& v : cells)
            RValue_FreeIfRef(&v);
        cells.clear();
    }
    RValue* At(int64_t x, int64_t y) { return &cells[size_t(x + y * w)]; }
    void Size(int nw, int nh)
    {
        std::vector<RValue> fresh(size_t(nw) * nh);
        for (RValue& v : fresh)
            RValue_FromReal(&v, 0);
        for (int y = 0; y < std::min(h, nh); ++y)
            for (int x = 0; x < std::min(w, nw); ++x)
                std::swap(fresh[size_t(x + y * nw)], *At(x, y));
        Release();
        cells = std::move(fresh);
        w = nw;
        h = nh;
    }
    void Put(int64_t x, int64_t y, const RValue* v) { DS_StoreAssign(&owner->proxy, DS_KIND_GRID, owner, At(x, y), v); }
};

// Kind word, flags and payload of a value as text.
std::string Describe(const RValue* v)
{
    std::string out = std::to_string(v->kind) + "/" + std::to_string(v->flags) + ":";
    if (RValue_Kind(v) == KIND_STRING)
        return out + RValue_StringText(v);
    uint64_t bits;
    std::memcpy(&bits, &v->real, 8);
    return out + std::to_string(bits);
}

class DsGridCells : public DsTest {
protected:
    // A value of a kind the grid keeps aside, or (more often) a number.
    static DsValue RandomValue()
    {
        static const double numbers[] = {0, 1, 2, -1, 0.5, 3, NAN, INFINITY};
        switch (Random_IRandom(14)) {
        case 0:
            return DsValue("a");
        case 1:
            return DsValue("bc");
        case 2:
            return DsValue();
        case 3:
            return Int64(5);
        case 4:
            return Bool(true);
        case 5: {
            DsValue flagged(2); // a number carrying attribute flags
            flagged.v.flags = 1;
            return flagged;
        }
        case 6: {
            DsValue marked(3); // a number marked as a nested list's id
            marked.v.kind |= DS_MARK_LIST;
            return marked;
        }
        default:
            return DsValue(numbers[Random_IRandom(8)]);
        }
    }

    void ExpectSame(CDS_Grid& g, Model& m, const std::string& step)
    {
        ASSERT_EQ(g.width, m.w) << step;
        ASSERT_EQ(g.height, m.h) << step;
        int64_t aside = 0;
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x) {
                RValue scratch;
                ASSERT_EQ(Describe(g.View(g.Index(x, y), &scratch)), Describe(m.At(x, y)))
                    << step << " at " << x << "," << y;
                aside += CDS_Grid::BoxTag(m.At(x, y)) != 0;
            }
        ASSERT_EQ(g.boxed, aside) << step;
    }
};

// Runs one call on the grid and its model's twin; both must raise the same.
template <class F, class G>
void Both(F&& onGrid, G&& onModel, const std::string& step)
{
    std::string a = RaisedMessage(onGrid), b = RaisedMessage(onModel);
    EXPECT_EQ(a, b) << step;
}

} // namespace

TEST_F(DsGridCells, MixedKindsMeetTheNumberLoopsAsTheCellWalkDoes)
{
    const double precisions[] = {1e-8, 0, 0.6, NAN};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Random_SetSeed(seed);
        g_DSPrecision = precisions[seed % 4];
        CDS_Grid g(11, 6), other(5, 5); // g: more than one band of 8 columns
        Model m(&g), mo(&other);
        m.Size(11, 6);
        mo.Size(5, 5);
        for (int step = 0; step < 120; ++step) {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            const int what = int(Random_IRandom(13));
            DsValue v = RandomValue();
            CDS_Grid& target = Random_IRandom(4) == 0 ? other : g;
            Model& mt = &target == &g ? m : mo;
            auto coord = [](int side) { return int32_t(Random_IRandom(side + 4)) - 2; };
            const int op = int(Random_IRandom(4)) + 1; // 4 changes nothing
            if (what <= 2 && mt.w > 0 && mt.h > 0) { // one cell: set, or an operation
                int x = int(Random_IRandom(mt.w)), y = int(Random_IRandom(mt.h));
                if (what == 0) {
                    target.Put(target.Index(x, y), &v.v);
                    mt.Put(x, y, &v.v);
                } else {
                    Both([&] { target.CellOp(op, target.Index(x, y), &v.v); },
                         [&] { DS_Grid_CellOp(&target, op, mt.At(x, y), &v.v); }, where);
                }
            } else if (what <= 4) { // a region or a disk, walked row by row
                DSGridArea a = Random_IRandom(2) ? target.Region(coord(mt.w), coord(mt.h), coord(mt.w), coord(mt.h))
                                                 : target.Disk(coord(mt.w), coord(mt.h), Random_Real(4));
                Both([&] { target.AreaOperation(op, a, &v.v); },
                     [&] {
                         for (int y = a.y0; y <= a.y1; ++y)
                             for (int x = a.x0; x <= a.x1; ++x)
                                 if (a.Contains(x, y))
                                     DS_Grid_CellOp(&target, op, mt.At(x, y), &v.v);
                     },
                     where);
            } else if (what <= 7) { // a region of a grid onto g, itself included
                CDS_Grid& source = Random_IRandom(2) ? other : g;
                Model& ms = &source == &g ? m : mo;
                int32_t x1 = coord(ms.w), y1 = coord(ms.h), x2 = coord(ms.w), y2 = coord(ms.h);
                int32_t xpos = coord(m.w), ypos = coord(m.h);
                Both([&] { g.GridRegionOperation(op, &source, x1, y1, x2, y2, xpos, ypos); },
                     [&] {
                         // The source as it was; columns outer, each walked away from the destination.
                         std::vector<RValue> snap(ms.cells.size());
                         for (size_t i = 0; i < snap.size(); ++i)
                             RValue_CopyInit(&snap[i], &ms.cells[i]);
                         int sxa = std::max(0, std::min(x1, x2)), sxb = std::min(ms.w - 1, std::max(x1, x2));
                         int sya = std::max(0, std::min(y1, y2)), syb = std::min(ms.h - 1, std::max(y1, y2));
                         int xs = xpos > sxa ? -1 : 1, ys = ypos > sya ? -1 : 1;
                         try {
                             for (int sx = xs > 0 ? sxa : sxb; sx >= sxa && sx <= sxb; sx += xs)
                                 for (int sy = ys > 0 ? sya : syb; sy >= sya && sy <= syb; sy += ys) {
                                     int64_t dx = int64_t(xpos) + sx - sxa, dy = int64_t(ypos) + sy - sya;
                                     if (dx >= 0 && dy >= 0 && dx < m.w && dy < m.h)
                                         DS_Grid_CellOp(&g, op, m.At(dx, dy), &snap[size_t(sx + sy * ms.w)]);
                                 }
                         } catch (...) {
                             for (RValue& s : snap)
                                 RValue_FreeIfRef(&s);
                             throw;
                         }
                         for (RValue& s : snap)
                             RValue_FreeIfRef(&s);
                     },
                     where);
            } else if (what == 8) { // resize, sort, shuffle
                const int kind = int(Random_IRandom(3));
                if (kind == 0) {
                    int nw = int(Random_IRandom(13)), nh = int(Random_IRandom(8));
                    target.Resize(nw, nh);
                    mt.Size(nw, nh);
                } else if (kind == 1) {
                    int column = int(Random_IRandom(mt.w + 1)), dir = Random_IRandom(2) ? 1 : -1;
                    target.Sort(column, dir);
                    if (column < mt.w && mt.h > 0) {
                        std::vector<int32_t> rows(size_t(mt.h));
                        for (int j = 0; j < mt.h; ++j)
                            rows[size_t(j)] = j;
                        DS_Sort(rows.data(), mt.h, [&](int32_t a, int32_t b) {
                            return DS_Compare(mt.At(column, a), mt.At(column, b)) * dir < 0;
                        });
                        std::vector<RValue> moved(mt.cells.size());
                        for (int j = 0; j < mt.h; ++j)
                            for (int x = 0; x < mt.w; ++x)
                                moved[size_t(x + j * mt.w)] = *mt.At(x, rows[size_t(j)]);
                        mt.cells = std::move(moved);
                    }
                } else {
                    uint32_t s = Random_IRandom(1000);
                    Random_SetSeed(s);
                    target.Shuffle();
                    Random_SetSeed(s);
                    for (int64_t i = 0, n = int64_t(mt.w) * mt.h * 8; i < n && mt.w > 0 && mt.h > 0; ++i) {
                        int xa = int(Random_IRandom(mt.w)), xb = int(Random_IRandom(mt.w));
                        int ya = int(Random_IRandom(mt.h)), yb = int(Random_IRandom(mt.h));
                        std::swap(*mt.At(xa, ya), *mt.At(xb, yb));
                    }
                }
            } else if (what == 9 || what == 12) { // clear (to a number more often), or a copy of the other grid
                if (what == 12)
                    v = DsValue(double(Random_IRandom(5)));
                if (what == 12 || Random_IRandom(2)) {
                    target.Clear(&v.v);
                    for (int i = 0; i < mt.w * mt.h; ++i)
                        mt.Put(i % mt.w, i / mt.w, &v.v);
                } else {
                    CDS_Grid& from = &target == &g ? other : g;
                    Model& mf = &from == &g ? m : mo;
                    target.Assign(&from);
                    mt.Release();
                    mt.w = 0;
                    mt.h = 0;
                    mt.Size(mf.w, mf.h);
                    for (int i = 0; i < mf.w * mf.h; ++i)
                        mt.Put(i % mf.w, i / mf.w, &mf.cells[size_t(i)]);
                }
            } else { // the reads (10, 11): extremes, sums, means and searches
                DSGridArea a = Random_IRandom(2) ? target.Region(coord(mt.w), coord(mt.h), coord(mt.w), coord(mt.h))
                                                 : target.Disk(coord(mt.w), coord(mt.h), Random_Real(4));
                auto walk = [&](auto&& visit) {
                    for (int x = a.x0; x <= a.x1; ++x)
                        for (int y = a.y0; y <= a.y1; ++y)
                            if (a.Contains(x, y) && !visit(x, y, mt.At(x, y)))
                                return;
                };
                for (int sign : {1, -1}) {
                    DsValue got(-7), want(-7);
                    target.GetExtreme(&got.v, a, sign, "");
                    const RValue* best = nullptr;
                    walk([&](int, int, const RValue* c) {
                        if (best == nullptr || DS_Compare(best, c) * sign < 0)
                            best = c;
                        return true;
                    });
                    if (best != nullptr)
                        RValue_Assign(&want.v, best);
                    EXPECT_EQ(Describe(&got.v), Describe(&want.v)) << where << " sign " << sign;
                }
                DsValue got, want;
                double sum = 0, n = 0;
                walk([&](int, int, const RValue* c) {
                    if (c->kind == KIND_NUMBER)
                        sum += c->real, ++n;
                    return true;
                });
                target.GetPlainSum(&got.v, a, true);
                RValue_FromReal(&want.v, n > 0 ? sum / n : 0.0);
                EXPECT_EQ(Describe(&got.v), Describe(&want.v)) << where;
                target.GetPlainSum(&got.v, a, false);
                RValue_FromReal(&want.v, sum);
                EXPECT_EQ(Describe(&got.v), Describe(&want.v)) << where;
                // Every cell read as the argument reader reads a number.
                std::string raised = RaisedMessage([&] { target.GetSum(&got.v, a); });
                sum = 0;
                std::string modelRaised = RaisedMessage([&] {
                    walk([&](int, int, const RValue* c) {
                        sum += c->kind == KIND_NUMBER ? c->real : RValue_GetDoubleArg(c, 0);
                        return true;
                    });
                });
                EXPECT_EQ(raised.empty(), modelRaised.empty()) << where << " " << raised << " / " << modelRaised;
                if (raised.empty()) {
                    RValue_FromReal(&want.v, sum);
                    EXPECT_EQ(Describe(&got.v), Describe(&want.v)) << where;
                }
                double found = -1;
                walk([&](int x, int, const RValue* c) {
                    if (!DS_Equal(c, &v.v))
                        return true;
                    found = x;
                    return false;
                });
                target.ValueFind(&got.v, a, &v.v, 0);
                RValue_FromReal(&want.v, found);
                EXPECT_EQ(Describe(&got.v), Describe(&want.v)) << where;
            }
            ExpectSame(g, m, where);
            ExpectSame(other, mo, where + " (other)");
            if (HasFatalFailure())
                return;
        }
    }
}

// A grid of plain numbers passes over whole bands of columns that cannot
// hold a new best: the result must still be the first best of the column
// walk, wherever it lies, with ties within the precision, NaN, infinities and
// zeros of both signs (equal, told apart by their bits).
TEST_F(DsGridCells, ExtremesOfPlainNumbersAreThoseOfTheColumnWalk)
{
    static const double values[] = {0, 1, 1 + 1e-9, -2, 7, 7.5, NAN, INFINITY, -INFINITY, -0.0};
    const double precisions[] = {1e-8, 0, 0.6, NAN};
    CDS_Grid g(29, 7);
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        Random_SetSeed(seed);
        g_DSPrecision = precisions[seed % 4];
        const int kinds = 2 + int(Random_IRandom(9)); // few values: many ties
        for (int64_t i = 0; i < g.CellCount(); ++i) {
            const double v = values[Random_IRandom(kinds)];
            g.PutNumber(i, Random_IRandom(3) == 0 ? v + Random_IRandom(4) : v);
        }
        DSGridArea a = g.Region(int32_t(Random_IRandom(33)) - 2, int32_t(Random_IRandom(9)) - 1,
                                int32_t(Random_IRandom(33)) - 2, int32_t(Random_IRandom(9)) - 1);
        for (int sign : {1, -1}) {
            RValue scratch;
            const RValue* best = nullptr;
            DsValue bestCopy;
            for (int x = a.x0; x <= a.x1; ++x)
                for (int y = a.y0; y <= a.y1; ++y) {
                    const RValue* cell = g.View(g.Index(x, y), &scratch);
                    if (best == nullptr || DS_Compare(&bestCopy.v, cell) * sign < 0) {
                        best = cell;
                        bestCopy = DsValue(*cell);
                    }
                }
            DsValue got(-99), want(-99);
            if (best != nullptr)
                want = bestCopy;
            g.GetExtreme(&got.v, a, sign, "");
            ASSERT_EQ(Describe(&got.v), Describe(&want.v)) << "seed " << seed << " sign " << sign;
        }
    }
}

namespace {
class DsGridCollector : public CollectorTest {
protected:
    DsGridCollector() { DS_FreeTables(); }
    ~DsGridCollector() override { DS_FreeTables(); }
    static void Collect()
    {
        for (int i = 0; i < 3; ++i)
            GC_Step(4);
    }
};
} // namespace

// A struct in one cell of a grid of numbers stays alive while some cell of
// some grid holds it, through moves and copies, and goes once numbers take
// its place.
TEST_F(DsGridCollector, ReferencesAmongNumbersLiveThroughMovesAndCopies)
{
    static CDS_Grid g(20, 20), copy(1, 1);
    TBObjectBase* s = NewStruct();
    CWeakRef* w = Watch(s);
    RValue v;
    RValue_FromCachedObject(&v, s);
    DsValue one(1), seven(7);
    g.Clear(&one.v);
    g.CellOperation(0, DS_GRID_SET, 13, 17, &v);
    Collect();
    ASSERT_TRUE(Alive(w));
    struct Step {
        const char* name;
        void (*run)();
    };
    const Step steps[] = {
        {"add to the rows of numbers", [] { g.AreaOperation(DS_GRID_ADD, g.Region(0, 0, 19, 10), DsValue(2).Ptr()); }},
        {"sort", [] { g.Sort(0, -1); }},
        {"shuffle", [] { g.Shuffle(); }},
        {"resize", [] { g.Resize(25, 22); }},
        {"copy region", [] { g.GridRegionOperation(DS_GRID_SET, &g, 0, 0, 24, 21, 1, 1); }},
        {"copy", [] { copy.Assign(&g); }},
    };
    for (const Step& step : steps) {
        step.run();
        Collect();
        ASSERT_TRUE(Alive(w)) << step.name;
    }
    // The copy's cells hold it when g lets go.
    g.Clear(&seven.v);
    Collect();
    EXPECT_TRUE(Alive(w)); // the copy's cells
    EXPECT_EQ(g.boxed, 0);
    copy.AreaOperation(DS_GRID_SET, copy.Region(0, 0, 30, 30), &seven.v);
    EXPECT_EQ(copy.boxed, 0);
    Collect();
    EXPECT_FALSE(Alive(w));
    g.FreeCells();
    copy.FreeCells();
}
