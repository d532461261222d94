#include "gfx/matrix.h"

#include <gtest/gtest.h>

namespace {

void ExpectMatrix(const Matrix4& m, std::initializer_list<float> want, float eps = 1e-5f)
{
    int i = 0;
    for (float w : want) {
        EXPECT_NEAR(m.m[i], w, eps) << "element " << i;
        ++i;
    }
}

Matrix4 Sample()
{
    return Matrix4{{2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, 6, 7, 1}};
}

} // namespace

TEST(Matrix, DegenerateBuildersGiveIdentity)
{
    const Matrix4 id = Matrix_Identity();
    Matrix4 m;
    struct Case {
        const char* name;
        void (*build)(Matrix4&);
    } cases[] = {
        {"ortho width 0", [](Matrix4& m) { Matrix_BuildOrtho(m, 0, 10, 1, 2); }},
        {"ortho near = far", [](Matrix4& m) { Matrix_BuildOrtho(m, 10, 10, 3, 3); }},
        {"perspective height 0", [](Matrix4& m) { Matrix_BuildPerspective(m, 10, 0, 1, 2); }},
        {"fov 0", [](Matrix4& m) { Matrix_BuildPerspectiveFov(m, 0, 1, 1, 2); }},
        {"aspect 0", [](Matrix4& m) { Matrix_BuildPerspectiveFov(m, 1, 0, 1, 2); }},
    };
    for (const Case& c : cases) {
        m = Sample();
        c.build(m);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], id.m[i]) << c.name;
    }
}

TEST(Matrix, Builders)
{
    Matrix4 m;
    Matrix_BuildOrtho(m, 640, -480, 1, 32000);
    ExpectMatrix(m, {2.0f / 640, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, 1.0f / 31999, 0, 0, 0, 1.0f / (1 - 32000), 1});
    Matrix_BuildPerspective(m, 4, 2, 1, 3);
    ExpectMatrix(m, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0});
    Matrix_BuildPerspectiveFov(m, 3.14159265f / 2, 2, 1, 3);
    ExpectMatrix(m, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0});
    // Projected depth runs 0 at near to 1 at far.
    Matrix_BuildOrtho(m, 2, 2, 1, 5);
    EXPECT_NEAR(Matrix_TransformPoint(m, {0, 0, 1}).z, 0, 1e-6f);
    EXPECT_NEAR(Matrix_TransformPoint(m, {0, 0, 5}).z, 1, 1e-6f);
}

TEST(Matrix, LookAtFromBehindTheOrigin)
{
    Matrix4 m;
    Matrix_BuildLookAt(m, {0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1});
    // A tilted up vector still gives an orthonormal basis looking along +z.
    Matrix_BuildLookAt(m, {3, 4, -10}, {3, 4, 0}, {1, 1, 0});
    Vec3 p = Matrix_TransformPoint(m, {3, 4, 0});
    EXPECT_NEAR(p.x, 0, 1e-5f);
    EXPECT_NEAR(p.y, 0, 1e-5f);
    EXPECT_NEAR(p.z, 10, 1e-5f);
}

TEST(Matrix, RotationZTurnsXTowardsMinusY)
{
    Matrix4 m;
    Matrix_BuildRotationZ(m, 90);
    Vec3 p = Matrix_TransformPoint(m, {1, 0, 0});
    EXPECT_NEAR(p.x, 0, 1e-6f);
    EXPECT_NEAR(p.y, -1, 1e-6f);
    EXPECT_NEAR(p.z, 0, 1e-6f);
}

TEST(Matrix, ConcatMayWriteItsOperand)
{
    Matrix4 a = Sample(), b, separate;
    Matrix_BuildRotationZ(b, 30);
    b.at(3, 0) = 2;
    Matrix_Multiply(separate, a, b);
    Matrix_Concat(a, a, b);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(a.m[i], separate.m[i]);
    Matrix4 c = Sample();
    Matrix_Multiply(separate, b, c);
    Matrix_Concat(c, b, c);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(c.m[i], separate.m[i]);
}

TEST(Matrix, Invert)
{
    Matrix4 m = Sample(), inv = Sample(), product;
    ASSERT_TRUE(Matrix_Invert(inv));
    Matrix_Multiply(product, m, inv);
    const Matrix4 id = Matrix_Identity();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], id.m[i], 1e-5f);

    Matrix4 singular = Sample();
    for (int c = 0; c < 4; ++c) singular.at(1, c) = 0; // a zero row
    Matrix4 before = singular;
    EXPECT_FALSE(Matrix_Invert(singular));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(singular.m[i], before.m[i]);
}
