#include "core/collision.h"
#include "core/options.h"
#include "core/rollback.h"
#include "core/spatial_index.h"

#include "instance_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {

// Stand-ins for instances: the tree never looks behind its pointers.
CInstance* Token(int k)
{
    return reinterpret_cast<CInstance*>(uintptr_t(k + 1) * 16);
}

bool Contains(const RTreeRect& outer, const RTreeRect& inner)
{
    return outer.minX <= inner.minX && outer.minY <= inner.minY && inner.maxX <= outer.maxX &&
           inner.maxY <= outer.maxY;
}

// Checks node fill, levels and covers; gathers the leaf entries.
void CheckNode(const RTreeNode* node, bool isRoot, std::multiset<CInstance*>* entries)
{
    ASSERT_LE(node->count, kRTreeMaxBranches);
    if (!isRoot) {
        ASSERT_GE(node->count, kRTreeMinBranches);
    }
    for (int i = 0; i < node->count; ++i) {
        const RTreeBranch& b = node->branch[i];
        if (node->level == 0) {
            entries->insert(b.instance);
            continue;
        }
        ASSERT_EQ(b.child->level, node->level - 1);
        for (int j = 0; j < b.child->count; ++j)
            ASSERT_TRUE(Contains(b.rect, b.child->branch[j].rect));
        CheckNode(b.child, false, entries);
    }
}

bool Collect(CInstance* i, void* context)
{
    static_cast<std::set<CInstance*>*>(context)->insert(i);
    return true;
}

RTreeRect RandomBox(std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(-500.0f, 500.0f), size(0.0f, 40.0f);
    const float x = pos(rng), y = pos(rng);
    return {x, y, x + size(rng), y + size(rng)};
}

} // namespace

TEST(RTreeTest, SeventhEntrySplitsTheRootLeaf)
{
    RTree tree(1024);
    for (int k = 0; k < 6; ++k)
        tree.Insert({float(k * 10), 0, float(k * 10 + 5), 5}, Token(k));
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.Root()->count, 6);
    tree.Insert({60, 0, 65, 5}, Token(6));
    const RTreeNode* root = tree.Root();
    ASSERT_EQ(root->level, 1);
    ASSERT_EQ(root->count, 2);
    EXPECT_GE(root->branch[0].child->count, 2);
    EXPECT_GE(root->branch[1].child->count, 2);
    EXPECT_EQ(root->branch[0].child->count + root->branch[1].child->count, 7);
}

TEST(RTreeTest, TouchingEdgesMeetAndRemoveReportsMissing)
{
    RTree tree(4);
    tree.Insert({0, 0, 10, 10}, Token(0));
    const float min[2] = {10, 10}, max[2] = {20, 20};
    EXPECT_EQ(tree.Search(min, max, nullptr, nullptr), 1);
    const float min2[2] = {10.01f, 0}, max2[2] = {20, 20};
    EXPECT_EQ(tree.Search(min2, max2, nullptr, nullptr), 0);
    EXPECT_TRUE(tree.Remove({0, 0, 10, 10}, Token(1)));
    EXPECT_FALSE(tree.Remove({0, 0, 10, 10}, Token(0)));
    EXPECT_EQ(tree.Root()->count, 0);
}

