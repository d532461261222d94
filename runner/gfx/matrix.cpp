#include "gfx/matrix.h"

#include <cmath>

namespace {

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Normalize(Vec3 v)
{
    float len = std::sqrt(Dot(v, v));
    return len > 0 ? Vec3{v.x / len, v.y / len, v.z / len} : v;
}

Matrix4 Zero() { return Matrix4{}; }

// The two perspective builders share everything below the first two rows.
void Perspective(Matrix4& out, float sx, float sy, float n, float f)
{
    out = Zero();
    out.at(0, 0) = sx;
    out.at(1, 1) = sy;
    out.at(2, 2) = f / (f - n);
    out.at(2, 3) = 1;
    out.at(3, 2) = -n * f / (f - n);
}

} // namespace

Matrix4 Matrix_Identity()
{
    Matrix4 m = Zero();
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
    return m;
}

void Matrix_Multiply(Matrix4& out, const Matrix4& a, const Matrix4& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.at(r, c) = a.at(r, 0) * b.at(0, c) + a.at(r, 1) * b.at(1, c) + a.at(r, 2) * b.at(2, c) +
                           a.at(r, 3) * b.at(3, c);
}

void Matrix_Concat(Matrix4& out, const Matrix4& a, const Matrix4& b)
{
    Matrix4 t;
    Matrix_Multiply(t, a, b);
    out = t;
}

void Matrix_BuildLookAt(Matrix4& out, Vec3 eye, Vec3 target, Vec3 up)
{
    Vec3 z = Normalize(Sub(target, eye));
    Vec3 x = Normalize(Cross(Normalize(up), z));
    Vec3 y = Normalize(Cross(z, x));
    out = Matrix4{{x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1}};
}

void Matrix_BuildOrtho(Matrix4& out, float w, float h, float n, float f)
{
    if (w == 0 || h == 0 || n == f) {
        out = Matrix_Identity();
        return;
    }
    out = Zero();
    out.at(0, 0) = 2 / w;
    out.at(1, 1) = 2 / h;
    out.at(2, 2) = 1 / (f - n);
    out.at(3, 2) = n / (n - f);
    out.at(3, 3) = 1;
}

void Matrix_BuildPerspective(Matrix4& out, float w, float h, float n, float f)
{
    if (w == 0 || h == 0 || n == f) {
        out = Matrix_Identity();
        return;
    }
    Perspective(out, 2 * n / w, 2 * n / h, n, f);
}

void Matrix_BuildPerspectiveFov(Matrix4& out, float fov, float aspect, float n, float f)
{
    if (fov == 0 || aspect == 0 || n == f) {
        out = Matrix_Identity();
        return;
    }
    float t = std::tan(fov / 2);
    Perspective(out, (1 / t) / aspect, 1 / t, n, f);
}

void Matrix_BuildRotationZ(Matrix4& out, float degrees)
{
    float a = degrees * 0.017453292f;
    float c = std::cos(a), s = std::sin(a);
    out = Matrix_Identity();
    out.at(0, 0) = c;
    out.at(0, 1) = -s;
    out.at(1, 0) = s;
    out.at(1, 1) = c;
}

bool Matrix_Invert(Matrix4& matrix)
{
    const float* m = matrix.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expansion along the first row.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0) return false;
    float r = 1.0f / det;
    for (int i = 0; i < 16; ++i) matrix.m[i] = inv[i] * r;
    return true;
}

Vec3 Matrix_TransformPoint(const Matrix4& m, Vec3 p)
{
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
            p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}
