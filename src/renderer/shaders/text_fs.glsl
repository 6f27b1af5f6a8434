#version 330 core
// One flat colour per draw.
uniform vec4 uColor;
out vec4 fragColor;

void main() {
    fragColor = uColor;
}