// The meet test against the rule it answers in lanes, one edge at a time:
// touching edges, each edge apart alone, signed zeros, NaN in every place
// (no comparison with NaN holds, so a NaN edge is never apart), infinities,
// rectangles turned inside out.
TEST(RTreeTest, MeetAnswersAsTheEdgeByEdgeRule)
{
    auto rule = [](const RTreeRect& a, const RTreeRect& b) {
        return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const RTreeRect base{0, 0, 10, 10};
    const std::vector<RTreeRect> others = {
        {10, 10, 20, 20},      {10.01f, 0, 20, 10},   {0, 10.01f, 10, 20},
        {-20, 0, -0.01f, 10},  {0, -20, 10, -0.01f},  {-0.0f, -0.0f, -0.0f, -0.0f},
        {2, 2, 3, 3},          {-inf, -inf, inf, inf}, {inf, 0, inf, 10},
        {5, 5, 1, 1},          {20, 0, 30, 10},       {0, 20, 10, 30},
        {-30, -30, -20, -20},
    };
    float RTreeRect::*const edges[] = {&RTreeRect::minX, &RTreeRect::minY, &RTreeRect::maxX, &RTreeRect::maxY};
    std::vector<std::pair<RTreeRect, RTreeRect>> pairs;
    for (const RTreeRect& o : others) {
        pairs.push_back({base, o});
        pairs.push_back({o, base});
        for (float RTreeRect::*edge : edges) {
            RTreeRect withNan = o;
            withNan.*edge = nan;
            pairs.push_back({base, withNan});
            pairs.push_back({withNan, base});
        }
    }
    int meets = 0, apart = 0;
    for (const auto& [a, b] : pairs) {
        EXPECT_EQ(RTreeRect_Meet(a, b), rule(a, b))
            << a.minX << "," << a.minY << "," << a.maxX << "," << a.maxY << " / " << b.minX << "," << b.minY << ","
            << b.maxX << "," << b.maxY;
        (rule(a, b) ? meets : apart)++;
    }
    EXPECT_GT(meets, 0);
    EXPECT_GT(apart, 0);
}

// Thousands of random inserts, moves and removals (a small node block makes
// the pool grow and reuse nodes), the tree checked against a brute-force scan.
TEST(RTreeTest, KeepsInvariantsAgainstBruteForce)
{
    std::mt19937 rng(12345);
    RTree tree(8);
    std::vector<RTreeRect> boxes(3000);
    std::vector<bool> present(boxes.size(), false);
    auto verify = [&] {
        std::multiset<CInstance*> entries;
        CheckNode(tree.Root(), true, &entries);
        std::multiset<CInstance*> expected;
        for (size_t k = 0; k < boxes.size(); ++k)
            if (present[k])
                expected.insert(Token(int(k)));
        ASSERT_EQ(entries, expected);
        for (int q = 0; q < 20; ++q) {
            const RTreeRect r = RandomBox(rng);
            const float min[2] = {r.minX, r.minY}, max[2] = {r.maxX + 60, r.maxY + 60};
            std::set<CInstance*> found;
            const int32_t hits = tree.Search(min, max, Collect, &found);
            std::set<CInstance*> brute;
            const RTreeRect query{min[0], min[1], max[0], max[1]};
            for (size_t k = 0; k < boxes.size(); ++k)
                if (present[k] && RTreeRect_Meet(boxes[k], query))
                    brute.insert(Token(int(k)));
            ASSERT_EQ(found, brute);
            ASSERT_EQ(size_t(hits), brute.size());
        }
    };
    for (size_t k = 0; k < boxes.size(); ++k) {
        boxes[k] = RandomBox(rng);
        tree.Insert(boxes[k], Token(int(k)));
        present[k] = true;
    }
    verify();
    std::uniform_int_distribution<size_t> pick(0, boxes.size() - 1);
    for (int round = 0; round < 6000; ++round) {
        const size_t k = pick(rng);
        if (present[k]) {
            ASSERT_FALSE(tree.Remove(boxes[k], Token(int(k))));
            if (round % 3 == 0) { // a move
                boxes[k] = RandomBox(rng);
                tree.Insert(boxes[k], Token(int(k)));
            } else {
                present[k] = false;
            }
        } else {
            boxes[k] = RandomBox(rng);
            tree.Insert(boxes[k], Token(int(k)));
            present[k] = true;
        }
        if (round % 1000 == 999)
            verify();
    }
    for (size_t k = 0; k < boxes.size(); ++k)
        if (present[k]) {
            ASSERT_FALSE(tree.Remove(boxes[k], Token(int(k))));
            present[k] = false;
        }
    verify();
    EXPECT_EQ(tree.Root()->level, 0);
}

// The grid beside the tree answers queries that meet at most one entry; every
// answer must be the tree walk's, hit for hit and in order. Boxes of every
// shape the grid treats apart: small ones across cell edges, ones wider than
// its cells, far-away ones sharing slots, infinite, NaN and inside-out ones,
// an instance entered twice, removals found only under the tree's cover.
TEST(RTreeTest, SearchAnswersAsTheTreeWalk)
{
    std::mt19937 rng(777);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    auto box = [&rng, inf, nan](int kind) -> RTreeRect {
        std::uniform_int_distribution<int> cell(-6, 6), edge(0, 64);
        const float x = float(cell(rng) * 64 + edge(rng)), y = float(cell(rng) * 64 + edge(rng));
        const float w = float(edge(rng) / 2), h = float(edge(rng) / 2);
        switch (kind) {
        case 0: return {x, y, x + 300, y + 20}; // wider than the grid holds
        case 1: return {x + 8192, y - 16384, x + 8192 + w, y - 16384 + h}; // shares slots with nearby cells
        case 2: return {x, -inf, x + w, y};
        case 3: return {x + w + 1, y, x, y + h}; // turned inside out: still meets what straddles it
        case -1: return {x, y, nan, y + h};
        default: return {x, y, x + w, y + h};
        }
    };
    using Hits = std::vector<CInstance*>;
    auto append = [](CInstance* i, void* c) { static_cast<Hits*>(c)->push_back(i); return true; };
    auto first = [](CInstance* i, void* c) { static_cast<Hits*>(c)->push_back(i); return false; };
    RTree tree(16);
    std::vector<std::pair<RTreeRect, CInstance*>> in;
    std::uniform_int_distribution<int> kind(0, 50), op(0, 9), token(0, 60); // tokens repeat: instances entered twice
    int oneHit = 0;
    for (int round = 0; round < 4000; ++round) {
        if (op(rng) < 6 || in.empty()) {
            // One NaN entry, under its own token, for a while.
            const RTreeRect r = box(round == 2000 ? -1 : kind(rng));
            const int k = round == 2000 ? 100 : in.size() > 150 ? -1 : token(rng);
            if (k >= 0) {
                tree.Insert(r, Token(k));
                in.push_back({r, Token(k)});
            }
        }
        if (!in.empty() && op(rng) < 3) {
            // Half the removals name a box the entry does not have: found under the cover.
            const size_t k = std::uniform_int_distribution<size_t>(0, in.size() - 1)(rng);
            tree.Remove(op(rng) < 5 ? in[k].first : tree.Cover(), in[k].second);
            in.erase(in.begin() + std::ptrdiff_t(k));
        }
        const int shape = op(rng);
        const RTreeRect q = box(shape < 7 ? 4 : shape < 8 ? 3 : kind(rng) - 1);
        const float min[2] = {q.minX, q.minY}, max[2] = {q.maxX, q.maxY};
        for (auto visit : {+append, +first}) {
            Hits fast, walk;
            ASSERT_EQ(tree.Search(min, max, visit, &fast), tree.SearchNodes(min, max, visit, &walk));
            ASSERT_EQ(fast, walk);
            oneHit += fast.size() == 1 && visit == +append;
        }
    }
    EXPECT_GT(oneHit, 100);
}

// The grid's probe on queries one and two quarter rows tall (16 pixels a
// quarter) beside one entry: a query finds an entry in its last row as in its
// first, and one row tall it finds nothing in the row after it.
TEST(RTreeTest, ProbeReadsTheFirstAndLastQuarterRows)
{
    RTree tree(16);
    const RTreeRect entry{40, 40, 44, 44}; // quarter row 2
    tree.Insert(entry, Token(1));
    const struct {
        float top, bottom;
        int32_t probed;
    } kCases[] = {
        {24, 30, 0},  // row 1 alone, the entry in the row after it
        {40, 41, 1},  // row 2 alone
        {24, 40, 1},  // rows 1 and 2: the entry in the last
        {44, 50, 1},  // rows 2 and 3: in the first
        {48, 60, 0},  // row 3 alone, the entry in the row before it
        {8, 40, 1},   // rows 0 to 2: the rows' walk
    };
    for (const auto& c : kCases) {
        CInstance* hit = nullptr;
        EXPECT_EQ(tree.Probe(RTreeRect{40, c.top, 44, c.bottom}, &hit), c.probed) << c.top << ".." << c.bottom;
        EXPECT_EQ(hit, c.probed == 1 ? Token(1) : nullptr) << c.top << ".." << c.bottom;
    }
}

// A query across two to four cells reads only the cells whose quarters the
// rows show taken, and counts an entry in the cell of its first common
// quarter alone: its probe is the count of entries meeting it (0, 1 with
// that entry, -1 for more), whether the entries lie in one of its cells,
// across the edges between them, start in a later cell beside another
// cell's entry, sit at negative places, or share the slots with a far twin
// (the first slots repeat every 64 cells).
TEST(RTreeTest, ProbeAcrossCellsCountsEachEntryOnce)
{
    struct Layout {
        const char* name;
        std::vector<RTreeRect> entries;
    };
    const Layout layouts[] = {
        {"one cell's middle", {{20, 20, 30, 30}}},
        {"across the edge between two", {{56, 20, 70, 30}}},
        {"across the corner of four", {{56, 56, 70, 70}}},
        {"on the edge's last quarter", {{60, 20, 63, 30}}},
        {"side by side across the edge", {{50, 20, 60, 30}, {66, 24, 76, 34}}},
        {"one above the other across the edge", {{20, 50, 30, 60}, {24, 66, 34, 76}}},
        {"one across, one after it", {{56, 20, 70, 30}, {72, 40, 80, 50}}},
        {"one across down, one below it", {{20, 56, 30, 70}, {40, 72, 50, 80}}},
        {"three cells apart", {{10, 10, 20, 20}, {140, 10, 150, 20}, {10, 140, 20, 150}, {140, 140, 150, 150}}},
        {"negative places", {{-70, -70, -56, -56}, {-10, -70, 6, -60}, {-70, -4, -60, 4}}},
        {"a far twin in the same slots", {{56, 20, 70, 30}, {56 + 4096, 40, 70 + 4096, 50}, {4100, 60, 4110, 70}}},
    };
    const float sizes[] = {6, 20, 70, 150};
    int counted[3] = {};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        RTree tree(16);
        for (size_t k = 0; k < l.entries.size(); ++k)
            tree.Insert(l.entries[k], Token(int(k)));
        for (const float w : sizes)
            for (const float h : sizes)
                for (float y = -100; y <= 150; y += 6)
                    for (float x = -100; x <= 150; x += 6) {
                        const RTreeRect q{x, y, x + w, y + h};
                        int meeting = 0;
                        CInstance* one = nullptr;
                        for (size_t k = 0; k < l.entries.size(); ++k)
                            if (RTreeRect_Meet(q, l.entries[k])) {
                                ++meeting;
                                one = Token(int(k));
                            }
                        CInstance* hit = nullptr;
                        const int32_t probed = tree.Probe(q, &hit);
                        ASSERT_EQ(probed, meeting > 1 ? -1 : meeting) << x << ", " << y << " " << w << " x " << h;
                        if (meeting == 1) {
                            ASSERT_EQ(hit, one) << x << ", " << y << " " << w << " x " << h;
                        }
                        ++counted[std::min(meeting, 2)];
                    }
    }
    EXPECT_GT(counted[1], 1000);
    EXPECT_GT(counted[2], 100);
}

