#version 330 core
// Places one corner of a burst particle or glow dot: a camera-facing square
// of the instance's world size at its depth.
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aPosSize;  // world position, half-size
layout(location = 2) in vec4 aColor;    // linear RGB, alpha

uniform mat4 uVP;
uniform float uAspect;
uniform float uP11;

out vec2 vUV;
out vec3 vColor;
out float vAlpha;

void main() {
    vec4 clip = uVP * vec4(aPosSize.xyz, 1.0);
    clip.xy += aCorner * aPosSize.w * vec2(uP11 / uAspect, uP11);
    gl_Position = clip;
    vUV = aCorner;
    vColor = aColor.rgb;
    vAlpha = aColor.a;
}
