// 4 x 4 float matrices: row-major (element (r, c) is m[4r + c]), row vectors
// multiplied on the left ((x, y, z, 1) x M, translation in row 3),
// left-handed, projected depth 0 to 1. A x B applies A first.
#pragma once

struct Matrix4 {
    float m[16];
    float& at(int row, int col) { return m[row * 4 + col]; }
    float at(int row, int col) const { return m[row * 4 + col]; }
};

struct Vec3 {
    float x, y, z;
};

Matrix4 Matrix_Identity();

// out = a x b; out must not be a or b.
void Matrix_Multiply(Matrix4& out, const Matrix4& a, const Matrix4& b);
// The same product; out may be a or b.
void Matrix_Concat(Matrix4& out, const Matrix4& a, const Matrix4& b);

void Matrix_BuildLookAt(Matrix4& out, Vec3 eye, Vec3 target, Vec3 up);
// Orthographic, perspective and perspective by field of view (radians); a
// zero width, height, field or aspect, or near equal to far, gives identity.
void Matrix_BuildOrtho(Matrix4& out, float width, float height, float zNear, float zFar);
void Matrix_BuildPerspective(Matrix4& out, float width, float height, float zNear, float zFar);
void Matrix_BuildPerspectiveFov(Matrix4& out, float fov, float aspect, float zNear, float zFar);
// Rotation about z by degrees: turns +x towards -y (anticlockwise on a
// y-down screen).
void Matrix_BuildRotationZ(Matrix4& out, float degrees);

// Inverts in place by cofactors; false (m unchanged) when the determinant
// is exactly 0.
bool Matrix_Invert(Matrix4& m);

// (x, y, z, 1) x m, without the division by w.
Vec3 Matrix_TransformPoint(const Matrix4& m, Vec3 p);
