// Physics rooms in writer-made games, run through the program's start-up:
// a body falling under gravity, a body resting on static ground, collision
// events with their contact points, the phy_* variables and the group's order.
#include "core/game_run_support.h"

#include "core/instance.h"
#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "physics/physics.h"
#include "value/exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

namespace {

// Object 0 "o_box": a 16 x 16 dynamic box (density 1, no damping) drawn by
// code 0; object 1 "o_ground": a static 160 x 16 box. A physics room of
// 160 x 160 at scale 0.1 with gravity (0, 10); the box at (80, 20) (id
// 100001), the ground at (80, 150) (id 100002) when asked.
gamedata::GameProject PhysicsGame(bool ground)
{
    gamedata::GameProject p = Game_OneDrawer("Physics", 160, 160);
    Game_AddSquareSprite(&p, 0xFFFFFFFF);
    gamedata::ObjectRecord& box = p.objects[0];
    box.name = "o_box";
    box.sprite = 0;
    box.usesPhysics = true;
    box.shape = 1;
    box.density = 1.0f;
    box.linearDamping = box.angularDamping = 0.0f;
    box.restitution = 0.0f;
    box.vertices = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
    gamedata::ObjectRecord g = box;
    g.name = "o_ground";
    g.density = 0.0f;
    g.vertices = {{-80, -8}, {80, -8}, {80, 8}, {-80, 8}};
    g.events.assign(9, {});
    p.objects.push_back(g);
    gamedata::RoomRecord& room = p.rooms[0];
    room.speed = 60;
    room.physics = true;
    room.gravityX = 0.0f;
    room.gravityY = 10.0f;
    room.pixelsToMetres = 0.1f;
    room.instances[0].x = 80;
    room.instances[0].y = 20;
    if (ground)
        Game_AddInstance(&p, 1, 100002, 80, 150);
    return p;
}

double Var(CInstance* self, const char* name, int32_t index = kNoArrayIndex)
{
    RValue out;
    RValue_Set(&out, KIND_UNDEFINED, 0);
    BuiltinVariable_Read(self, BuiltinVariable_Lookup(name), index, &out);
    const double v = RValue_Kind(&out) == KIND_NUMBER ? out.real : -9999.0;
    RValue_FreeIfRef(&out);
    return v;
}

void SetVar(CInstance* self, const char* name, double value)
{
    const RValue v = N(value);
    BuiltinVariable_Write(self, BuiltinVariable_Lookup(name), kNoArrayIndex, &v);
}

void NoDraw(TBObjectBase*, TBObjectBase*) {}

} // namespace

