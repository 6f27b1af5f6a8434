// Setting a uniform of a program by name: every location is looked up at the
// moment it is set (a name the program does not use is silently ignored).
#pragma once

#include <glad/gl.h>

#include <array>

#include "game/vec3.h"

inline void setUniform(GLuint program, const char* name, float v) {
    glUniform1f(glGetUniformLocation(program, name), v);
}

inline void setUniform(GLuint program, const char* name, int v) {
    glUniform1i(glGetUniformLocation(program, name), v);
}

inline void setUniform(GLuint program, const char* name, float x, float y) {
    glUniform2f(glGetUniformLocation(program, name), x, y);
}

inline void setUniform(GLuint program, const char* name, Vec3 v) {
    glUniform3f(glGetUniformLocation(program, name), v.x, v.y, v.z);
}

inline void setUniform(GLuint program, const char* name, float x, float y, float z, float w) {
    glUniform4f(glGetUniformLocation(program, name), x, y, z, w);
}

// An array of count floats (float name[count] in the shader).
inline void setUniform(GLuint program, const char* name, const float* values, int count) {
    glUniform1fv(glGetUniformLocation(program, name), count, values);
}

// An array of vec3 (Vec3 is three packed floats).
template <size_t N>
void setUniform(GLuint program, const char* name, const std::array<Vec3, N>& v) {
    static_assert(sizeof(Vec3) == 3 * sizeof(float));
    glUniform3fv(glGetUniformLocation(program, name), static_cast<GLsizei>(N), &v[0].x);
}

inline void setUniform(GLuint program, const char* name, const std::array<float, 16>& m) {
    glUniformMatrix4fv(glGetUniformLocation(program, name), 1, GL_FALSE, m.data());
}