// Emptying a tree in place keeps its first block of nodes: after it the same
// inserts must build the same tree as a new one, node for node, and every
// query answer as the new one's. Trees emptied when just made, after entries
// and removals (nodes on the free chain), across several blocks, and after
// the grid beside it grew its slots.
bool SameNodes(const RTreeNode* a, const RTreeNode* b)
{
    if (a->count != b->count || a->level != b->level)
        return false;
    for (int i = 0; i < a->count; ++i) {
        const RTreeBranch &x = a->branch[i], &y = b->branch[i];
        if (std::memcmp(&x.rect, &y.rect, sizeof x.rect) != 0 || x.instance != y.instance)
            return false;
        if (a->level > 0 && !SameNodes(x.child, y.child))
            return false;
    }
    return true;
}

TEST(RTreeTest, EmptiedTreeBuildsAsANewOne)
{
    struct Case {
        int blockSize, before, removed, after;
        int clears = 1;
    } const cases[] = {
        {1024, 0, 0, 50},    // emptied as made
        {1024, 300, 100, 300}, // free chain
        {4, 500, 0, 200},    // several blocks given back
        {64, 9000, 3000, 500}, // the grid had grown
        {16, 40, 40, 0},     // emptied after everything was removed, nothing after
        {1024, 300, 0, 300, 2}, // emptied twice: the second finds the grid as made
        {64, 9000, 0, 500, 3},  // grown, then emptied three times
    };
    using Hits = std::vector<CInstance*>;
    auto append = [](CInstance* i, void* c) { static_cast<Hits*>(c)->push_back(i); return true; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.blockSize << ", " << c.before << " before");
        std::mt19937 rng(uint32_t(c.before + 1));
        std::uniform_int_distribution<int> cell(0, 299), edge(0, 63), size(0, 90);
        auto box = [&] {
            const float x = float(cell(rng) * 64 + edge(rng)), y = float(cell(rng) * 64 + edge(rng));
            return RTreeRect{x, y, x + float(size(rng)), y + float(size(rng))};
        };
        RTree emptied(c.blockSize), fresh(c.blockSize);
        std::vector<RTreeRect> first;
        for (int k = 0; k < c.before; ++k) {
            first.push_back(box());
            emptied.Insert(first.back(), Token(k));
        }
        for (int k = 0; k < c.removed; ++k)
            ASSERT_FALSE(emptied.Remove(first[size_t(k)], Token(k)));
        for (int k = 0; k < c.clears; ++k)
            emptied.Clear();
        EXPECT_EQ(emptied.Root()->count, 0);
        EXPECT_EQ(emptied.Root()->level, 0);
        for (int k = 0; k < c.after; ++k) {
            const RTreeRect r = box();
            emptied.Insert(r, Token(k));
            fresh.Insert(r, Token(k));
        }
        EXPECT_TRUE(SameNodes(emptied.Root(), fresh.Root()));
        for (int q = 0; q < 500; ++q) {
            const RTreeRect r = q < int(first.size()) ? first[size_t(q)] : box();
            const float min[2] = {r.minX, r.minY}, max[2] = {r.maxX, r.maxY};
            Hits a, b;
            ASSERT_EQ(emptied.Search(min, max, append, &a), fresh.Search(min, max, append, &b));
            ASSERT_EQ(a, b);
        }
    }
}

