// What the benchmarks' plain OpenGL reference programs share: the fragment
// shader that modulates a texture by the vertex colour, and the linking of
// a program from a vertex shader and that fragment shader. Called on the
// thread whose GL context is current.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace bench_gl {

// Texture unit "picture" times the interpolated colour vColor at vUv.
inline const char* const kTexturedFragmentShader = R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
uniform sampler2D picture;
out vec4 outColor;
void main() { outColor = texture(picture, vUv) * vColor; })";

// A linked program of the two shaders.
inline GLuint Program(const char* vertexSource, const char* fragmentSource)
{
    const GLuint program = glCreateProgram();
    const char* sources[2] = {vertexSource, fragmentSource};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int s = 0; s < 2; ++s) {
        const GLuint shader = glCreateShader(types[s]);
        glShaderSource(shader, 1, &sources[s], nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

// A linked program of the vertex shader and the textured fragment shader.
inline GLuint TexturedProgram(const char* vertexSource) { return Program(vertexSource, kTexturedFragmentShader); }

} // namespace bench_gl