TEST(PhysicsGame, ABodyFallsAsTheStepsIntegrateGravity)
{
    const GameFrame f = Game_Run(PhysicsGame(false), {{"draw", NoDraw}}, 30, [](int frame) {
        CInstance* box = Instance_FindById(100001);
        if (frame == 30 && box != nullptr)
            std::printf("fall y %.4f py %.4f px %.4f x %.4f vy %.4f sy %.4f speed %.4f prev %.4f dynamic %g mass %.4f\n",
                        box->y, Var(box, "phy_position_y"), Var(box, "phy_position_x"), box->x,
                        Var(box, "phy_linear_velocity_y"), Var(box, "phy_speed_y"), Var(box, "phy_speed"),
                        Var(box, "phy_position_yprevious"), Var(box, "phy_dynamic"), Var(box, "phy_mass"));
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // Semi-implicit Euler at h = 1/60 s: v(n) = n g h, y(n) = y0 + g h^2 n (n + 1) / 2, in metres.
    const double h = 1.0 / 60, g = 10, n = 30;
    const double y = (2.0 + g * h * h * n * (n + 1) / 2) * 10, v = n * g * h * 10;
    double got[10] = {};
    const size_t at = f.output.find("fall y ");
    ASSERT_NE(at, std::string::npos) << f.output;
    ASSERT_EQ(std::sscanf(f.output.c_str() + at, "fall y %lf py %lf px %lf x %lf vy %lf sy %lf speed %lf prev %lf dynamic %lf mass %lf",
                          &got[0], &got[1], &got[2], &got[3], &got[4], &got[5], &got[6], &got[7], &got[8], &got[9]),
              10)
        << f.output;
    EXPECT_NEAR(got[0], y, 0.01);
    EXPECT_NEAR(got[1], y, 0.01);
    EXPECT_NEAR(got[2], 80, 1e-4);
    EXPECT_NEAR(got[3], 80, 1e-4);
    EXPECT_NEAR(got[4], v, 0.01);
    EXPECT_NEAR(got[5], v / 60, 0.001);
    EXPECT_NEAR(got[6], v / 60, 0.001);
    EXPECT_NEAR(got[7], y - v / 60, 0.01); // where the body was before the last step
    EXPECT_EQ(got[8], 1);
    EXPECT_NEAR(got[9], 1.6 * 1.6, 1e-4); // 1.6 m square, density 1
}

namespace {

int g_Collisions = 0;

// The box's collision event with the ground: the first one prints its contact.
void OnGround(TBObjectBase* self, TBObjectBase* other)
{
    auto* box = reinterpret_cast<CInstance*>(self);
    if (g_Collisions++ == 0)
        std::printf("hit other %d points %g x0 %.2f y0 %.2f nx %.3f ny %.3f beyond %g\n",
                    reinterpret_cast<CInstance*>(other)->id, Var(box, "phy_collision_points"),
                    Var(box, "phy_collision_x", 0), Var(box, "phy_collision_y", 0), Var(box, "phy_col_normal_x", 0),
                    Var(box, "phy_col_normal_y", 0), Var(box, "phy_collision_x", 2));
}

gamedata::GameProject GroundGame(bool withEvent)
{
    gamedata::GameProject p = PhysicsGame(true);
    if (withEvent)
        p.objects[0].events[4].push_back(gamedata::ObjectEventEntry{1, 1});
    return p;
}

} // namespace

TEST(PhysicsGame, ABodyLandsOnTheGroundWithACollisionEventAndRests)
{
    const GameFrame f = Game_Run(GroundGame(true), {{"draw", NoDraw}, {"hit", OnGround}}, 120, [](int frame) {
        CInstance* box = Instance_FindById(100001);
        if (frame == 120)
            std::printf("rest y %.3f speed %.4f sleeping %g collisions %d\n", box->y, Var(box, "phy_speed"),
                        Var(box, "phy_sleeping"), g_Collisions);
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // Two points on the ground's top face (y 142), the normal from the box down to the ground.
    const size_t hit = f.output.find("hit other 100002 points 2 ");
    ASSERT_NE(hit, std::string::npos) << f.output;
    double x0 = 0, y0 = 0, nx = 1, ny = 0, beyond = 0;
    ASSERT_EQ(std::sscanf(f.output.c_str() + hit, "hit other 100002 points 2 x0 %lf y0 %lf nx %lf ny %lf beyond %lf", &x0,
                          &y0, &nx, &ny, &beyond),
              5);
    EXPECT_NEAR(x0, 80.0, 8.5); // a corner of the box's bottom face
    EXPECT_NEAR(y0, 142.0, 0.2);
    EXPECT_NEAR(nx, 0.0, 1e-3);
    EXPECT_NEAR(ny, 1.0, 1e-3);
    EXPECT_EQ(beyond, -9999); // point 2 of two: left unset
    double y = 0, speed = 1;
    const size_t at = f.output.find("rest y ");
    ASSERT_NE(at, std::string::npos) << f.output;
    ASSERT_EQ(std::sscanf(f.output.c_str() + at, "rest y %lf speed %lf", &y, &speed), 2);
    EXPECT_NEAR(y, 134.0, 0.5);
    EXPECT_NEAR(speed, 0.0, 0.01);
}

TEST(PhysicsGame, ObjectsWithoutACollisionEventPassThroughEachOther)
{
    const GameFrame f = Game_Run(GroundGame(false), {{"draw", NoDraw}, {"hit", OnGround}}, 120, [](int frame) {
        if (frame == 120)
            std::printf("through y %.1f\n", Instance_FindById(100001)->y);
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    const size_t at = f.output.find("through y ");
    ASSERT_NE(at, std::string::npos) << f.output;
    EXPECT_GT(std::atof(f.output.c_str() + at + 10), 160.0) << f.output;
}

namespace {

// The box hangs 25 pixels below the pin at (80, 40), swung out by 0.2 radians.
gamedata::GameProject PendulumGame()
{
    gamedata::GameProject p = PhysicsGame(true);
    auto& instances = p.rooms[0].instances;
    instances[0].x = int32_t(std::lround(80 + 25 * std::sin(0.2)));
    instances[0].y = int32_t(std::lround(40 + 25 * std::cos(0.2)));
    instances[1].x = 80;
    instances[1].y = 40;
    return p;
}

double g_LastX = 0;
int g_Crossings[3] = {};
int g_CrossingCount = 0;

} // namespace

TEST(PhysicsGame, ARevolutePendulumSwingsWithItsPeriodAndAJointReportsItsValues)
{
    const GameFrame f = Game_Run(PendulumGame(), {{"draw", NoDraw}}, 420, [](int frame) {
        CInstance* box = Instance_FindById(100001);
        if (frame == 1) {
            const double j = Num(Builtin("physics_joint_revolute_create",
                                         {N(100002), N(100001), N(80), N(40), N(0), N(0), N(0), N(0), N(0), N(0), N(0)}));
            const double d = Num(Builtin("physics_joint_distance_create",
                                         {N(100002), N(100001), N(80), N(40), N(box->x), N(box->y), N(0)}));
            std::printf("joints %g %g length %.2f anchor %.1f %.1f\n", j, d,
                        Num(Builtin("physics_joint_get_value", {N(d), N(15)})),
                        Num(Builtin("physics_joint_get_value", {N(j), N(0)})),
                        Num(Builtin("physics_joint_get_value", {N(j), N(1)})));
            g_LastX = box->x;
            return;
        }
        if ((box->x - 80) * (g_LastX - 80) < 0 && g_CrossingCount < 3)
            g_Crossings[g_CrossingCount++] = frame;
        g_LastX = box->x;
        if (frame == 420) {
            const double dx = box->x - 80, dy = box->y - 40;
            std::printf("period %d radius %.3f\n", g_Crossings[2] - g_Crossings[0], std::sqrt(dx * dx + dy * dy));
        }
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("joints 1 2 length "), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("anchor 80.0 40.0"), std::string::npos) << f.output;
    // A 1.6 m square on a 2.5 m arm: T = 2 pi sqrt((s^2 / 6 + d^2) / (g d)).
    const double s = 1.6, d = std::hypot(std::lround(80 + 25 * std::sin(0.2)) - 80.0,
                                         std::lround(40 + 25 * std::cos(0.2)) - 40.0) / 10;
    const double period = 2 * 3.14159265 * std::sqrt((s * s / 6 + d * d) / (10 * d)) * 60;
    const size_t at = f.output.find("period ");
    ASSERT_NE(at, std::string::npos) << f.output;
    int frames = 0;
    double radius = 0;
    ASSERT_EQ(std::sscanf(f.output.c_str() + at, "period %d radius %lf", &frames, &radius), 2);
    EXPECT_NEAR(frames, period, period * 0.03) << f.output;
    EXPECT_NEAR(radius, d * 10, 0.2);
}

namespace {

// The error a call raises, or "".
template <class F>
std::string Raised(F&& call)
{
    try {
        call();
    } catch (const TBOVLException& e) {
        return e.message;
    }
    return "";
}

// Whether the message holds the text (messages carry the event's heading).
bool Says(const std::string& message, const char* text)
{
    return message.find(text) != std::string::npos;
}

void Check(bool ok, const char* what)
{
    std::printf("%s %s\n", ok ? "ok" : "FAILED", what);
}

} // namespace

TEST(PhysicsGame, VariablesReadAndWriteTheBodyAndRefuseWithoutOne)
{
    gamedata::GameProject p = PhysicsGame(false);
    gamedata::ObjectRecord plain;
    plain.name = "o_plain";
    p.objects.push_back(plain);
    p.rooms[0].gravityY = 0.0f;
    Game_AddInstance(&p, 2, 100003, 0, 0);
    const GameFrame f = Game_Run(p, {{"draw", NoDraw}}, 3, [](int frame) {
        CInstance* box = Instance_FindById(100001);
        CInstance* plainOne = Instance_FindById(100003);
        if (frame == 1) {
            SetVar(box, "phy_position_x", 50);
            SetVar(box, "phy_speed_y", 1); // one pixel a step: 60 pixels a second
            SetVar(box, "phy_rotation", 90);
            SetVar(box, "phy_bullet", 0.5);
            SetVar(box, "phy_fixed_rotation", 1);
            Check(Var(box, "phy_position_x") == 50 && box->x == 80, "position written, instance moved by the step");
            Check(std::fabs(Var(box, "phy_linear_velocity_y") - 60) < 1e-3, "speed in pixels per step");
            Check(Var(box, "phy_bullet") == 0 && Var(box, "phy_fixed_rotation") == 1, "flags above one half");
            Check(Var(plainOne, "phy_mass") == -9999, "no body reads undefined");
            Check(Says(Raised([&] { SetVar(plainOne, "phy_bullet", 1); }),
                       "Can not set the physics property for object \"o_plain\", as physics have not been enabled"),
                  "no body refuses a write");
            Check(Says(Raised([&] { Var(box, "phy_collision_x"); }), "Invalid index passed to phy_collision_x "
                                                                    "-2147483648"),
                  "a contact read without an index");
            Check(Var(box, "phy_collision_points") == 0, "no contact: no points");
        }
        if (frame == 2)
            Check(std::fabs(box->x - 50) < 1e-3 && std::fabs(box->y - 21) < 1e-3 &&
                      std::fabs(box->image_angle + 90) < 1e-3,
                  "the step copies the body back");
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.output.find("FAILED"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("ok the step copies"), std::string::npos) << f.output;
}

TEST(PhysicsGame, FixtureBuiltinsCheckTheirShapesAndBindToTargets)
{
    const GameFrame f = Game_Run(PhysicsGame(true), {{"draw", NoDraw}}, 2, [](int frame) {
        if (frame != 1)
            return;
        const double fx = Num(Builtin("physics_fixture_create", {}));
        Builtin("physics_fixture_set_polygon_shape", {N(fx)});
        Builtin("physics_fixture_add_point", {N(fx), N(0), N(0)});
        Builtin("physics_fixture_add_point", {N(fx), N(10), N(10)});
        const std::string concave = Raised([&] { Builtin("physics_fixture_add_point", {N(fx), N(10), N(0)}); });
        Check(Says(concave, "is concave or ordered anti-clockwise"), "anti-clockwise third point refused");
        const double chain = Num(Builtin("physics_fixture_create", {}));
        Check(chain == fx + 1, "fixture ids count up");
        const double none = Num(Builtin("physics_fixture_create", {}));
        Check(Says(Raised([&] { Builtin("physics_fixture_add_point", {N(none), N(0), N(0)}); }),
                   "physics_fixture_add_point called without shape having been set"),
              "a point before any shape");
        Check(Says(Raised([&] { Builtin("physics_fixture_bind", {N(999), N(100001)}); }),
                   "The physics fixture does not exist"),
              "a missing fixture");
        Builtin("physics_fixture_set_circle_shape", {N(none), N(4)});
        Builtin("physics_fixture_set_density", {N(none), N(1)});
        Builtin("physics_fixture_set_friction", {N(none), N(-0.5)});
        Check(Num(Builtin("physics_fixture_bind", {N(none), N(12345)})) == -1, "no instance: -1");
        CInstance* box = Instance_FindById(100001);
        const double id = Num(Builtin("physics_fixture_bind", {N(none), N(100001)}));
        Check(id == 1, "the second fixture of the body gets id 1");
        Check(Num(Builtin("physics_get_friction", {N(1)}, box)) == 0, "friction below 0 kept as 0");
        Check(Num(Builtin("physics_get_density", {N(7)}, box)) == 0, "an unknown id reads 0");
        Check(Num(Builtin("physics_remove_fixture", {N(100001), N(1)})) == 1, "a fixture removed");
        Check(Num(Builtin("physics_remove_fixture", {N(100001), N(1)})) == 0, "a removed fixture again");
        Check(Num(Builtin("physics_test_overlap", {N(80), N(150), N(0), N(100002)}, box)) == 1,
              "the box placed on the ground overlaps it");
        Check(Num(Builtin("physics_test_overlap", {N(80), N(20), N(0), N(100002)}, box)) == 0,
              "where it is, it does not");
        Builtin("physics_fixture_delete", {N(none)});
        Check(Says(Raised([&] { Builtin("physics_fixture_set_density", {N(none), N(1)}); }),
                   "The physics fixture does not exist"),
              "a deleted fixture is gone");
        Builtin("physics_world_gravity", {N(0), N(-10)});
        Builtin("physics_world_update_iterations", {N(4)});
        const PhysicsWorldInfo w = PhysicsWorld_Info(Physics_RoomWorld(Instances_CurrentRoom()));
        Check(w.gravityY == -10 && w.iterations == 4 && w.scale == 0.1f && w.updateSpeed == 60, "world settings");
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.output.find("FAILED"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("ok world settings"), std::string::npos) << f.output;
}

namespace {

// Every particle's position as the read-back gives it.
std::vector<std::pair<float, float>> ParticlePositions()
{
    const int count = int(Num(Builtin("physics_particle_count", {})));
    const double buffer = Num(Builtin("buffer_create", {N(8 * std::max(count, 1)), N(1), N(1)}));
    Check(Num(Builtin("physics_particle_get_data", {N(buffer), N(2)})) == -1, "the read-back answers -1");
    const Buffer_Standard* b = Buffer_Get(int(buffer));
    std::vector<std::pair<float, float>> out;
    const auto* values = reinterpret_cast<const float*>(b->data);
    for (int i = 0; i < count && b->size >= count * 8; ++i)
        out.emplace_back(values[2 * i], values[2 * i + 1]);
    Check(b->position == 0, "the read-back leaves the position");
    Builtin("buffer_delete", {N(buffer)});
    return out;
}

} // namespace

TEST(PhysicsGame, AParticleGroupSettlesInAContainerAndIsDeletedByRegion)
{
    gamedata::GameProject p = PhysicsGame(true);
    p.rooms[0].instances[0].x = -500; // the box falls out of the way
    const GameFrame f = Game_Run(p, {{"draw", NoDraw}}, 300, [](int frame) {
        if (frame == 1) {
            // Walls from x 20 to 140 standing on the ground: a chain bound to it.
            const double walls = Num(Builtin("physics_fixture_create", {}));
            Builtin("physics_fixture_set_chain_shape", {N(walls), N(0)});
            for (const auto& [x, y] : {std::pair{-60, -60}, {-60, -8}, {60, -8}, {60, -60}})
                Builtin("physics_fixture_add_point", {N(walls), N(x), N(y)});
            Check(Num(Builtin("physics_fixture_bind", {N(walls), N(100002)})) == 1, "the walls bound");
            Builtin("physics_particle_set_radius", {N(2)});
            Check(std::fabs(Num(Builtin("physics_particle_get_radius", {})) - 2) < 1e-5, "radius in pixels");
            Builtin("physics_particle_group_begin", {N(0), N(0), N(80), N(60), N(0), N(0), N(0), N(0), N(0x0000FF),
                                                     N(1), N(1), N(7)});
            Builtin("physics_particle_group_box", {N(10), N(10)});
            const double g = Num(Builtin("physics_particle_group_end", {}));
            const double n = Num(Builtin("physics_particle_group_count", {N(g)}));
            std::printf("group %g count %g total %g\n", g, n, Num(Builtin("physics_particle_count", {})));
            Check(Num(Builtin("physics_particle_group_get_x", {N(g)})) == 80, "the group's frame");
            Check(std::fabs(Num(Builtin("physics_particle_group_get_centre_y", {N(g)})) - 60) < 1.0,
                  "its centre of mass");
            // A second end makes a second group of the same shape (begun beside the first).
            Builtin("physics_particle_group_begin", {N(0), N(0), N(50), N(60), N(0), N(0), N(0), N(0), N(0x0000FF),
                                                     N(1), N(1), N(7)});
            const double g2 = Num(Builtin("physics_particle_group_end", {}));
            Check(g2 == 1 && Num(Builtin("physics_particle_group_count", {N(g2)})) == n, "the shape is kept");
            Builtin("physics_particle_group_join", {N(g), N(g2)});
            Check(Num(Builtin("physics_particle_group_count", {N(g)})) == 2 * n &&
                      Num(Builtin("physics_particle_group_count", {N(g2)})) == 0,
                  "a joined group's slot reads 0");
        }
        if (frame == 300) {
            const auto positions = ParticlePositions();
            float lowest = -1e9f, highest = 1e9f;
            int left = 0, outside = 0;
            for (const auto& [x, y] : positions) {
                lowest = std::max(lowest, y);
                highest = std::min(highest, y);
                left += x < 80 ? 1 : 0;
                outside += x < 20 || x > 140 ? 1 : 0;
            }
            Check(outside == 0, "every particle within the walls");
            std::printf("settled %zu between %.2f and %.2f left %d\n", positions.size(), highest, lowest, left);
            const double removed = Num(Builtin("physics_particle_delete_region_box", {N(40), N(80), N(40), N(100)}));
            std::printf("box removed %g of left %d, then %g\n", removed, left,
                        Num(Builtin("physics_particle_count", {})));
            const double none = Num(Builtin("physics_particle_delete_region_circle", {N(10), N(10), N(5)}));
            const double all = Num(Builtin("physics_particle_delete_region_circle", {N(80), N(130), N(200)}));
            std::printf("circle removed %g then %g, left %g\n", none, all, Num(Builtin("physics_particle_count", {})));
        }
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.output.find("FAILED"), std::string::npos) << f.output;
    int group = -1, count = 0, total = 0;
    const size_t at = f.output.find("group ");
    ASSERT_NE(at, std::string::npos) << f.output;
    ASSERT_EQ(std::sscanf(f.output.c_str() + at, "group %d count %d total %d", &group, &count, &total), 3);
    EXPECT_EQ(group, 0);
    EXPECT_GT(count, 20);
    EXPECT_EQ(total, count);
    // Settled on the ground's top (142) without passing through it.
    size_t settledCount = 0;
    float high = 0, low = 0;
    int left = 0;
    const size_t s = f.output.find("settled ");
    ASSERT_NE(s, std::string::npos) << f.output;
    ASSERT_EQ(std::sscanf(f.output.c_str() + s, "settled %zu between %f and %f left %d", &settledCount, &high, &low,
                          &left),
              4);
    EXPECT_EQ(int(settledCount), 2 * count);
    EXPECT_LT(low, 142.0f) << f.output; // resting on the ground's top, one radius above it
    EXPECT_GT(low, 138.0f);
    EXPECT_GT(high, 125.0f); // a layer or two deep
    int removed = 0, after = 0;
    const size_t r = f.output.find("box removed ");
    ASSERT_NE(r, std::string::npos);
    ASSERT_EQ(std::sscanf(f.output.c_str() + r, "box removed %d of left %*d, then %d", &removed, &after), 2);
    EXPECT_EQ(removed, left);
    EXPECT_EQ(after, 2 * count - left);
    char expected[64];
    std::snprintf(expected, sizeof expected, "circle removed 0 then %d, left 0", after);
    EXPECT_NE(f.output.find(expected), std::string::npos) << f.output;
}

namespace {

// The world's shapes, then the wall particles: those of category 3 drawn with the white sprite in their own
// red, those of category 7 twice as wide, turned a quarter left, in green.
void DrawWorld(TBObjectBase*, TBObjectBase*)
{
    Builtin("physics_world_draw_debug", {N(1)});
    Builtin("physics_particle_draw", {N(4), N(3), N(0), N(0)});
    Builtin("physics_particle_draw_ext", {N(4), N(7), N(0), N(0), N(2), N(1), N(90), N(0x00FF00), N(1)});
}

} // namespace

TEST(PhysicsGame, TheWorldAndItsParticlesAreDrawn)
{
    const GameFrame f = Game_Run(PhysicsGame(true), {{"draw", DrawWorld}}, 2, [](int frame) {
        if (frame == 1) {
            const double i = Num(Builtin("physics_particle_create",
                                         {N(4), N(40), N(40), N(0), N(0), N(0x0000FF), N(1), N(3)}));
            Check(i == 0, "the first particle's index");
            Builtin("physics_particle_create", {N(4), N(100), N(40), N(0), N(0), N(0x0000FF), N(1), N(7)});
        }
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.output.find("FAILED"), std::string::npos) << f.output;
    // The static ground filled in the library's static colour (0.5, 0.9, 0.5) times 256.
    EXPECT_EQ(f.At(40, 150), 0xFF80E680u) << std::hex << f.At(40, 150);
    // The wall particle stays where it was made; the sprite's 16 x 16 frame from its origin at (0, 0).
    EXPECT_EQ(f.At(45, 45), 0xFF0000FFu) << std::hex << f.At(45, 45);
    EXPECT_EQ(f.At(60, 45), 0xFF000000u) << std::hex << f.At(60, 45);
    // The turned one: its 32 x 16 frame stands up above the particle, x 100..116, y 8..40.
    for (const auto& [x, y, want] : {std::tuple{102, 10, 0xFF00FF00u}, {114, 38, 0xFF00FF00u}, {120, 45, 0xFF000000u},
                                     {102, 42, 0xFF000000u}, {102, 6, 0xFF000000u}})
        EXPECT_EQ(f.At(x, y), want) << x << "," << y << " " << std::hex << f.At(x, y);
}

namespace {

// Two boxes side by side, both dynamic, in a world without gravity unless
// asked; with an anchor, a static ground (100003) at (80, 150) as well.
gamedata::GameProject TwoBoxes(float gravity, bool anchor = false)
{
    gamedata::GameProject p = PhysicsGame(anchor);
    p.rooms[0].gravityY = gravity;
    auto& room = p.rooms[0];
    if (anchor)
        room.instances[1].id = room.layers[0].instances[1] = 100003;
    room.instances[0].x = 60;
    room.instances[0].y = 80;
    Game_AddInstance(&p, 0, 100002, 100, 80);
    return p;
}

// The gear's two joints: each box pinned to the ground at its centre.
void PinBothToTheGround()
{
    Builtin("physics_joint_revolute_create",
            {N(100003), N(100001), N(60), N(80), N(0), N(0), N(0), N(0), N(0), N(0), N(0)});
    Builtin("physics_joint_revolute_create",
            {N(100003), N(100002), N(100), N(80), N(0), N(0), N(0), N(0), N(0), N(0), N(0)});
}

double Distance(const CInstance* a, const CInstance* b)
{
    return std::hypot(a->x - b->x, a->y - b->y);
}

} // namespace

TEST(PhysicsGame, EachJointKindHoldsItsConstraint)
{
    // Box A (100001) is kicked sideways and down each frame; box B (100002) follows through the joint.
    struct Case {
        const char* name;
        std::initializer_list<double> args; // after the two instances
        const char* check;
        void (*prepare)() = nullptr; // joints the new one builds on, with a static ground (100003)
        int id = 1;
    };
    static const Case kCases[] = {
        {"physics_joint_distance_create", {60, 80, 100, 80, 0}, "distance"},
        {"physics_joint_rope_create", {60, 80, 100, 80, 50, 0}, "rope"},
        {"physics_joint_weld_create", {80, 80, 0, 0, 0, 0}, "weld"},
        {"physics_joint_prismatic_create", {80, 80, 1, 0, 0, 0, 0, 0, 0, 0, 0}, "prismatic"},
        {"physics_joint_revolute_create", {100, 80, 0, 0, 0, 0, 0, 0, 0}, "revolute"},
        // Ropes from (60, 0) and (100, 0) down to the centres, 80 each.
        {"physics_joint_pulley_create", {60, 0, 100, 0, 0, 0, 0, 0, 1, 0}, "pulley"},
        // B slides freely along A's x axis through its centre and turns on its own.
        {"physics_joint_wheel_create", {100, 80, 1, 0, 0, 0, 0, 0, 0, 0}, "wheel"},
        {"physics_joint_friction_create", {80, 80, 1000, 1000, 0}, "friction"},
        {"physics_joint_gear_create", {1, 2, 1}, "gear", PinBothToTheGround, 3},
    };
    static int which = 0;
    std::vector<GameFrame> runs; // checked after all ran: the game's process runs one of them
    for (which = 0; which < int(std::size(kCases)); ++which)
        runs.push_back(Game_Run(TwoBoxes(0, kCases[which].prepare != nullptr), {{"draw", NoDraw}}, 40, [](int frame) {
            const Case& c = kCases[which];
            CInstance* a = Instance_FindById(100001);
            CInstance* b = Instance_FindById(100002);
            if (frame == 1) {
                if (c.prepare != nullptr)
                    c.prepare();
                std::vector<RValue> args = {N(100001), N(100002)};
                for (double v : c.args)
                    args.push_back(N(v));
                int id = -1;
                FunctionId_FindByName(c.name, &id);
                BuiltinFunctionEntry* entry;
                TRoutine routine;
                int argc;
                BuiltinFunction_GetEntry(id, &entry, &routine, &argc);
                RValue result;
                routine(result, nullptr, nullptr, int(args.size()), args.data());
                std::printf("%s id %g\n", c.check, Num(result));
            }
            if (frame == 40) {
                const double angle = std::remainder(a->image_angle - b->image_angle, 360.0);
                // B's offset across A's turned x axis.
                const double t = -a->image_angle * 3.14159265 / 180;
                const double across = (b->x - a->x) * std::sin(t) - (b->y - a->y) * std::cos(t);
                std::printf("%s: distance %.3f across %.3f angle %.3f dx %.3f spins %.3f %.3f ropes %.3f %.3f\n",
                            c.check, Distance(a, b), across, angle, b->x - a->x, Var(a, "phy_angular_velocity"),
                            Var(b, "phy_angular_velocity"), std::hypot(a->x - 60, a->y), std::hypot(b->x - 100, b->y));
            }
            // A pushes away, down and round (after the measure: an impulse changes A's speed at once).
            Builtin("physics_apply_impulse", {N(a->x), N(a->y - 4), N(-3), N(2)}, a);
        }));
    for (size_t k = 0; k < runs.size(); ++k) {
        const GameFrame& f = runs[k];
        ASSERT_EQ(f.exitCode, 0) << f.output;
        const std::string check = kCases[k].check;
        const size_t at = f.output.find(check + ": ");
        ASSERT_NE(at, std::string::npos) << f.output;
        double distance = 0, across = 0, angle = 0, dx = 0, spinA = 0, spinB = 0, ropeA = 0, ropeB = 0;
        ASSERT_EQ(std::sscanf(f.output.c_str() + at + check.size() + 2,
                              "distance %lf across %lf angle %lf dx %lf spins %lf %lf ropes %lf %lf", &distance,
                              &across, &angle, &dx, &spinA, &spinB, &ropeA, &ropeB),
                  8);
        EXPECT_NE(f.output.find(check + " id " + std::to_string(kCases[k].id)), std::string::npos) << f.output;
        if (check == "distance") {
            EXPECT_NEAR(distance, 40, 0.5) << f.output; // the centres were 40 apart, anchored at the centres
        } else if (check == "rope") {
            EXPECT_LT(distance, 50.5) << f.output;
            EXPECT_GT(distance, 45) << f.output; // pulled taut
        } else if (check == "weld") {
            EXPECT_NEAR(distance, 40, 0.5) << f.output;
            EXPECT_NEAR(angle, 0, 1) << f.output;
        } else if (check == "prismatic") {
            EXPECT_NEAR(across, 0, 0.5) << f.output; // B slides along A's x axis only
            EXPECT_GT(std::fabs(distance - 40), 1) << f.output;
            EXPECT_NEAR(angle, 0, 1) << f.output;
        } else if (check == "pulley") {
            EXPECT_NEAR(ropeA + ropeB, 160, 0.5) << f.output; // what one side gives the other takes
            EXPECT_GT(ropeA - 80, 5) << f.output;             // A pulled its side out
        } else if (check == "wheel") {
            EXPECT_NEAR(across, 0, 0.5) << f.output;
            EXPECT_GT(std::fabs(distance - 40), 1) << f.output;
            EXPECT_GT(std::fabs(spinA - spinB), 5) << f.output; // A's turn is not passed on
        } else if (check == "friction") {
            // Held against all relative motion: B is dragged along as it was.
            EXPECT_NEAR(distance, 40, 1) << f.output;
            EXPECT_NEAR(angle, 0, 2) << f.output;
        } else if (check == "gear") {
            // Both pinned; B turns back as fast as A turns.
            EXPECT_NEAR(distance, 40, 0.5) << f.output;
            EXPECT_GT(std::fabs(spinA), 30) << f.output;
            EXPECT_NEAR(spinA + spinB, 0, 0.5) << f.output;
        } else {
            // B turns about its centre: the pin at its centre keeps A 40 away.
            EXPECT_NEAR(distance, 40, 0.5) << f.output;
        }
    }
}

TEST(PhysicsGame, JointValuesRefusalsAndDeletion)
{
    const GameFrame f = Game_Run(TwoBoxes(0), {{"draw", NoDraw}}, 3, [](int frame) {
        CInstance* a = Instance_FindById(100001);
        if (frame == 1) {
            const double d = Num(Builtin("physics_joint_distance_create",
                                         {N(100001), N(100002), N(60), N(80), N(100), N(80), N(0)}));
            const double p = Num(Builtin("physics_joint_prismatic_create",
                                         {N(100001), N(100002), N(80), N(80), N(1), N(0), N(-10), N(10), N(1), N(5),
                                          N(2), N(1), N(0)}));
            Check(Num(Builtin("physics_joint_get_value", {N(d), N(15)})) == 40, "a distance joint's length");
            Check(Num(Builtin("physics_joint_get_value", {N(p), N(8)})) == 0, "no angle on a prismatic joint");
            Check(Num(Builtin("physics_joint_get_value", {N(p), N(25)})) == 0, "a code past 24");
            Check(Num(Builtin("physics_joint_get_value", {N(p), N(7)})) == 2, "the motor speed");
            Builtin("physics_joint_set_value", {N(p), N(14), N(9)});
            Check(Num(Builtin("physics_joint_get_value", {N(p), N(14)})) == 9, "the maximum motor force set");
            Builtin("physics_joint_set_value", {N(d), N(15), N(3)}); // metres
            Check(std::fabs(Num(Builtin("physics_joint_get_value", {N(d), N(15)})) - 30) < 1e-4,
                  "a length written in metres");
            const double r = Num(Builtin("physics_joint_revolute_create", {N(100001), N(100002), N(80), N(80), N(-45),
                                                                           N(45), N(1), N(0), N(0), N(0), N(0)}));
            Check(std::fabs(Num(Builtin("physics_joint_get_value", {N(r), N(20)})) - 45) < 1e-4 &&
                      Num(Builtin("physics_joint_get_value", {N(r), N(21)})) == 1,
                  "the revolute limits in degrees");
            Check(Num(Builtin("physics_joint_gear_create", {N(100001), N(100002), N(r), N(d), N(1)})) == -1,
                  "a gear on a distance joint refused");
            Check(Says(Raised([] {
                      Builtin("physics_joint_distance_create",
                              {N(-1), N(100005), N(0), N(0), N(0), N(0), N(0)}, Instance_FindById(100001));
                  }),
                       "Unable to find instance: 100005"),
                  "a missing instance");
            Builtin("physics_joint_delete", {N(d)});
            Check(Says(Raised([&] { Builtin("physics_joint_get_value", {N(d), N(15)}); }), "A joint does not exist"),
                  "a deleted joint");
            std::printf("joints left %g\n", p);
            Builtin("instance_destroy", {}, a);
        }
        if (frame == 2)
            Check(Says(Raised([] { Builtin("physics_joint_get_value", {N(2), N(0)}); }), "A joint does not exist"),
                  "a destroyed instance takes its joints along");
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.output.find("FAILED"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("ok a destroyed instance takes"), std::string::npos) << f.output;
}

TEST(PhysicsGame, TheGroupRegistersItsNamesInOrderAfterTheSoundGroup)
{
    const GameFrame f = Game_Run(PhysicsGame(false), {{"draw", NoDraw}}, 1, [](int) {
        int first = -1, last = -1;
        FunctionId_FindByName("physics_world_create", &first);
        FunctionId_FindByName("physics_particle_get_group_flags", &last);
        int probes[4] = {-1, -1, -1, -1};
        FunctionId_FindByName("physics_fixture_create", &probes[0]);
        FunctionId_FindByName("physics_apply_force", &probes[1]);
        FunctionId_FindByName("physics_joint_distance_create", &probes[2]);
        FunctionId_FindByName("physics_particle_create", &probes[3]);
        std::printf("span %d offsets %d %d %d %d\n", last - first + 1, probes[0] - first, probes[1] - first,
                    probes[2] - first, probes[3] - first);
        BuiltinFunctionEntry* entry;
        TRoutine routine;
        int argc;
        BuiltinFunction_GetEntry(first + 10, &entry, &routine, &argc);
        std::printf("tenth %s %d\n", entry->name, argc);
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_NE(f.output.find("span 98 offsets 6 25 41 54"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("tenth physics_fixture_set_restitution 2"), std::string::npos) << f.output;
}

TEST(PhysicsGame, UnderDebugAFailedCheckIsReportedAndTheBodyStays)
{
    for (const char* line : {"runner -debug -game data.win -headless -noaudio", "runner -game data.win -headless -noaudio"}) {
        const GameFrame f = Game_Run(PhysicsGame(false), {{"draw", NoDraw}}, 1, [](int) {
            CInstance* box = Instance_FindById(100001);
            const std::string message = Raised([&] { SetVar(box, "phy_position_x", std::nan("")); });
            std::printf("report [%s] x %.1f\n", message.empty() ? "none" : Says(message, "position.IsValid()") ? "check" : message.c_str(),
                        Var(box, "phy_position_x"));
        }, {}, line);
        ASSERT_EQ(f.exitCode, 0) << f.output;
        const bool debug = std::string(line).find("-debug") != std::string::npos;
        EXPECT_NE(f.output.find(debug ? "report [check] x 80.0" : "report [none] x 80.0"), std::string::npos)
            << line << "\n" << f.output;
    }
}

TEST(PhysicsGame, AWorldMadeByScriptStartsWithItsDefaults)
{
    gamedata::GameProject p = PhysicsGame(false);
    p.rooms[0].physics = false;
    const GameFrame f = Game_Run(p, {{"draw", NoDraw}}, 1, [](int) {
        Check(Says(Raised([] { Builtin("physics_world_gravity", {N(0), N(5)}); }),
                   "The current room does not have a physics world representation"),
              "no world yet");
        Builtin("physics_world_create", {N(0.5)});
        Builtin("physics_world_update_speed", {N(30)});
        Builtin("physics_world_create", {N(0.25)});
        const PhysicsWorldInfo w = PhysicsWorld_Info(Physics_RoomWorld(Instances_CurrentRoom()));
        Check(w.gravityX == 0 && w.gravityY == 10 && w.iterations == 10, "gravity (0, 10) and 10 iterations");
        Check(w.scale == 0.25f && w.updateSpeed == 60, "a second call replaces scale and update speed");
        Builtin("physics_pause_enable", {N(1)});
        Check(PhysicsWorld_Info(Physics_RoomWorld(Instances_CurrentRoom())).paused, "paused");
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    EXPECT_EQ(f.output.find("FAILED"), std::string::npos) << f.output;
    EXPECT_NE(f.output.find("ok paused"), std::string::npos) << f.output;
}

TEST(PhysicsGame, PathsMoveBodiesThatAreNotDynamicEvenWhileTheWorldIsPaused)
{
    // The box made kinematic (100001 at (80, 20)) and a dynamic copy (100002 at (40, 60)), both sent along a
    // path from (20, 20) to (120, 20) at 2 pixels a step; the world pauses after frame 10.
    gamedata::GameProject p = PhysicsGame(false);
    gamedata::ObjectRecord dynamic = p.objects[0];
    dynamic.name = "o_dynamic";
    p.objects[0].density = 0.0f;
    p.objects[0].kinematic = true;
    p.objects.push_back(dynamic);
    Game_AddInstance(&p, 2, 100002, 40, 60);
    gamedata::PathRecord path;
    path.name = "path_line";
    path.points = {{20, 20, 100}, {120, 20, 100}};
    p.paths = {path};
    const GameFrame f = Game_Run(p, {{"draw", NoDraw}}, 20, [](int frame) {
        CInstance* kinematic = Instance_FindById(100001);
        CInstance* dynamic = Instance_FindById(100002);
        if (frame == 1)
            for (CInstance* on : {kinematic, dynamic})
                Builtin("path_start", {N(0), N(2), N(0), N(1)}, on);
        if (frame == 10 || frame == 20)
            std::printf("frame %d kinematic %.2f %.2f body %.2f %.2f dynamic %.2f body %.2f\n", frame, kinematic->x,
                        kinematic->y, Var(kinematic, "phy_position_x"), Var(kinematic, "phy_position_y"),
                        dynamic->x, Var(dynamic, "phy_position_x"));
        if (frame == 10)
            Builtin("physics_pause_enable", {N(1)});
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    // Frame n advances to 20 + 2 (n - 1); the dynamic body stays at 40 and takes its instance back there.
    EXPECT_NE(f.output.find("frame 10 kinematic 38.00 20.00 body 38.00 20.00 dynamic 40.00 body 40.00"),
              std::string::npos)
        << f.output;
    // Paused: the path still moves the kinematic body; the dynamic one keeps the path's place, its body its own.
    EXPECT_NE(f.output.find("frame 20 kinematic 58.00 20.00 body 58.00 20.00 dynamic 58.00 body 40.00"),
              std::string::npos)
        << f.output;
}

namespace {

// Colour mixing between touching wall particles (only where both mix), drawn with the white sprite.
void DrawParticles(TBObjectBase*, TBObjectBase*)
{
    Builtin("physics_particle_draw", {N(4), N(0), N(0), N(0)});
}

// The greatest distance of the particles first..end-1 from their mean.
double Spread(const std::vector<std::pair<float, float>>& at, size_t first, size_t end)
{
    double mx = 0, my = 0, most = 0;
    for (size_t i = first; i < end; ++i)
        mx += at[i].first / double(end - first), my += at[i].second / double(end - first);
    for (size_t i = first; i < end; ++i)
        most = std::max(most, std::hypot(at[i].first - mx, at[i].second - my));
    return most;
}

} // namespace

TEST(PhysicsGame, SpringAndElasticGroupsHoldTogetherPowderAndRepulsiveOnesPushApartAndMixingParticlesTradeColour)
{
    static constexpr uint32_t kWall = 4, kSpring = 8, kElastic = 16, kPowder = 64, kMixing = 256, kRepulsive = 8192;
    const GameFrame f = Game_Run(PhysicsGame(false), {{"draw", DrawParticles}}, 30, [](int frame) {
        static double discCount = 0, boxCount = 0;
        if (frame == 1) {
            Builtin("physics_world_gravity", {N(0), N(0)});
            Builtin("physics_particle_set_radius", {N(2)});
            // Red beside blue, both mixing; green beside a mixing blue.
            for (const auto& [flags, x, y, colour] :
                 {std::tuple{kWall | kMixing, 40, 40, 0x0000FF}, {kWall | kMixing, 43, 40, 0xFF0000},
                  {kWall, 40, 80, 0x00FF00}, {kWall | kMixing, 43, 80, 0xFF0000}})
                Builtin("physics_particle_create", {N(flags), N(x), N(y), N(0), N(0), N(colour), N(1), N(0)});
            // Two pairs of all but coincident particles off screen, the first of powder.
            for (const auto& [flags, x, y] :
                 {std::tuple{kPowder, -500.0, -500.0}, {kPowder, -499.5, -500.0}, {0u, -500.0, -600.0},
                  {0u, -499.5, -600.0}})
                Builtin("physics_particle_create", {N(flags), N(x), N(y), N(0), N(0), N(0), N(1), N(0)});
            // Three discs spun at a turn a second far off screen, held by springs, by triangles, by nothing.
            for (const auto& [flags, x] : {std::pair{kSpring, -200}, {kElastic, 800}, {0u, 400}}) {
                Builtin("physics_particle_group_begin", {N(flags), N(0), N(x), N(300), N(0), N(0), N(0), N(360),
                                                         N(0xFFFFFF), N(1), N(1), N(0)});
                Builtin("physics_particle_group_circle", {N(15)});
                discCount = Num(Builtin("physics_particle_group_count", {N(Num(Builtin("physics_particle_group_end", {})))}));
            }
            // Two pairs of boxes side by side on one lattice, 21 pixels between centres; the first pair repulsive.
            for (const auto& [flags, x] : {std::pair{kRepulsive, -200}, {kRepulsive, -179}, {0u, 400}, {0u, 421}}) {
                Builtin("physics_particle_group_begin", {N(flags), N(0), N(x), N(600), N(0), N(0), N(0), N(0),
                                                         N(0xFFFFFF), N(1), N(1), N(0)});
                Builtin("physics_particle_group_box", {N(10), N(10)});
                boxCount = Num(Builtin("physics_particle_group_count", {N(Num(Builtin("physics_particle_group_end", {})))}));
            }
        }
        if (frame == 30) {
            const std::vector<std::pair<float, float>> at = ParticlePositions();
            const auto distance = [&](size_t i) { return std::hypot(at[i].first - at[i + 1].first, at[i].second - at[i + 1].second); };
            std::printf("apart powder %.2f plain %.2f\n", distance(4), distance(6));
            const size_t disc = size_t(discCount), first = 8, boxes = first + 3 * disc;
            std::printf("spread spring %.2f elastic %.2f plain %.2f\n", Spread(at, first, first + disc),
                        Spread(at, first + disc, first + 2 * disc), Spread(at, first + 2 * disc, boxes));
            double meanX[4] = {};
            for (size_t k = 0; k < 4; ++k)
                for (size_t i = boxes + k * size_t(boxCount); i < boxes + (k + 1) * size_t(boxCount); ++i)
                    meanX[k] += at[i].first / boxCount;
            std::printf("gaps repulsive %.2f plain %.2f\n", meanX[1] - meanX[0], meanX[3] - meanX[2]);
        }
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    double spring = 0, elastic = 0, plain = 0, powder = 0, loose = 0;
    const size_t at = f.output.find("spread ");
    ASSERT_NE(at, std::string::npos) << f.output;
    ASSERT_EQ(std::sscanf(f.output.c_str() + at, "spread spring %lf elastic %lf plain %lf", &spring, &elastic, &plain),
              3);
    EXPECT_LT(spring, 20) << f.output; // near its 15-pixel radius
    EXPECT_LT(elastic, 20) << f.output;
    EXPECT_GT(plain, 30) << f.output;  // flung apart
    const size_t apart = f.output.find("apart ");
    ASSERT_NE(apart, std::string::npos) << f.output;
    ASSERT_EQ(std::sscanf(f.output.c_str() + apart, "apart powder %lf plain %lf", &powder, &loose), 2);
    EXPECT_GT(powder, 2) << f.output; // pushed out to the lattice spacing (3 pixels) or so
    EXPECT_LT(loose, 1) << f.output;  // pressure leaves a lone pair alone
    double repulsive = 0, still = 0;
    const size_t gaps = f.output.find("gaps ");
    ASSERT_NE(gaps, std::string::npos) << f.output;
    ASSERT_EQ(std::sscanf(f.output.c_str() + gaps, "gaps repulsive %lf plain %lf", &repulsive, &still), 2);
    EXPECT_NEAR(still, 21, 0.5) << f.output; // a lattice at its spacing is at rest
    EXPECT_GT(repulsive, 23) << f.output;
    // The mixed pair meets half-way, purple; the green one and its neighbour keep their own.
    auto channels = [&](int x, int y) {
        const uint32_t c = f.At(x, y);
        return std::tuple{int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
    };
    for (const auto& [x, y] : {std::pair{41, 45}, {57, 45}}) {
        const auto [r, g, b] = channels(x, y);
        EXPECT_NEAR(r, 128, 1) << x << "," << y;
        EXPECT_EQ(g, 0) << x << "," << y;
        EXPECT_NEAR(b, 128, 1) << x << "," << y;
    }
    EXPECT_EQ(f.At(41, 85), 0xFF00FF00u) << std::hex << f.At(41, 85);
    EXPECT_EQ(f.At(57, 85), 0xFFFF0000u) << std::hex << f.At(57, 85);
}

TEST(PhysicsGame, TensileAndStaticPressureLiquidsKeepTheirShapeReactiveParticlesLinkAndBarriersHold)
{
    static constexpr uint32_t kWall = 4, kSpring = 8, kElastic = 16, kTensile = 128, kBarrier = 1024, kStaticPressure = 2048,
                              kReactive = 4096;
    gamedata::GameProject p = PhysicsGame(true);
    p.rooms[0].instances[0].x = -500; // the box falls out of the way
    const GameFrame f = Game_Run(p, {{"draw", NoDraw}}, 120, [](int frame) {
        static double boxCount = 0, columnCount = 0, lineCount = 0;
        if (frame == 1) {
            Builtin("physics_particle_set_radius", {N(2)});
            // Two boxes falling freely far off to the side (the same as floating), one tensile.
            for (const auto& [flags, x] : {std::pair{kTensile, 400}, {0u, 600}}) {
                Builtin("physics_particle_group_begin", {N(flags), N(0), N(x), N(0), N(0), N(0), N(0), N(0),
                                                         N(0xFFFFFF), N(1), N(1), N(0)});
                Builtin("physics_particle_group_box", {N(10), N(10)});
                boxCount = Num(Builtin("physics_particle_group_count", {N(Num(Builtin("physics_particle_group_end", {})))}));
            }
            // Two columns three particles wide standing in 12-pixel shafts on the ground, one of static pressure.
            for (const auto& [flags, x] : {std::pair{kStaticPressure, 26}, {0u, 56}}) {
                const double shaft = Num(Builtin("physics_fixture_create", {}));
                Builtin("physics_fixture_set_chain_shape", {N(shaft), N(0)});
                for (const auto& [sx, sy] : {std::pair{-6, -100}, {-6, -8}, {6, -8}, {6, -100}})
                    Builtin("physics_fixture_add_point", {N(shaft), N(x - 80 + sx), N(sy)});
                Builtin("physics_fixture_bind", {N(shaft), N(100002)});
                Builtin("physics_particle_group_begin", {N(flags), N(0), N(x), N(100), N(0), N(0), N(0), N(0),
                                                         N(0xFFFFFF), N(1), N(1), N(0)});
                Builtin("physics_particle_group_box", {N(5), N(40)});
                columnCount = Num(Builtin("physics_particle_group_count", {N(Num(Builtin("physics_particle_group_end", {})))}));
            }
            // A standing line of barrier wall particles far off, one row of 21.
            Builtin("physics_particle_group_begin", {N(kBarrier | kWall), N(0), N(1000), N(0), N(0), N(0), N(0), N(0),
                                                     N(0xFFFFFF), N(1), N(1), N(0)});
            Builtin("physics_particle_group_box", {N(30), N(1)});
            lineCount = Num(Builtin("physics_particle_group_count", {N(Num(Builtin("physics_particle_group_end", {})))}));
            // Two touching spring pairs flying apart, one pair reactive; then two particles shot down between
            // the line's particles, the first where they are linked as a barrier, the second beyond its end.
            for (const auto& [flags, x, y, vy] :
                 {std::tuple{kSpring | kReactive, 400.0, 200.0, -30.0}, {kSpring, 400.0, 203.0, 30.0},
                  {kSpring, 600.0, 200.0, -30.0}, {kSpring, 600.0, 203.0, 30.0}, {0u, 1001.5, -20.0, 200.0},
                  {0u, 1040.0, -20.0, 200.0}})
                Builtin("physics_particle_create", {N(flags), N(x), N(y), N(0), N(vy), N(0), N(1), N(0)});
            // A touching trio flying apart from its middle, one of them reactive and elastic.
            for (const auto& [flags, x, y, vx, vy] :
                 {std::tuple{kElastic | kReactive, 800.0, 200.0, -26.0, -15.0}, {0u, 803.0, 200.0, 26.0, -15.0},
                  {0u, 801.5, 202.6, 0.0, 30.0}})
                Builtin("physics_particle_create", {N(flags), N(x), N(y), N(vx), N(vy), N(0), N(1), N(0)});
            // Particles out beyond any grid cell's number step with the rest.
            for (const double far : {1e12, -1e12})
                Builtin("physics_particle_create", {N(0), N(far), N(far), N(0), N(0), N(0), N(1), N(0)});
        }
        if (frame == 120) {
            const std::vector<std::pair<float, float>> at = ParticlePositions();
            const size_t box = size_t(boxCount), column = size_t(columnCount), first = 2 * box;
            std::printf("spread tensile %.2f plain %.2f\n", Spread(at, 0, box), Spread(at, box, first));
            auto top = [&](size_t from) {
                float y = 1e9f;
                for (size_t i = from; i < from + column; ++i)
                    y = std::min(y, at[i].second);
                return y;
            };
            std::printf("tops static %.2f plain %.2f\n", top(first), top(first + column));
            const size_t line = first + 2 * column + size_t(lineCount);
            auto apart = [&](size_t i) { return std::hypot(at[i].first - at[i + 1].first, at[i].second - at[i + 1].second); };
            std::printf("pairs reactive %.2f plain %.2f trio %.2f\n", apart(line), apart(line + 2),
                        std::max(apart(line + 6), apart(line + 7)));
            std::printf("shots barrier %.2f plain %.2f\n", at[line + 4].second - at[first + 2 * column].second,
                        at[line + 5].second - at[first + 2 * column].second);
        }
    });
    ASSERT_EQ(f.exitCode, 0) << f.output;
    double tensile = 0, plain = 0, held = 0, water = 0;
    const size_t spread = f.output.find("spread ");
    ASSERT_NE(spread, std::string::npos) << f.output;
    ASSERT_EQ(std::sscanf(f.output.c_str() + spread, "spread tensile %lf plain %lf", &tensile, &plain), 2);
    EXPECT_LT(tensile, plain - 1) << f.output; // corners drawn in
    const size_t tops = f.output.find("tops ");
    ASSERT_NE(tops, std::string::npos) << f.output;
    ASSERT_EQ(std::sscanf(f.output.c_str() + tops, "tops static %lf plain %lf", &held, &water), 2);
    EXPECT_LT(held, water - 1) << f.output; // stands higher: less squeezed
    double linked = 0, loose = 0, trio = 0, stopped = 0, passed = 0;
    const size_t pairs = f.output.find("pairs ");
    ASSERT_NE(pairs, std::string::npos) << f.output;
    ASSERT_EQ(std::sscanf(f.output.c_str() + pairs, "pairs reactive %lf plain %lf trio %lf", &linked, &loose, &trio),
              3);
    EXPECT_LT(linked, 4) << f.output; // held at the 3 pixels they met at
    EXPECT_GT(loose, 50) << f.output;
    EXPECT_LT(trio, 4) << f.output; // held as the triangle they met in
    const size_t shots = f.output.find("shots ");
    ASSERT_NE(shots, std::string::npos) << f.output;
    ASSERT_EQ(std::sscanf(f.output.c_str() + shots, "shots barrier %lf plain %lf", &stopped, &passed), 2);
    EXPECT_LT(stopped, 1) << f.output; // held at the line
    EXPECT_GT(passed, 50) << f.output; // fell on past it
}