// The grid's slots grow as entries outnumber them, every entry placed again:
// queries still answer as the tree walk before, across and after each growth,
// with boxes across cell edges, far-apart cells, an instance entered twice
// with the same box, and removals after the growth.
TEST(RTreeTest, GridGrowsWithItsEntriesAndAnswersAsTheTreeWalk)
{
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> cell(0, 399), edge(0, 63), size(0, 40);
    auto box = [&] {
        const float x = float(cell(rng) * 64 + edge(rng)), y = float(cell(rng) * 64 + edge(rng));
        return RTreeRect{x, y, x + float(size(rng)), y + float(size(rng))};
    };
    using Hits = std::vector<CInstance*>;
    auto append = [](CInstance* i, void* c) { static_cast<Hits*>(c)->push_back(i); return true; };
    RTree tree(64);
    std::vector<std::pair<RTreeRect, CInstance*>> in;
    int oneHit = 0;
    auto check = [&](int queries) {
        for (int q = 0; q < queries; ++q) {
            const RTreeRect r = q % 4 == 0 && !in.empty() ? in[size_t(q) % in.size()].first : box();
            const float min[2] = {r.minX, r.minY}, max[2] = {r.maxX, r.maxY};
            Hits fast, walk;
            ASSERT_EQ(tree.Search(min, max, append, &fast), tree.SearchNodes(min, max, append, &walk));
            ASSERT_EQ(fast, walk);
            oneHit += fast.size() == 1;
        }
    };
    for (int k = 0; k < 40000; ++k) {
        const RTreeRect r = box();
        tree.Insert(r, Token(k));
        in.push_back({r, Token(k)});
        if (k % 50 == 0) { // the same instance and box twice
            tree.Insert(r, Token(k));
            in.push_back({r, Token(k)});
        }
        if (k % 2500 == 0) {
            ASSERT_NO_FATAL_FAILURE(check(200));
        }
    }
    ASSERT_NO_FATAL_FAILURE(check(2000));
    std::shuffle(in.begin(), in.end(), rng);
    for (size_t k = 0; k < in.size() / 2; ++k)
        ASSERT_FALSE(tree.Remove(in[k].first, in[k].second));
    in.erase(in.begin(), in.begin() + std::ptrdiff_t(in.size() / 2));
    ASSERT_NO_FATAL_FAILURE(check(2000));
    EXPECT_GT(oneHit, 1000);
}

