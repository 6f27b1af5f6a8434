#version 330 core
// Overlay vertices in framebuffer pixels, y down.
layout(location = 0) in vec2 aPos;
uniform vec2 uRes;

void main() {
    gl_Position = vec4(aPos.x / uRes.x * 2.0 - 1.0, 1.0 - aPos.y / uRes.y * 2.0, 0.0, 1.0);
}
