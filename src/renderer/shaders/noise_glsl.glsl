// Shared noise and colour helpers of the full-screen shaders: joined into the
// background source between its head and body, included by the composite.
// paleInk reads the uPale uniform of the shader that uses it.

// Hash without sine of a 2-D point, 0..1.
float hash12(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

vec2 hash22(vec2 p) { return vec2(hash12(p), hash12(p + 17.31)); }

// Value noise: the four lattice hashes blended with smoothstep weights.
float vnoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash12(i);
    float b = hash12(i + vec2(1.0, 0.0));
    float c = hash12(i + vec2(0.0, 1.0));
    float d = hash12(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// Five octaves of value noise, amplitude from 0.5 halving.
float fbm(vec2 p) {
    float sum = 0.0;
    float amp = 0.5;
    for (int i = 0; i < 5; ++i) {
        sum += amp * vnoise(p);
        p = p * 2.03 + vec2(1.7, 9.2);
        amp *= 0.5;
    }
    return sum;
}

// Three octaves with rounder shapes than fbm.
float smoothNoise(vec2 p) {
    return 0.55 * vnoise(p) + 0.3 * vnoise(2.1 * p + vec2(3.7, 1.9)) +
           0.15 * vnoise(4.3 * p + vec2(8.1, 5.3));
}

// Rec. 709 luminance.
float lum(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// The colour's chroma scaled by k around its luminance (k > 1 deepens it).
vec3 tint(vec3 col, float k) {
    float l = lum(col);
    return max(vec3(l) + (col - vec3(l)) * k, vec3(0.0));
}

// The colour turned by angle a around the grey axis.
vec3 hueTurn(vec3 col, float a) {
    const vec3 axis = vec3(0.57735027);
    float c = cos(a);
    float s = sin(a);
    return col * c + cross(axis, col) * s + axis * dot(axis, col) * (1.0 - c);
}

// Distance-like measure of q to a regular polygon of that many sides centred
// on the origin, one vertex up: it equals the polygon's inner radius on its edge.
float polyDist(vec2 q, float sides) {
    // atan is undefined at the centre, where the distance is 0 at any angle.
    float a = (max(abs(q.x), abs(q.y)) > 0.0 ? atan(q.x, q.y) : 0.0) + 3.14159265;
    float r = 6.28318531 / sides;
    return cos(floor(0.5 + a / r) * r - a) * length(q);
}

// A light pattern's colour and coverage; pale scenes get more coverage, where
// it would vanish into the light background.
#define paleInk(col, a) vec4((col), (a) * mix(1.0, 2.2, uPale))

// Circuit traces from the grid node: busy rows and columns carry more of them.
float circuitRowBusy(vec2 node) { return hash12(vec2(node.y, 71.3)); }
float circuitColumnBusy(vec2 node) { return hash12(vec2(37.9, node.x)); }

bool circuitRight(vec2 node) {
    return hash12(node + vec2(0.13, 4.71)) < 0.2 + 0.5 * circuitRowBusy(node);
}

bool circuitUp(vec2 node) {
    return hash12(node + vec2(5.37, 0.91)) < 0.15 + 0.5 * circuitColumnBusy(node);
}

// Rarely, a diagonal trace to the upper right node where no straight one leaves.
bool circuitDiagonal(vec2 node) {
    return !circuitRight(node) && !circuitUp(node) && hash12(node + vec2(9.11, 2.63)) < 0.08;
}