// A slot holds its chain's first entry and reads the rest only where their
// quarters meet the query's: entries crowded into one cell, in quarters of
// their own, shared and across the cell's edge, the same instance and box
// twice, then removals of the slot's own entry, of the chain's last and of
// one between; after each step a query at every quarter of the cell and
// across its edges answers as the tree walk, hit for hit and in order.
TEST(RTreeTest, ACrowdedCellAnswersAsTheTreeWalkAfterEachChange)
{
    struct Step {
        bool add;
        int token;
        RTreeRect rect;
    } const steps[] = {
        {true, 0, {4, 4, 12, 12}},     // quarter (0, 0) alone
        {true, 1, {36, 4, 44, 12}},    // quarter (2, 0)
        {true, 2, {20, 20, 40, 40}},   // four quarters in the middle
        {true, 3, {52, 52, 70, 60}},   // across into the next cell
        {true, 4, {36, 4, 44, 12}},    // a second instance on quarter (2, 0)
        {true, 4, {36, 4, 44, 12}},    // and that instance and box again
        {false, 4, {36, 4, 44, 12}},   // the slot's own entry goes, its twin stays
        {true, 5, {4, 52, 12, 60}},    // quarter (0, 3)
        {false, 0, {4, 4, 12, 12}},    // the chain's last
        {false, 2, {20, 20, 40, 40}},  // one between
        {false, 5, {4, 52, 12, 60}},   // the slot's own entry again
        {false, 4, {36, 4, 44, 12}},
        {false, 1, {36, 4, 44, 12}},
        {false, 3, {52, 52, 70, 60}},  // empty again
        {true, 6, {24, 24, 28, 28}},
    };
    using Hits = std::vector<CInstance*>;
    auto append = [](CInstance* i, void* c) { static_cast<Hits*>(c)->push_back(i); return true; };
    auto first = [](CInstance* i, void* c) { static_cast<Hits*>(c)->push_back(i); return false; };
    RTree tree(16);
    int meetingOne = 0, meetingMore = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.add ? "add " : "remove ") << s.token);
        if (s.add)
            tree.Insert(s.rect, Token(s.token));
        else
            ASSERT_FALSE(tree.Remove(s.rect, Token(s.token)));
        for (float y = -8; y <= 72; y += 8)
            for (float x = -8; x <= 72; x += 8) {
                const float min[2] = {x, y}, max[2] = {x + 6, y + 6};
                for (auto visit : {+append, +first}) {
                    Hits fast, walk;
                    const int32_t hits = tree.Search(min, max, visit, &fast);
                    ASSERT_EQ(hits, tree.SearchNodes(min, max, visit, &walk)) << x << ", " << y;
                    ASSERT_EQ(fast, walk) << x << ", " << y;
                    meetingOne += hits == 1;
                    meetingMore += hits > 1;
                }
            }
    }
    EXPECT_GT(meetingOne, 100);
    EXPECT_GT(meetingMore, 10);
}

