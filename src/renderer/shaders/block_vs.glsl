#version 330 core
// Places one vertex of a block mesh by its instance; SPIN blocks (0.001 < kind
// < 0.5) are turned in the board plane by kind / 0.45 quarter turns.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aEdge;
layout(location = 3) in vec3 iPos;
layout(location = 4) in vec3 iScale;
layout(location = 5) in vec4 iColor;
layout(location = 6) in vec4 iParams;  // kind, flash, glow, rand

uniform mat4 uVP;
uniform float uDepth;

out vec3 vN;
out vec3 vWorld;
centroid out vec4 vEdge;
out vec4 vCol;
out vec4 vPar;
flat out float vCentreY;  // the instance's centre height, for looks measured within the cell

void main() {
    float kind = iParams.x;
    vec3 sc = iScale;
    if (kind < 1.5 || kind > 2.5) sc.z *= uDepth;  // emissive slabs keep their depth
    vec3 lp = aPos * sc;
    vec3 n = normalize(aNormal / sc);
    if (kind > 0.001 && kind < 0.5) {
        float angle = kind / 0.45 * 1.5707963;
        float c = cos(angle);
        float s = sin(angle);
        lp.xy = vec2(lp.x * c - lp.y * s, lp.x * s + lp.y * c);
        n.xy = vec2(n.x * c - n.y * s, n.x * s + n.y * c);
    }
    vWorld = iPos + lp;
    gl_Position = uVP * vec4(vWorld, 1.0);
    vN = n;
    vEdge = aEdge;
    vCol = iColor;
    vPar = iParams;
    vCentreY = iPos.y;
}
