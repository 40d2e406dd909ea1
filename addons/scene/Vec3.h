//===- addons/scene/Vec3.h - The little vector algebra the scene needs -*- C++ -*-===//
#pragma once

#include <cmath>

// Supplies the vectors and 3x3 rotations that place and light the scene. All operations return new
// values and leave their operands alone, so they chain freely. A Mat3 starts as the identity and
// multiplies a column vector from the left; angles are in radians.
struct Vec3 {
    float x = 0, y = 0, z = 0;

    Vec3 operator+(const Vec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    float Dot(const Vec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 Cross(const Vec3 &o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    // A zero vector comes back unchanged instead of being divided by zero, so the result is not
    // sure to have length 1. {3, 0, 4} has length 5 and gives {0.6, 0, 0.8}.
    Vec3 Normalized() const {
        float len = std::sqrt(Dot(*this));
        return len > 0 ? *this * (1.0f / len) : *this;
    }
};

// Row-major 3x3 rotation; rows are the images of the axes.
struct Mat3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    Vec3 operator*(const Vec3 &v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    // In a * b the turn b acts first and a second; swapping them generally gives another rotation.
    Mat3 operator*(const Mat3 &o) const {
        Mat3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
        return r;
    }

    // A positive angle turns y towards z; a quarter turn takes {0, 1, 0} to {0, 0, 1}. RotateY
    // likewise turns z towards x, and RotateZ x towards y.
    static Mat3 RotateX(float a) {
        float c = std::cos(a), s = std::sin(a);
        return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    }
    static Mat3 RotateY(float a) {
        float c = std::cos(a), s = std::sin(a);
        return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    }
    static Mat3 RotateZ(float a) {
        float c = std::cos(a), s = std::sin(a);
        return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    }
};