// --- instances in the index and their collision tests --------------------------------------------

class CollisionTest : public InstanceTest {
protected:
    CollisionTest()
    {
        LoadObjects({NamedObject("obj_wall"), NamedObject("obj_ball")});
        AddSprite(0, Square(1, 16, 0));
        Object_Lookup(0)->flags |= OBJECT_COLLISION_EVENTS;
        Object_Lookup(1)->flags |= OBJECT_COLLISION_EVENTS;
        RTree_Reset();
        savedOptions_ = g_Options.flags;
    }
    ~CollisionTest() override
    {
        g_Options.flags = savedOptions_;
        RTree_Reset();
    }
    CInstance* Box(float x, float y, int32_t object = 0)
    {
        CInstance* i = Make(object, x, y);
        i->SetSprite(0);
        i->Compute_BoundingBox(false);
        return i;
    }
    static void SetInteger(bool on)
    {
        const uint64_t bit = uint64_t(1) << OptionBit_CollisionCompat;
        g_Options.flags = on ? g_Options.flags | bit : g_Options.flags & ~bit;
    }
    uint64_t savedOptions_ = 0;
};

TEST_F(CollisionTest, MovedInstancesAreIndexedBeforeAQuery)
{
    CInstance* a = Box(0, 0);
    CInstance* b = Box(100, 0);
    a->RefreshCollisionList();
    b->RefreshCollisionList();
    EXPECT_TRUE(SpatialIndex_OnMovedList(a));
    EXPECT_TRUE(SpatialIndex_OnCandidateList(b));
    std::set<CInstance*> found;
    EXPECT_EQ(SpatialIndex_Query({90, 0, 95, 5}, Collect, &found), 0);
    EXPECT_EQ(SpatialIndex_MovedFirst(), nullptr);
    EXPECT_NE(a->flags & INSTANCE_IN_SPATIAL_INDEX, 0u);
    b->SetPosition(50, 0); // moves onto the list; the next query finds it at its new place
    EXPECT_EQ(SpatialIndex_Query({60, 5, 61, 6}, Collect, &found), 1);
    EXPECT_EQ(found, std::set<CInstance*>{b});
    b->RemoveFromSpatialIndex();
    EXPECT_EQ(b->flags & INSTANCE_IN_SPATIAL_INDEX, 0u);
    EXPECT_FALSE(SpatialIndex_OnCandidateList(b));
    EXPECT_EQ(SpatialIndex_Query({0, 0, 100, 100}, nullptr, nullptr), 1);
}

// A move lists the instance for the index when its object takes part in
// collisions or it is solid, and for the collision phase when its object has
// collision events; an instance in no role is listed nowhere.
TEST_F(CollisionTest, AMoveListsTheInstanceByItsRoles)
{
    struct Case {
        const char* name;
        uint32_t objectFlags;
        bool solid, moved, candidate;
    } const cases[] = {
        {"collision events", OBJECT_COLLISION_EVENTS, false, true, true},
        {"queried", OBJECT_COLLISION_BY_DESCENT, false, true, false},
        {"solid", 0, true, true, false},
        {"solid, collision events", OBJECT_COLLISION_EVENTS, true, true, true},
        {"no role", 0, false, false, false},
    };
    CObject* o = Object_Lookup(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        o->flags = (o->flags & ~(OBJECT_COLLISION_EVENTS | OBJECT_COLLISION_BY_DESCENT)) | c.objectFlags;
        CInstance* i = Box(0, 0, 1);
        i->flags = c.solid ? i->flags | INSTANCE_SOLID : i->flags & ~INSTANCE_SOLID;
        RTree_Reset();
        i->SetPosition(10, 0);
        EXPECT_EQ(SpatialIndex_OnMovedList(i), c.moved);
        EXPECT_EQ(SpatialIndex_OnCandidateList(i), c.candidate);
        EXPECT_NE(i->flags & INSTANCE_BBOX_DIRTY, 0u);
        RTree_Reset();
    }
}

