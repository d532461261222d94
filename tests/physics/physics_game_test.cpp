// Physics rooms in writer-made games, run through the program's start-up:
// a body falling under gravity, a body resting on static ground, collision
// events with their contact points, the phy_* variables and the group's order.
#include "core/game_run_support.h"

#include "core/instance.h"
#include "physics/physics.h"

#include <cmath>
#include <string>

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
    if (ground) {
        gamedata::RoomInstanceEntry i;
        i.objectIndex = 1;
        i.id = 100002;
        i.x = 80;
        i.y = 150;
        room.instances.push_back(i);
        room.layers[0].instances.push_back(100002);
    }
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
