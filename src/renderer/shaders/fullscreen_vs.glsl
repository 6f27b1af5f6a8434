#version 330 core
// One triangle covering the screen, from gl_VertexID alone: draw 3 vertices
// with an empty vertex array.
out vec2 vUV;

void main() {
    vUV = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(vUV * 2.0 - 1.0, 0.0, 1.0);
}