TEST_F(CollisionTest, RebuildIndexesTheActiveListAndResetEmptiesTheLists)
{
    CInstance* a = Box(0, 0);
    CInstance* b = Box(40, 0);
    Activate({a, b});
    RTree_Rebuild(false);
    EXPECT_EQ(SpatialIndex_Query({-10, -10, 100, 100}, nullptr, nullptr), 2);
    EXPECT_TRUE(SpatialIndex_OnCandidateList(a));
    a->RefreshCollisionList();
    RTree_Reset();
    EXPECT_EQ(SpatialIndex_MovedFirst(), nullptr);
    EXPECT_EQ(SpatialIndex_CandidateFirst(), nullptr);
    EXPECT_EQ(g_SpatialTree->Root()->count, 0);
}

TEST_F(CollisionTest, ExcludingManagedInstancesRebuildsTheIndexWithoutThem)
{
    CInstance* a = Box(0, 0);
    CInstance* b = Box(40, 0);
    b->flags |= INSTANCE_MANAGED;
    Activate({a, b});
    RTree_Rebuild(false);
    const RTreeRect all = {-10, -10, 100, 100};
    ASSERT_EQ(SpatialIndex_Query(all, nullptr, nullptr), 2);
    RollbackSession session;
    session.running = true; // as a rollback session starts
    g_RollbackSession = &session;
    Collision_ExcludeManagedInstances();
    EXPECT_EQ(SpatialIndex_Query(all, nullptr, nullptr), 1);
    EXPECT_EQ(b->flags & INSTANCE_IN_SPATIAL_INDEX, 0u);
    g_RollbackSession = nullptr;
    Collision_IncludeManagedInstances();
    EXPECT_EQ(SpatialIndex_Query(all, nullptr, nullptr), 2);
}

// Boxes edge to edge: apart outside integer mode; in integer mode 0..15 and
// 16..31 apart, 0..15 and 15..30 together.
TEST_F(CollisionTest, IntegerAndFloatBoxRules)
{
    CInstance* a = Box(0, 0);
    CInstance* b = Box(16, 0);
    EXPECT_FALSE(Collision_Instance(a, b, true));
    b->SetPosition(15.4f, 0);
    EXPECT_TRUE(Collision_Instance(a, b, true));
    SetInteger(true);
    a->Compute_BoundingBox(false);
    b->SetPosition(16, 0);
    EXPECT_EQ(a->bbox_right, 15.0f);
    EXPECT_FALSE(Collision_Instance(a, b, true));
    b->SetPosition(15, 0);
    EXPECT_TRUE(Collision_Instance(a, b, true));
    EXPECT_FALSE(Collision_Instance(a, a, true));
}

TEST_F(CollisionTest, OverlapRoundingToOneWholeNumberIsNoCollision)
{
    CInstance* a = Box(0, 0);    // 0..16
    CInstance* b = Box(15.7f, 0); // overlap 15.7..16 rounds to 16..16
    EXPECT_FALSE(Collision_Instance(a, b, true));
    b->SetPosition(15.2f, 0); // 15..16
    EXPECT_TRUE(Collision_Instance(a, b, true));
}

// Each edge of the overlap rounds as floor(edge + 0.5): below zero, past
// the floats' whole numbers, and with a NaN edge, which min and max keep or
// drop by their operand order (a's edges first).
TEST_F(CollisionTest, RoundingTakesEachEdgeByTheFloorRule)
{
    constexpr float kNaN = __builtin_nanf("");
    constexpr float kBig = 3e9f; // a whole multiple of 256, the floats' step there
    struct Case {
        const char* what;
        float a[4], b[4]; // left, top, right, bottom
        bool ab, ba;      // Collision_Instance(a, b) and (b, a)
    } const cases[] = {
        {"right -0.6 and left -1.5 both round to -1", {-16, 0, -0.6f, 16}, {-1.5f, 0, 16, 16}, false, false},
        {"left -0.6 rounds to -1, right -0.5 to 0", {-16, 0, -0.5f, 16}, {-0.6f, 0, 16, 16}, true, true},
        {"bottom -0.6 and top -1.5 both round to -1", {0, -16, 16, -0.6f}, {0, -1.5f, 16, 16}, false, false},
        {"top -0.6 rounds to -1, bottom -0.5 to 0", {0, -16, 16, -0.5f}, {0, -0.6f, 16, 16}, true, true},
        {"-0.4 and -0.3 both round to 0", {-16, 0, -0.3f, 16}, {-0.4f, 0, 16, 16}, false, false},
        {"across, past 2^31", {kBig, 0, kBig + 1024, 16}, {kBig + 512, 0, kBig + 2048, 16}, true, true},
        {"down, past 2^31", {0, kBig, 16, kBig + 1024}, {0, kBig + 512, 16, kBig + 2048}, true, true},
        {"a's left NaN: the greater left is NaN", {kNaN, 0, 0.3f, 16}, {0, 0, 16, 16}, true, false},
        {"a's right NaN: the lesser right is NaN", {0, 0, kNaN, 16}, {-16, 0, 0.3f, 16}, true, false},
    };
    CInstance* a = Box(0, 0);
    CInstance* b = Box(0, 0, 1);
    auto set = [](CInstance* i, const float e[4]) {
        i->bbox_left = e[0];
        i->bbox_top = e[1];
        i->bbox_right = e[2];
        i->bbox_bottom = e[3];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(a, c.a);
        set(b, c.b);
        EXPECT_EQ(Collision_Instance(a, b, false), c.ab);
        EXPECT_EQ(Collision_Instance(b, a, false), c.ba);
    }
}

TEST_F(CollisionTest, PointOnTheRightEdge)
{
    CInstance* a = Box(0, 0);
    EXPECT_TRUE(a->CollisionPoint(0, 0, false));
    EXPECT_FALSE(a->CollisionPoint(16, 8, false));
    SetInteger(true);
    a->Compute_BoundingBox(false);
    EXPECT_TRUE(a->CollisionPoint(15, 8, false));
    EXPECT_TRUE(a->CollisionPoint(15.5f, 8, false));
    EXPECT_FALSE(a->CollisionPoint(16, 8, false));
    a->flags |= INSTANCE_DESTROYED;
    EXPECT_FALSE(a->CollisionPoint(8, 8, false));
}

TEST_F(CollisionTest, RectangleLineAndEllipse)
{
    CInstance* a = Box(0, 0); // 0..16 both ways
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
        bool rect, line, ellipse;
    } cases[] = {
        {"inside", 2, 2, 6, 6, true, true, true},
        {"reversed corners", 6, 6, 2, 2, true, true, true},
        // The rectangle tests meet at touching edges only with area; the others never.
        {"touching the left edge", -10, 4, 0, 8, false, false, false},
        // A line along the top edge only touches (a player's side line that ends on the
        // floor's top row must not meet the floor), though a point there is inside.
        {"along the top edge", -10, 0, 30, 0, false, false, false},
        {"just over the left edge", -10, 4, 0.5f, 8, true, true, true},
        {"beyond the right edge", 17, 0, 30, 10, false, false, false},
        {"across, diagonal", -10, -10, 30, 30, true, true, true},
        {"line passing the corner", 10, -10, 30, 10, true, false, true},
        // The ellipse in (17..40, 17..40) misses the box's corner (16, 16).
        {"ellipse beside the corner", 15, 15, 40, 40, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a->CollisionRect(c.x1, c.y1, c.x2, c.y2, false), c.rect) << c.what;
        EXPECT_EQ(a->CollisionLine(c.x1, c.y1, c.x2, c.y2, false), c.line) << c.what;
        EXPECT_EQ(a->CollisionEllipse(c.x1, c.y1, c.x2, c.y2, false), c.ellipse) << c.what;
    }
}

TEST(OrientedBoxTest, SeparatingAxes)
{
    const OrientedBox a = OrientedBox_FromRect(0, 0, 10, 10);
    EXPECT_TRUE(a.Overlaps(OrientedBox_FromRect(5, 5, 15, 15)));
    EXPECT_FALSE(a.Overlaps(OrientedBox_FromRect(10, 0, 20, 10))); // touching
    // A diamond whose corner reaches into the box's corner region but not the box.
    const OrientedBox diamond{{16, 20, 16, 12}, {12, 16, 20, 16}};
    EXPECT_FALSE(a.Overlaps(diamond));
    const OrientedBox diamond2{{11, 15, 11, 7}, {7, 11, 15, 11}};
    EXPECT_TRUE(a.Overlaps(diamond2));
    EXPECT_TRUE(a.ContainsPoint(5, 5));
    EXPECT_FALSE(a.ContainsPoint(10, 5));
    EXPECT_TRUE(a.IntersectsLine(-5, 5, 15, 5));
    EXPECT_FALSE(a.IntersectsLine(12, -5, 25, 8)); // beside the corner (10, 0)
    EXPECT_TRUE(a.IntersectsEllipse(15, 5, 10, 2));
    EXPECT_FALSE(a.IntersectsEllipse(15, 5, 4, 20));
}
