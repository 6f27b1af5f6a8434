// The 64 particle styles: where instance i with seed s (four values in 0..1)
// sits at time t, how bright it is, where its colour lies between uColA, uColB
// and uColC, and how large it is. World units: the board spans x -5..5,
// y -10.5..10.5 at z = 0, the camera looks down -z from about z 22..43; the
// styles live mostly behind the board.
//
// A software renderer runs every style at every vertex (the branch is chosen
// per draw but executed under a mask), so a style is written in two steps:
// styleAngles names up to four angles (and keeps up to four values), then the
// sines and cosines of all four are taken once for every style together, and
// placeStyle finishes the placement with them. Keep both steps small.

const float PI = 3.14159265;
const float TAU = 6.28318531;
const float GOLDEN_ANGLE = 2.39996323;

struct Particle {
    vec3 p;        // world position
    float bright;  // brightness factor
    float cm;      // colour coordinate: 0 uColA, 0.5 uColB, 1 uColC
    float size;    // size factor
};

// The first step of a style: four angles, four values kept for the second.
struct StyleStep {
    vec4 angle;
    vec4 keep;
};

// The spectrum band at x (0 lows .. 1 highs).
float spec(float x) {
    return uSpec[int(clamp(x, 0.0, 0.999) * 16.0)];
}

// A hash of one float into 0..1, without sine.
float hash11(float x) {
    x = fract(x * 0.1031);
    x *= x + 33.33;
    x *= x + x;
    return fract(x);
}

// A triangle wave of period 1 in -1..1: a cheap stand-in for a sine.
float tri(float x) {
    return abs(fract(x) * 4.0 - 2.0) - 1.0;
}

// v turned by the angle whose cosine and sine are c and s.
vec2 turn(vec2 v, float c, float s) {
    return vec2(c * v.x - s * v.y, s * v.x + c * v.y);
}

// A unit vector uniform on the sphere: height u in 0..1, azimuth by its cosine and sine.
vec3 sphereDir(float u, float c, float s) {
    float z = 2.0 * u - 1.0;
    float r = sqrt(max(1.0 - z * z, 0.0));
    return vec3(r * c, r * s, z);
}

// Column and row of instance i in a square grid of n points, each 0..1.
vec2 gridCell(int i, float n) {
    float q = floor(sqrt(n) + 0.5);
    float fi = float(i);
    float row = floor(fi / q);
    return vec2(fi - row * q, row) / max(q - 1.0, 1.0);
}

// Travel through a band of the given length at speed, wrapped: 0..length.
float wrapped(float offset, float speed, float t, float length) {
    return mod(offset * length + speed * t, length);
}

// About half the view's height at depth z (the camera sits near z = 28), so
// that a style can fill the view at every depth.
float halfView(float z) {
    return (28.0 - z) * 0.42;
}

// Point k of m filling a unit disc evenly (sunflower order): (radius, angle).
vec2 discFill(float k, float m) {
    return vec2(sqrt((k + 0.5) / m), k * GOLDEN_ANGLE);
}

StyleStep styleAngles(vec4 s, float t, int i) {
    float bass = uBass * uReact.x;
    float n = uCount;
    vec4 a = vec4(0.0);
    vec4 k = vec4(0.0);
    switch (uStyle) {
    case 0: {  // GALAXY: radius, arm angle; tilt and roll from uP
        float arms = 2.0 + floor(4.0 * uP.x);
        float r = (5.0 + 70.0 * pow(s.x, 0.85)) * (1.0 + 0.1 * bass);
        a = vec4(floor(s.y * arms) * TAU / arms + (0.8 + 2.4 * uP.y) * log(r * 0.2) +
                     (s.z - 0.5) * (1.1 - 0.6 * s.x) - t * 0.5 / (1.0 + 0.05 * r),
                 0.45 + 0.9 * uP.z, (uP.w - 0.5) * 1.4, 0.0);
        k.x = r;
        break;
    }
    case 1: {  // TUNNEL: around the ring; its polygon segment
        float ring = mod(float(i), 30.0);
        float seg = TAU / (3.0 + floor(uP.y * 4.99));
        float around = s.x * TAU + ring * 0.4 + t * 0.15;
        a = vec4(around, mod(around, seg) - 0.5 * seg, 0.5 * seg, 0.0);
        k.x = ring;
        break;
    }
    case 2: {  // OCEAN: two waves over the grid
        vec2 g = gridCell(i, n);
        float x = (g.x - 0.5) * 190.0;
        float z = -5.0 - g.y * 170.0;
        a.xy = vec2(x * 0.09 + t * 0.9, z * 0.07 + x * 0.03 - t * 0.7);
        k.xyz = vec3(x, z, abs(g.x - 0.5) * 2.0);
        break;
    }
    case 3: a.x = TAU * (s.x + t * 0.04); break;       // SPHERE
    case 4: a.x = t * 0.4 + s.w * TAU; break;          // DRIFT
    case 5: {                                           // STREAMS
        float count = 3.0 + floor(4.0 * uP.x);
        float x = wrapped(s.x, 14.0 + 8.0 * s.z, t, 220.0) - 110.0;
        float lane = floor(s.y * count);
        a.x = x * 0.045 + t * 0.6 + lane * 1.7;
        k.xyz = vec3(x, lane, count);
        break;
    }
    case 6: a.x = s.x * TAU; break;                     // WARP
    case 7: {                                           // CURTAINS
        float x = (s.x - 0.5) * 170.0;
        float sheet = floor(s.z * 4.0);
        a.xy = vec2(x * 0.06 - t * 0.5 + sheet, x * 0.035 + t * 0.25 + 2.0 * sheet);
        break;
    }
    case 8: a.x = s.x * TAU + t * 0.12 * (mod(floor(s.y * 5.0), 2.0) * 2.0 - 1.0); break;  // HALOS
    case 9: {                                           // HELIX
        float x = s.z < 0.2 ? ((floor(s.x * 60.0) + 0.5) / 60.0 - 0.5) * 170.0 : (s.x - 0.5) * 170.0;
        a.x = x * 0.07 - t * 0.8 + (s.y < 0.5 ? 0.0 : PI);
        k.x = x;
        break;
    }
    case 10: a.x = t * 0.15 + s.w * TAU; break;         // BOKEH
    case 11: {                                          // LATTICE: two turns and the wave
        float q = floor(pow(n, 1.0 / 3.0) + 0.5);
        float fi = float(i);
        vec3 c = vec3(mod(fi, q), mod(floor(fi / q), q), floor(fi / (q * q)));
        vec3 l = (c - 0.5 * (q - 1.0)) * (9.0 + 5.0 * uP.x);
        a.xyz = vec3(t * 0.08, 0.35 + t * 0.03, length(l) * 0.12 - t * 1.8);
        break;
    }
    case 12: a = vec4(t * 0.45 + s.w * 19.0, t * 0.33 + s.x * 23.0, t * 0.27 + s.y * 29.0,
                      t * (0.8 + s.w) * 1.7 + s.z * 40.0); break;  // FIREFLIES
    case 14: {                                          // VORTEX
        float r = 3.0 + 62.0 * fract(s.x - t * 0.04);
        a.x = floor(s.w * 3.0) * TAU / 3.0 + (s.y - 0.5) * 1.2 + t * 2.2 / (1.0 + 0.08 * r) + 24.0 / (r + 6.0);
        k.x = r;
        break;
    }
    case 15: {                                          // WAVEFORM
        float line = floor(s.y * 3.0);
        float x = (s.x - 0.5) * 150.0;
        a.xy = vec2(x * 0.12 - t * 3.0 + line * 2.1, x * 0.021 + t * 0.4 + line);
        break;
    }
    case 16: a.x = TAU * hash11(floor(s.x * 96.0) * 1.37 + 0.2); break;  // STARBURST
    case 17: {                                          // ORBITS
        float orbit = floor(s.y * 7.0);
        float r = (9.0 + orbit * 7.5) * (1.0 + 0.08 * spec(orbit / 7.0));
        float along = s.z < 0.12 ? (s.x - 0.5) * 0.15 + hash11(orbit * 3.3) * TAU : s.x * TAU;
        a.xy = vec2(along + t * 3.0 * inversesqrt(r), orbit * 0.45 + uP.y * 3.0);
        k.x = r;
        break;
    }
    case 18: a.xy = vec2(t * 1.8 + s.w * 30.0, t * 3.0 + s.x * 50.0); break;   // CONFETTI
    case 19: a.x = s.x * TAU + (s.w < 0.15 ? 0.0 : t * (0.4 + 0.6 * (1.0 - s.z))); break;  // SNOWGLOBE
    case 21: a.x = s.y * TAU; break;                    // FOUNTAIN
    case 22: a.xy = vec2(t * 0.8 + s.z * 20.0, t * 1.7 + s.x * 40.0); break;   // PETALS
    case 23: a.xy = vec2(t * 0.02, t * 3.0 + s.y * 40.0); break;               // CONSTELLATION
    case 24: a.xy = vec2(s.x * TAU + t * 0.25, s.y * TAU - t * 0.6); break;    // TORUS
    case 25: {                                          // WALL
        vec2 g = gridCell(i, n);
        a.xy = vec2((g.y - 0.5) * 120.0 * 0.15 + t * 1.2, (g.x - 0.5) * 120.0 * 0.05 + t * 0.7);
        break;
    }
    case 27: {                                          // SPARKLERS
        float tip = floor(s.x * 4.0);
        a.xyz = vec3(t * 0.7 + tip, t * 0.5 + 2.0 * tip, TAU * s.z);
        break;
    }
    case 28: a.x = t * 1.4 + s.z * 20.0; break;         // BUBBLES
    case 29: a.xy = vec2(t * 0.3, 0.5 + t * 0.21); break;  // CUBE
    case 30: {                                          // INFINITY
        float u = s.x * TAU + t * 0.35;
        a.xy = vec2(u, 2.0 * u - t * 3.0);
        break;
    }
    case 31: {                                          // BEAT RINGS
        float around = s.x * TAU;
        a.xy = vec2(around, around * 5.0 + t * 2.0 + mod(float(i), 6.0));
        break;
    }
    case 32: {                                          // PLASMA
        vec2 g = gridCell(i, n);
        float x = (g.x - 0.5) * 130.0;
        float y = (g.y - 0.5) * 130.0;
        a.xyz = vec3(x * 0.07 + t, y * 0.09 - t * 1.3, (x + y) * 0.05 + t * 0.7);
        break;
    }
    case 33: a.xy = vec2(s.x * TAU, t * 0.3); break;    // MOIRE
    case 34: {                                          // SWARM: the centre lags behind per bee
        float lag = t - 0.6 * s.x;
        a = vec4(lag * 0.37, lag * 0.61 + 1.0, lag * 0.29, TAU * (s.y + t * 0.2 * (0.5 + s.z)));
        break;
    }
    case 35: {                                          // SPIRALS
        float c = floor(s.y * 7.0);
        a.x = 13.0 * s.x * 0.55 + floor(s.z * 2.0) * PI + (mod(c, 2.0) * 2.0 - 1.0) * t * 1.2;
        break;
    }
    case 36: a.xyz = vec3(s.x * 11.0 + t * 0.9, s.x * 6.5 + t * 0.6, s.x * 4.3 + t * 0.45); break;  // RIBBON
    case 39: {                                          // CORONA
        float around = s.x * TAU;
        a.xyz = vec3(around, around * 9.0 + t * 0.7, around * 5.0 - t * 0.4);
        break;
    }
    case 40: {                                          // DUNES
        vec2 g = gridCell(i, n);
        float x = (g.x - 0.5) * 190.0;
        float z = -5.0 - g.y * 170.0;
        a.xy = vec2(x * 0.045 + 0.6 * tri(z * 0.0056) + t * 0.15, z * 0.05);
        k.xy = vec2(x, z);
        break;
    }
    case 41: {                                          // WIND: the current's wave along the lane
        float x = wrapped(s.x, 55.0 + 30.0 * s.z, t, 240.0) - 120.0;
        float lane = floor(s.y * 8.0);
        a.x = x * 0.035 + lane * 1.9 + t * 0.5;
        k.xy = vec2(x, lane);
        break;
    }
    case 42: {                                          // FIRE
        float age = fract(s.y + t * 0.7 * (0.7 + 0.6 * s.z));
        a.x = age * 7.0 + t * 2.5 + s.z * 20.0;
        k.x = age;
        break;
    }
    case 43: {                                          // SEA
        vec2 g = gridCell(i, n);
        float x = (g.x - 0.5) * 170.0;
        float z = -8.0 - g.y * 150.0;
        a.xy = vec2(z * 0.11 + t * 1.3 + tri(x * 0.0032), x * 0.23 + z * 0.07 - t * 1.1);
        k.xy = vec2(x, z);
        break;
    }
    case 44: a.x = TAU * s.y; break;                    // FIREWORKS
    case 45: {                                          // JELLYFISH
        float j = floor(s.x * 5.0);
        bool bell = s.y < 0.5;
        float around = bell ? s.z * TAU : floor(s.z * 8.0) * TAU / 8.0;
        a = vec4(around, s.w * 1.4, t * 2.4 + j * 1.3, s.w * 7.0 - t * 3.0 + around);
        break;
    }
    case 46: {                                          // DANDELION
        float head = floor(s.x * 3.0);
        float seed = floor(s.z * 70.0);
        a.xyz = vec3(TAU * (hash11(seed * 1.7 + head) + t * 0.02), head * 2.1,
                     fract(s.w + t * 0.08) * 12.0 + s.z * 9.0);
        break;
    }
    case 47: {                                          // PENDULUMS: the swing; the bob's disc
        float pendulum = mod(float(i), 15.0);
        a.xy = vec2(t * (1.5 + pendulum * 0.08), discFill(floor(s.z * 24.0), 24.0).y);
        break;
    }
    case 48: {                                          // KOI: the head's place on its circle, the tail's wag
        float fish = floor(s.x * 6.0);
        float hf = hash11(fish * 1.9 + 0.2);
        float dir = hf > 0.5 ? 1.0 : -1.0;
        // 0 at the head, 1 at the tail; the pectoral fins sit behind the head.
        float u = s.w < 0.14 ? 0.2 + 0.16 * s.y : s.y;
        a.xy = vec2(dir * (t * 0.22 + hf * 9.0), u * 5.0 - t * 6.0);
        k = vec4(fish, 24.0 + hf * 14.0, u, dir);
        break;
    }
    case 49: a.xy = vec2(t * 0.2 + s.z * 10.0, t * 7.0 + s.x * 50.0); break;   // LANTERNS
    case 50: a.x = t * 0.6 + s.w * 20.0; break;         // SNOWFALL
    case 51: {                                          // GEARS
        float g = floor(s.x * 4.0);
        float r = g < 0.5 ? 14.0 : (g < 1.5 ? 9.0 : (g < 2.5 ? 12.0 : 7.0));
        float spin = t * 0.6 * 14.0 / r * (mod(g, 2.0) * 2.0 - 1.0) + g;
        a.x = (s.z < 0.3 ? floor(s.w * 5.0) / 5.0 * TAU : s.y * TAU) + spin;
        k.x = r;
        break;
    }
    case 52: {                                          // SPIROGRAPH
        float lobes = 3.0 + floor(uP.y * 5.0);
        a.xyz = vec3(s.x * TAU, (lobes - 1.0) * s.x * TAU, t * 0.15);
        break;
    }
    case 53: {                                          // PULSE GRID
        float N = max(floor(sqrt(n / 8.0)), 2.0);
        float fi = float(i);
        float layer = floor(fi / (2.0 * N * N));
        float idx = fi - layer * 2.0 * N * N;
        float row = floor(idx / (2.0 * N));
        float z = -32.0 - layer * 18.0;
        float hh = 0.42 * (28.0 - z);
        vec2 xy = (vec2((idx - row * 2.0 * N) / (2.0 * N - 1.0), row / (N - 1.0)) - 0.5) * vec2(4.0, 2.0) * hh;
        a.x = length(xy) / hh * 5.0 - t * 1.4;
        k = vec4(xy, z, layer);
        break;
    }
    case 54: {                                          // BIRDS
        float bird = floor(float(i) / 12.0);
        float h1 = hash11(bird * 1.31 + 0.7);
        a.xy = vec2(t * 0.5 + h1 * 9.0, t * 8.0 + h1 * 20.0);
        break;
    }
    case 55: {                                          // BUTTERFLIES: wandering, flapping, the wing point
        // 96 points a butterfly, 48 a side: forewing rim 0-19 and fill 20-27,
        // hindwing rim 28-41 and fill 42-45, body 46-47.
        float b = floor(float(i) / 96.0);
        float part = float(i) - b * 96.0;
        float j = mod(part, 48.0);
        float h1 = hash11(b * 1.53 + 0.3);
        float h2 = hash11(b * 3.17 + 0.8);
        float fore = j < 28.0 ? 1.0 : 0.0;
        float rim = fore > 0.5 ? 20.0 : 14.0;
        float k0 = j - (fore > 0.5 ? 0.0 : 28.0);  // index within its wing
        float around = k0 < rim ? k0 / rim * TAU : (k0 - rim) * GOLDEN_ANGLE;
        a = vec4(t * 0.23 + h1 * 9.0, t * 0.37 + h2 * 7.0, t * (6.0 + 3.0 * h2) + h1 * 30.0, around);
        k = vec4(h1, h2, part < 48.0 ? -1.0 : 1.0, j);
        break;
    }
    case 56: {                                          // ATOMS
        float orbit = floor(s.z * 3.0);
        float th = s.y > 0.9 ? t * 2.5 * (1.0 + 0.3 * orbit) + orbit * 2.1 + s.w * 0.3 : s.w * TAU;
        a.xyz = vec3(th, orbit * PI / 3.0 + t * 0.1, floor(s.x * 3.0) * 2.0);
        break;
    }
    case 57: a.x = s.z * TAU; break;                    // RAINDROPS
    case 58: a.xy = vec2(t * 0.7 + s.z * 20.0, t * 11.0 + s.x * 80.0); break;  // EMBERS: sway, flicker
    case 59: a.x = float(i) * GOLDEN_ANGLE + t * 0.12; break;                 // SUNFLOWER
    case 60: {                                          // TENTACLES
        float arm = floor(s.x * 7.0);
        a.xyz = vec3(s.y * 3.2 + t * 1.1 + arm * 1.7, s.y * 7.0 - t * 1.9 + arm, s.y * 2.5 + t * 0.7 + arm);
        break;
    }
    case 61: {                                          // MANDALA
        float ring = floor(s.y * 6.0);
        float th = s.x * TAU;
        a.xy = vec2((6.0 + 2.0 * ring) * th, th + t * 0.12 * (mod(ring, 2.0) * 2.0 - 1.0));
        break;
    }
    case 62: {                                          // SATELLITES
        float sat = floor(s.z * 7.0);
        a.xy = s.y < 0.45 ? vec2(TAU * s.z, 0.0)
                          : vec2(t * (1.6 - sat * 0.12) + sat * 2.3 - s.w * 0.35, sat * 0.5);
        break;
    }
    case 63: {                                          // NOTES
        float note = floor(float(i) / 48.0);
        float part = float(i) - note * 48.0;
        a.xy = vec2(t * 0.6 + hash11(note * 1.7 + 0.3) * 10.0, discFill(part, 16.0).y);
        break;
    }
    default: break;  // RAIN, LADDER, COMETS, METEORS, SKYLINE and the rest need no angle
    }
    return StyleStep(a, k);
}

Particle placeStyle(vec4 s, float t, int i, vec4 k, vec4 sn, vec4 cs) {
    float bass = uBass * uReact.x;
    float n = uCount;
    Particle o = Particle(vec3(0.0), 1.0, s.w, 1.0);
    switch (uStyle) {
    case 0: {  // GALAXY: a tilted spiral 40 units back, slower further out, bright core
        float r = k.x;
        vec3 l = vec3(r * cs.x, (s.w - 0.5) * (1.0 + 7.0 * exp(-0.08 * r)), r * sn.x);
        l.yz = turn(l.yz, cs.y, sn.y);
        l.xy = turn(l.xy, cs.z, sn.z);
        o.p = vec3(0.0, 0.0, -40.0) + l;
        o.bright = 0.3 + 1.4 * exp(-0.07 * r);
        o.cm = r / 80.0 + (s.w - 0.5) * 0.3;
        o.size = 1.6;
        break;
    }
    case 1: {  // TUNNEL: 30 rings flying out of the far end towards the camera
        float ring = k.x;
        float along = fract(ring / 30.0 + t * 0.035);
        float r = (17.0 + 10.0 * uP.z + 3.0 * bass) * (1.0 + 0.15 * spec(ring / 30.0));
        if (uP.x > 0.35) r *= cs.z / cs.y;  // polygons of 3 to 7 sides
        o.p = vec3(r * cs.x, r * sn.x, -170.0 + 200.0 * along);
        o.bright = smoothstep(0.0, 0.15, along);
        o.cm = fract(ring / 30.0 + 0.2 * s.w);
        o.size = 1.3;
        break;
    }
    case 2: {  // OCEAN: a 190 x 170 grid below the board, lifted by the spectrum
        float h = 1.4 * sn.x + 1.1 * sn.y + 6.0 * spec(k.z);
        o.p = vec3(k.x, -16.0 + h, k.y);
        o.bright = 0.3 + 0.07 * h;
        o.cm = 0.25 + 0.5 * k.z + 0.04 * h;
        o.size = 1.0 - k.y * 0.012;
        break;
    }
    case 3: {  // SPHERE: a turning shell whose latitudes swell with the spectrum
        vec3 d = sphereDir(s.y, cs.x, sn.x);
        float r = 24.0 * (1.0 + 0.08 * bass + 0.25 * spec(0.5 + 0.5 * d.z));
        o.p = vec3(0.0, 0.0, -50.0) + d.xzy * r;
        o.bright = 0.3 + 0.5 * (0.5 + 0.5 * d.y);
        o.cm = 0.5 + 0.5 * d.z;
        o.size = 1.2;
        break;
    }
    case 4: {  // DRIFT: dust drifting sideways through a deep volume
        float z = -15.0 - s.z * 110.0;
        o.p = vec3(wrapped(s.x, 1.5 + 2.0 * s.w, t, 140.0) - 70.0,
                   (s.y - 0.5) * 80.0 + sn.x * 2.5 * (1.0 + uMid), z);
        o.bright = 0.35 + 0.4 * spec(s.w);
        o.size = 1.0 - z * 0.02;
        break;
    }
    case 5: {  // STREAMS: bands of particles flowing sideways along waves
        float lane = k.y;
        float count = k.z;
        float y = (lane - 0.5 * (count - 1.0)) * 11.0 + 5.0 * sn.x + (s.z - 0.5) * (1.5 + 2.5 * bass);
        o.p = vec3(k.x, y, -45.0 - lane * 6.0);
        o.bright = 0.5 + 0.5 * spec(lane / count);
        o.cm = (lane + 0.5) / count;
        o.size = 1.3;
        break;
    }
    case 6: {  // WARP: stars rushing past in a cylinder around the view
        float r = 5.0 + 55.0 * s.y;
        float along = fract(s.z + t * 0.22);
        o.p = vec3(r * cs.x, r * sn.x, -200.0 + 225.0 * along);
        o.bright = smoothstep(0.0, 0.3, along) * (0.7 + 0.6 * uHigh);
        o.size = 1.2;
        break;
    }
    case 7: {  // CURTAINS: aurora sheets hanging in the upper sky
        float sheet = floor(s.z * 4.0);
        float height = 18.0 + 28.0 * (0.6 + 0.4 * sn.x) * (0.7 + 0.6 * spec(s.x));
        o.p = vec3((s.x - 0.5) * 170.0, -2.0 + s.y * height, -55.0 - sheet * 18.0 + 8.0 * sn.y);
        o.bright = 0.1 + 0.5 * (1.0 - s.y) * (1.0 - s.y);
        o.cm = 0.8 * s.y + 0.05 * sheet;
        o.size = 1.6;
        break;
    }
    case 8: {  // HALOS: five halos around the board, turning in turn
        float halo = floor(s.y * 5.0);
        float r = 13.0 + halo * 7.5 + 2.5 * bass * (1.0 + 0.2 * halo) + (s.z - 0.5) * 0.8;
        o.p = vec3(r * cs.x, r * sn.x, -22.0 - halo * 4.0);
        o.bright = 0.3 + 0.6 * spec(0.1 + halo * 0.2);
        o.cm = halo * 0.25;
        o.size = 1.1;
        break;
    }
    case 9: {  // HELIX: a double helix across the back with rungs between the strands
        bool rung = s.z < 0.2;
        float r = 11.0 * (1.0 + 0.25 * bass) * (rung ? 2.0 * s.w - 1.0 : 1.0);
        o.p = vec3(k.x, r * cs.x, -45.0 + r * sn.x);
        o.bright = rung ? 0.25 + 0.5 * spec(s.x) : 0.7;
        o.cm = rung ? 0.5 : (s.y < 0.5 ? 0.15 : 0.85);
        o.size = rung ? 0.8 : 1.2;
        break;
    }
    case 10: {  // BOKEH: a few large, soft, out-of-focus lights
        o.p = vec3((s.x - 0.5) * 70.0, (s.y - 0.5) * 40.0 + 2.0 * sn.x, -12.0 - s.z * 45.0);
        o.size = (6.0 + 10.0 * s.w) * (1.0 + 0.25 * bass);
        o.bright = 0.16 + 0.12 * uMid;
        break;
    }
    case 11: {  // LATTICE: a slowly turning cube of points, a wave of light running out of it
        float q = floor(pow(n, 1.0 / 3.0) + 0.5);
        float fi = float(i);
        vec3 c = vec3(mod(fi, q), mod(floor(fi / q), q), floor(fi / (q * q)));
        vec3 l = (c - 0.5 * (q - 1.0)) * (9.0 + 5.0 * uP.x);
        l.xz = turn(l.xz, cs.x, sn.x);
        l.yz = turn(l.yz, cs.y, sn.y);
        float wave = 0.5 + 0.5 * sn.z;
        wave *= wave;
        o.p = vec3(0.0, 0.0, -75.0) + l;
        o.bright = c.z < q ? 0.3 + 1.1 * wave * wave * (1.0 + bass) : 0.0;
        o.cm = 0.6 * wave + 0.4 * c.z / q;
        o.size = 2.4;
        break;
    }
    case 12: {  // FIREFLIES: wandering points around the board that blink
        o.p = vec3((s.x - 0.5) * 56.0, (s.y - 0.5) * 30.0, -4.0 - s.z * 30.0) +
              sn.xyz * vec3(3.5, 2.2, 2.5);
        float blink = max(sn.w, 0.0);
        o.bright = 0.06 + 1.3 * blink * blink * blink * (0.7 + 0.6 * uHigh);
        o.cm = 0.35 + 0.3 * s.w;
        o.size = 2.0;
        break;
    }
    case 13: {  // RAIN: long drops falling fast at a slant that sways in gusts, the near ones brighter
        float y = 45.0 - wrapped(s.y, 32.0 + 12.0 * s.w, t, 90.0);
        float slant = (uP.x - 0.5) * 0.35 + 0.06 * tri(t * 0.05 + 0.3 * s.z);
        o.p = vec3((s.x - 0.5) * 120.0 + slant * y, y, -6.0 - s.z * 80.0);
        o.bright = (0.45 + 0.45 * uMid) * (1.15 - 0.5 * s.z);
        o.cm = 0.6 + 0.4 * s.w;
        o.size = 0.9;
        break;
    }
    case 14: {  // VORTEX: a whirlpool drawing particles in and down its funnel
        float r = k.x;
        float rr = r * (1.0 + 0.15 * bass);
        o.p = vec3(rr * cs.x, rr * sn.x, -30.0 - 260.0 / (r + 4.0));
        o.bright = smoothstep(3.0, 12.0, r) * (1.0 - smoothstep(45.0, 65.0, r)) * 0.8;
        o.cm = r / 65.0;
        o.size = 1.1;
        break;
    }
    case 15: {  // WAVEFORM: three oscilloscope traces across the view
        float line = floor(s.y * 3.0);
        float amp = 3.0 + 10.0 * spec(abs(s.x - 0.5) * 2.0) + 6.0 * uMid;
        o.p = vec3((s.x - 0.5) * 150.0, amp * sn.x * sn.y + (line - 1.0) * 4.0, -38.0 - line * 5.0);
        o.bright = 0.8 - line * 0.2;
        o.cm = line * 0.5 + s.w * 0.1;
        break;
    }
    case 16: {  // STARBURST: particles shooting out along rays from a point far back
        vec3 d = sphereDir(hash11(floor(s.x * 96.0) * 2.71 + 0.5), cs.x, sn.x);
        float age = fract(s.z + t * 0.3);
        o.p = vec3(0.0, 0.0, -70.0) + d * age * 85.0 * (1.0 + 0.3 * bass);
        o.bright = (1.0 - age) * smoothstep(0.0, 0.05, age);
        o.cm = age;
        o.size = 1.0 + age;
        break;
    }
    case 17: {  // ORBITS: seven inclined orbits, each with its planet
        bool planet = s.z < 0.12;
        vec2 e = turn(vec2(cs.x, sn.x * 0.38) * k.x, cs.y, sn.y);
        o.p = vec3(e, -50.0 - 4.0 * sn.x);
        o.bright = planet ? 1.0 : 0.2;
        o.cm = floor(s.y * 7.0) / 6.0;
        o.size = planet ? 1.6 : 0.9;
        break;
    }
    case 18: {  // CONFETTI: colourful pieces tumbling down in front
        o.p = vec3((s.x - 0.5) * 70.0 + sn.x * 1.5, 26.0 - wrapped(s.y, 5.0 + 3.0 * s.z, t, 52.0),
                   -3.0 - s.z * 32.0);
        o.size = (0.35 + 0.65 * abs(sn.y)) * 1.7 * (1.0 + 0.3 * uHigh);
        o.bright = 0.9;
        break;
    }
    case 19: {  // SNOWGLOBE: flakes swirling and settling inside a glass globe
        vec3 c = vec3(0.0, -2.0, -45.0);
        if (s.w < 0.15) {  // the glass
            o.p = c + vec3(cs.x, sn.x, 0.0) * 24.0;
            o.bright = 0.3;
            o.cm = 0.9;
        } else {
            float y = mod(s.y * 48.0 - t * 2.5, 48.0) - 24.0;
            float r = 22.8 * sqrt(max(1.0 - y * y / 576.0, 0.0)) * sqrt(s.z);
            o.p = c + vec3(r * cs.x, y, r * sn.x);
            o.bright = 0.5 * (0.8 + 0.6 * bass);
        }
        break;
    }
    case 20: {  // LADDER: four ladders climbing, their rungs lit by the spectrum
        float ladder = floor(s.y * 4.0);
        bool rung = s.z >= 0.45;
        float rungIndex = floor(s.x * 22.0);
        float y = rung ? mod(rungIndex * 4.0 + t * 5.0 + ladder * 13.0, 88.0) - 44.0
                       : wrapped(s.x, 5.0, t, 88.0) - 44.0;
        float x = (ladder - 1.5) * 26.0 + (rung ? (2.0 * s.w - 1.0) * 4.0 : (s.w < 0.5 ? -4.0 : 4.0));
        o.p = vec3(x, y, -40.0 - ladder * 3.0);
        o.bright = rung ? 0.25 + 0.8 * spec(rungIndex / 22.0) : 0.6;
        o.cm = ladder / 3.0;
        break;
    }
    case 21: {  // FOUNTAIN: three jets thrown up from below, falling back
        float jet = floor(s.w * 3.0);
        float age = fract(s.x + t * 0.45);
        float T = age * 2.2;
        float spread = (0.25 + 0.2 * s.z) * 8.0;
        vec3 v = vec3(cs.x * spread, 24.0 * (1.0 + 0.25 * bass), sn.x * spread);
        o.p = vec3((jet - 1.0) * 24.0, -22.0, -35.0) + v * T - vec3(0.0, 10.0 * T * T, 0.0);
        o.bright = (1.0 - age) * 0.8;
        o.cm = age;
        break;
    }
    case 22: {  // PETALS: petals drifting down and across, turning as they sway
        o.p = vec3(wrapped(s.x, 4.5, t, 130.0) - 65.0 + 3.0 * sn.x, 32.0 - wrapped(s.y, 2.6, t, 64.0),
                   -4.0 - s.w * 40.0);
        o.size = 1.7 * (0.5 + 0.5 * abs(sn.y)) * (1.0 + 0.25 * uMid);
        o.bright = 0.8;
        o.cm = 0.6 + 0.4 * s.z;
        break;
    }
    case 23: {  // CONSTELLATION: twinkling star figures joined by faint dotted lines
        float c = floor(s.x * 9.0);
        float j = floor(s.y * 6.0);
        vec2 centre = vec2(hash11(c * 3.1 + 0.4) - 0.5, hash11(c * 5.7 + 0.9) - 0.5) * vec2(120.0, 60.0);
        vec2 a = centre + (vec2(hash11(c * 13.0 + j * 1.7), hash11(c * 7.0 + j * 3.3)) - 0.5) * 22.0;
        vec2 b = centre + (vec2(hash11(c * 13.0 + j * 1.7 + 1.7), hash11(c * 7.0 + j * 3.3 + 3.3)) - 0.5) * 22.0;
        bool star = s.z < 0.35 || j > 4.5;
        o.p = vec3(turn(star ? a : mix(a, b, s.w), cs.x, sn.x), -90.0);
        o.bright = star ? 0.7 + 0.5 * sn.y * (0.4 + 0.6 * uHigh) : 0.2 + 0.4 * spec(c / 9.0);
        o.size = star ? 2.6 * (1.0 + 0.3 * bass) : 1.0;
        o.cm = hash11(c * 2.3);
        break;
    }
    case 24: {  // TORUS: a tilted ring doughnut rolling in place
        float r = 7.0 * (1.0 + 0.35 * bass);
        vec3 l = vec3((28.0 + r * cs.y) * vec2(cs.x, sn.x), r * sn.y);
        l.yz = turn(l.yz, 0.4535961, 0.8912074);  // tilted by 1.1 rad
        o.p = vec3(0.0, 0.0, -55.0) + l;
        o.bright = 0.4 + 0.3 * cs.y;
        o.cm = 0.5 + 0.5 * cs.y;
        break;
    }
    case 25: {  // WALL: a faint grid 45 units back, waving in depth with the spectrum
        vec2 g = gridCell(i, n);
        float level = spec(abs(g.x - 0.5) * 2.0);
        o.p = vec3((g.x - 0.5) * 120.0, (g.y - 0.5) * 120.0, -45.0 + 7.0 * level * sn.x + 1.5 * sn.y);
        o.bright = 0.12 + 0.28 * level;
        o.cm = g.y;
        o.size = 1.3;
        break;
    }
    case 26: {  // COMETS: a few comets crossing the sky with fading tails
        float c = floor(s.x * 7.0);
        float h1 = hash11(c * 1.7 + 0.3);
        float h2 = hash11(c * 4.1 + 0.7);
        float phase = fract(t * 0.045 * (0.7 + 0.6 * h1) + h2);
        float side = h1 > 0.5 ? 1.0 : -1.0;
        vec3 dir = normalize(vec3(220.0 * side, (h1 - 0.5) * 40.0, 0.0));
        vec3 head = vec3((phase * 220.0 - 110.0) * side, 30.0 - 50.0 * h2 + (phase - 0.5) * (h1 - 0.5) * 40.0,
                         -60.0 - 40.0 * h1);
        float tail = s.y;  // 0 at the head, 1 at the end of the tail
        o.p = head - dir * tail * 32.0 + vec3(s.z - 0.5, s.w - 0.5, 0.0) * tail * 4.0;
        o.bright = (1.0 - tail) * (1.0 - tail) * (1.1 + 0.5 * uHigh);
        o.size = 3.0 * (1.0 - 0.7 * tail);
        o.cm = tail;
        break;
    }
    case 27: {  // SPARKLERS: sparks spraying from four moving tips
        float tip = floor(s.x * 4.0);
        float age = fract(s.y + t * 1.6);
        vec3 base = vec3((tip - 1.5) * 22.0 + 3.0 * sn.x, 4.0 * sn.y, -28.0);
        o.p = base + sphereDir(s.w, cs.z, sn.z) * age * (5.0 + 3.0 * s.w) * (1.0 + 0.4 * uHigh) -
              vec3(0.0, 3.0 * age * age, 0.0);
        o.bright = (1.0 - age) * (1.0 - age) * 1.3;
        o.size = 0.7;
        o.cm = 0.2 + 0.6 * age;
        break;
    }
    case 28: {  // BUBBLES: bubbles of many sizes rising with a wobble
        o.p = vec3((s.x - 0.5) * 85.0 + 0.9 * sn.x, wrapped(s.y, 2.5 + 3.0 * s.w, t, 64.0) - 32.0,
                   -8.0 - s.z * 45.0);
        o.size = (1.5 + 2.5 * s.w) * (1.0 + 0.2 * bass);
        o.bright = 0.45;
        o.cm = 0.4 + 0.3 * s.z;
        break;
    }
    case 29: {  // CUBE: the edges of a big tumbling cube
        float e = floor(s.x * 12.0);
        float axis = floor(e / 4.0);
        float m = mod(e, 4.0);
        vec2 sg = vec2(mod(m, 2.0), floor(m / 2.0)) * 2.0 - 1.0;
        float u = s.y * 2.0 - 1.0;
        vec3 l = axis < 0.5 ? vec3(u, sg) : (axis < 1.5 ? vec3(sg.x, u, sg.y) : vec3(sg, u));
        l *= 20.0 * (1.0 + 0.12 * bass);
        l.xz = turn(l.xz, cs.x, sn.x);
        l.yz = turn(l.yz, cs.y, sn.y);
        o.p = vec3(0.0, 0.0, -55.0) + l;
        o.bright = 0.5 + 0.5 * spec(abs(u));
        o.cm = axis * 0.5;
        break;
    }
    case 30: {  // INFINITY: a figure of eight with light flowing along it
        vec2 l = vec2(cs.x, sn.x * cs.x) / (1.0 + sn.x * sn.x) * 48.0;
        float wave = 0.5 + 0.5 * sn.y;
        o.p = vec3(l.x, l.y * 1.3 + (s.y - 0.5) * 1.5 * (1.0 + bass), -40.0 + 6.0 * sn.x);
        o.bright = 0.3 + 0.7 * wave * wave * wave;
        o.cm = s.x;
        break;
    }
    case 31: {  // BEAT RINGS: six rings expanding from the centre, wobbling
        float phase = fract(mod(float(i), 6.0) / 6.0 + t * 0.12);
        float r = (6.0 + 60.0 * phase) * (1.0 + (0.04 + 0.08 * bass) * sn.y);
        o.p = vec3(r * cs.x, r * sn.x, -30.0);
        o.bright = (1.0 - phase) * smoothstep(0.0, 0.05, phase) * (0.5 + 1.6 * uBeat);
        o.cm = phase;
        o.size = 1.2;
        break;
    }
    case 32: {  // PLASMA: a flat grid 50 units back lit by three interfering waves
        vec2 g = gridCell(i, n);
        float w = (sn.x + sn.y + sn.z) / 3.0;
        o.p = vec3((g.x - 0.5) * 130.0, (g.y - 0.5) * 130.0, -50.0);
        o.cm = 0.5 + 0.5 * w;
        float lit = 0.5 + 0.5 * w;
        o.bright = (0.03 + 0.6 * lit * lit * lit) * (0.7 + 0.6 * uMid);
        o.size = 5.0;
        break;
    }
    case 33: {  // MOIRE: two sets of rings sliding over each other
        float side = s.z < 0.5 ? -1.0 : 1.0;
        float r = (2.0 + floor(s.y * 22.0) * 3.2) * (1.0 + 0.06 * bass);
        o.p = vec3(side * (7.0 + 5.0 * sn.y) + r * cs.x, r * sn.x, -40.0 - 0.5 * side);
        o.bright = 0.45;
        o.cm = side < 0.0 ? 0.2 : 0.8;
        o.size = 1.1;
        break;
    }
    case 34: {  // SWARM: a swarm trailing after a wandering centre
        vec3 c = vec3(28.0 * sn.x, 10.0 * sn.y, -40.0 + 10.0 * sn.z);
        o.p = c + sphereDir(s.w, cs.w, sn.w) * (2.0 + 9.0 * s.x) * (1.0 + 0.5 * bass);
        o.bright = 0.6;
        o.size = 0.8;
        break;
    }
    case 35: {  // SPIRALS: small spinning spirals scattered over the back
        float c = floor(s.y * 7.0);
        vec2 centre = vec2(hash11(c * 1.3 + 0.1) - 0.5, hash11(c * 2.9 + 0.6) - 0.5) * vec2(110.0, 56.0);
        o.p = vec3(centre + vec2(cs.x, sn.x) * 13.0 * s.x * (1.0 + 0.2 * bass), -55.0 - c * 3.0);
        o.bright = 0.3 + 0.7 * (1.0 - s.x);
        o.cm = s.x;
        break;
    }
    case 36: {  // RIBBON: a twisting band winding through the back
        float w = (s.y - 0.5) * 7.0 * (1.0 + 0.4 * bass);
        o.p = vec3((s.x - 0.5) * 160.0, 11.0 * sn.y + cs.x * w, -42.0 + 14.0 * cs.z + sn.x * w);
        o.bright = 0.25 + abs(s.y - 0.5) + 0.4 * spec(s.x);
        o.cm = s.x;
        break;
    }
    case 38: {  // SKYLINE: 64 dotted equaliser columns far back, lows at the edges
        float rows = floor(n / 64.0 + 0.5);
        float fi = float(i);
        float col = mod(fi, 64.0);
        float h = floor(fi / 64.0) / rows;
        float level = spec(1.0 - abs(col - 31.5) / 32.0);
        o.p = vec3((col - 31.5) * 4.0, -60.0 + h * 110.0, -150.0);
        o.bright = h < level ? 0.9 + 0.6 * smoothstep(level - 0.04, level, h) : 0.06;
        o.cm = h;
        o.size = 2.2;
        break;
    }
    case 39: {  // CORONA: streamers flaring out around the board
        float streamer = 0.5 + 0.5 * sn.y * sn.z;
        float reach = s.y * s.y * (8.0 + 14.0 * streamer) *
                      (0.7 + 0.6 * spec(abs(s.x - 0.5) * 2.0) + 0.4 * bass);
        o.p = vec3(vec2(cs.x, sn.x) * (vec2(10.0, 14.0) + reach), -18.0);
        o.bright = (1.0 - s.y) * 0.8 * (0.6 + 0.4 * streamer);
        o.cm = s.y;
        o.size = 1.2;
        break;
    }
    case 40: {  // DUNES: sharp-crested dunes below, creeping slowly
        float ridge = 1.0 - abs(sn.x);
        ridge *= ridge;
        o.p = vec3(k.x, -17.0 + 5.0 * ridge + 1.2 * sn.y + 3.0 * spec(k.x / 190.0 + 0.5), k.y);
        o.bright = 0.2 + 0.5 * ridge;
        o.cm = 0.2 + 0.6 * ridge;
        o.size = 1.2 - k.y * 0.012;
        break;
    }
    case 41: {  // WIND: gusts of fast streaks blowing to the right along wavy currents
        float lane = k.y;
        float z = -10.0 - fract(lane * 0.37 + 0.1) * 60.0;  // each current at its own depth
        float extent = halfView(z);
        // A gust runs slower than the air along each current: streaks light up as
        // they pass through it, and the air between gusts is nearly clear.
        float g = fract((k.x - 24.0 * t) / 120.0 + lane * 0.618);
        float gust = smoothstep(0.0, 0.15, g) * (1.0 - smoothstep(0.2, 0.45, g));
        o.p = vec3(k.x, ((lane + 0.5) / 8.0 - 0.5) * 1.9 * extent + (s.w - 0.5) * 7.0 + 5.0 * sn.x, z);
        o.bright = 0.04 + 1.2 * gust * (0.6 + 0.5 * uMid);
        o.cm = 0.3 + 0.5 * s.w;
        o.size = 1.0;
        break;
    }
    case 42: {  // FIRE: tongues of flame rising from below and narrowing
        float age = k.x;
        float x = (floor(s.x * 9.0) - 4.0) * 10.0 + (s.w - 0.5) * 9.0 * (1.0 - 0.8 * age) + sn.x * 2.5 * age;
        o.p = vec3(x, -24.0 + age * 28.0 * (0.8 + 0.4 * spec(s.x) + 0.3 * bass), -22.0 - s.w * 14.0);
        o.bright = (1.0 - age) * (1.0 - age) * 1.1;
        o.size = 1.8 * (1.0 - 0.6 * age);
        o.cm = age;
        break;
    }
    case 43: {  // SEA: long swells rolling in, their crests lit
        float h = 2.2 * sn.x + 0.6 * sn.y + 1.5 * uHigh;
        o.p = vec3(k.x, -11.0 + h, k.y);
        o.bright = 0.2 + 0.9 * smoothstep(1.2, 2.6, h) * (0.7 + 0.6 * uHigh);
        o.cm = 0.3 + 0.2 * sn.x;
        o.size = 1.0 - k.y * 0.012;
        break;
    }
    case 44: {  // FIREWORKS: shells bursting into spheres of sparks, one colour each
        float shellIndex = floor(s.x * 6.0);
        float hk = hash11(shellIndex * 3.7 + 1.1);
        float cycle = t * 0.32 + hk;
        float phase = fract(cycle);
        float shell = floor(cycle);
        vec3 c = vec3((hash11(shellIndex * 1.3 + shell * 7.1) - 0.5) * 90.0,
                      4.0 + hash11(shellIndex * 2.1 + shell * 3.3) * 22.0, -55.0 - hk * 25.0);
        float open = 1.0 - phase;
        float r = 20.0 * (1.0 - open * open * open) * (1.0 + 0.3 * bass);
        o.p = c + sphereDir(s.z, cs.x, sn.x) * r - vec3(0.0, phase * phase * 8.0, 0.0);
        o.bright = open * open * (1.2 + uBeat);
        o.cm = hash11(shellIndex * 5.3 + shell);
        o.size = 1.1;
        break;
    }
    case 45: {  // JELLYFISH: pulsing bells trailing tentacles, drifting up
        float j = floor(s.x * 5.0);
        float hj = hash11(j * 2.3 + 0.5);
        vec3 c = vec3((hj - 0.5) * 80.0, mod(hj * 70.0 + t * 2.2, 80.0) - 40.0, -35.0 - hj * 20.0);
        float R = 7.5 * (1.0 + 0.15 * sn.z + 0.2 * bass);
        vec3 bell = vec3(sn.y * cs.x, 0.8 * cs.y, sn.y * sn.x) * R;
        vec3 arm = vec3(cs.x * R * 0.7 + sn.w * 1.6 * s.w, -s.w * 20.0, sn.x * R * 0.7);
        o.p = c + (s.y < 0.5 ? bell : arm);
        o.bright = s.y < 0.5 ? 0.3 + 0.6 * s.w : 0.35 * (1.0 - s.w);
        o.cm = 0.5 * hj + 0.5 * s.y;
        o.size = 1.0;
        break;
    }
    case 46: {  // DANDELION: seed heads of fine spokes, seeds flying off on the breeze
        float head = floor(s.x * 3.0);
        vec3 c = vec3((head - 1.0) * 38.0, -4.0 + 8.0 * sn.y, -45.0);
        vec3 d = sphereDir(hash11(floor(s.z * 70.0) * 3.1 + head * 2.0), cs.x, sn.x);
        float age = fract(s.w + t * 0.08);
        vec3 spoke = c + d * 7.0 * s.w * (1.0 + 0.15 * bass);
        vec3 flying = c + d * 7.0 + vec3(age * 45.0, age * 18.0 + sn.z * 2.5, age * 5.0);
        bool attached = s.y < 0.75;
        o.p = attached ? spoke : flying;
        o.bright = attached ? 0.2 + 1.0 * s.w * s.w * s.w : 0.9 * (1.0 - age);
        o.cm = 0.3 + 0.5 * s.w;
        o.size = 0.9;
        break;
    }
    case 47: {  // PENDULUMS: a row of fifteen pendulums drifting in and out of phase
        float pendulum = mod(float(i), 15.0);
        float swing = (0.45 + 0.25 * bass) * sn.x;
        float sw2 = swing * swing;  // sine and cosine of the small swing angle
        vec2 bob = vec2(swing * (1.0 - sw2 / 6.0), -(1.0 - sw2 * 0.5 + sw2 * sw2 / 24.0)) * 22.0;
        vec3 pivot = vec3((pendulum - 7.0) * 6.0, 20.0, -38.0);
        bool weight = s.y < 0.3;
        vec2 fill = discFill(floor(s.z * 24.0), 24.0);
        o.p = pivot + vec3(weight ? bob + vec2(cs.y, sn.y) * fill.x * 1.4 : bob * s.z, 0.0);
        o.bright = (weight ? 0.6 : 0.2) + 0.5 * spec(pendulum / 15.0);  // bobs lit like an equaliser
        o.size = weight ? 1.0 : 0.6;
        o.cm = pendulum / 14.0;
        break;
    }
    case 48: {  // KOI: big patched fish circling a pond seen from above, fins out, tails beating
        float u = k.z;  // 0 at the head, 1 at the tail
        float v = s.z * 2.0 - 1.0;  // across the body
        bool fin = s.w < 0.14;
        bool tail = u > 0.78;
        // A blunt head, the body widest a third of the way back, a narrow root,
        // then a forked tail: its middle ends short of its two lobes.
        float body = 1.0 - (u - 0.3) * (u - 0.3) * 4.34;
        body = max(body, 0.0);
        float width = tail ? 0.25 + (u - 0.78) * 6.5 : 1.55 * body * (2.0 - body);
        float along = tail ? 0.78 + (u - 0.78) * (0.45 + 0.55 * abs(v)) : u;
        // Pectoral fins swept back from behind the head.
        if (fin) along += 0.12 * abs(v);
        float side = fin ? sign(v) * (1.2 + abs(v) * 1.8) : v * width;
        float wag = sn.y * u * u * 1.6 * (1.0 + 0.5 * bass);
        // The fish lies straight along its heading, 12 units from head to tail.
        vec2 radial = vec2(cs.x, sn.x);
        vec2 q = radial * (k.y + side + wag) - k.w * vec2(-radial.y, radial.x) * along * 12.0;
        o.p = vec3(q.x, q.y * 0.7 - 3.0, -40.0);
        // Colour patches over the back; fins and tail pale.
        float patch = hash11(floor(u * 6.0 + v * 1.3) + k.x * 5.3);
        o.cm = fin || tail || patch > 0.45 ? 0.92 : 0.08;
        o.bright = fin ? 0.4 : 0.3;
        o.size = fin ? 2.2 : 3.2;
        break;
    }
    case 49: {  // LANTERNS: sky lanterns rising slowly, flickering
        o.p = vec3((s.x - 0.5) * 100.0 + 3.0 * sn.x, wrapped(s.y, 1.6 + s.w, t, 95.0) - 45.0,
                   -12.0 - s.z * 75.0);
        o.size = 1.8 + s.w;
        o.bright = (0.6 + 0.2 * sn.y) * (0.8 + 0.4 * uMid);
        o.cm = 0.4 * s.w;
        break;
    }
    case 50: {  // SNOWFALL: flakes falling gently, swaying
        o.p = vec3((s.x - 0.5) * 110.0 + 2.2 * sn.x, 38.0 - wrapped(s.y, 2.2 + 1.8 * s.z, t, 76.0),
                   -4.0 - s.z * 65.0);
        o.size = 1.0 + 0.8 * s.w;
        o.bright = 0.6 + 0.4 * uHigh;
        o.cm = 0.7 + 0.3 * s.w;
        break;
    }
    case 51: {  // GEARS: four meshing gears with teeth and spokes
        float g = floor(s.x * 4.0);
        float R = k.x;
        vec2 c = g < 0.5 ? vec2(-34.0, 6.0) : (g < 1.5 ? vec2(-10.3, -4.5) : (g < 2.5 ? vec2(12.0, 6.8) : vec2(32.0, -3.5)));
        bool spoke = s.z < 0.3;
        float tooth = step(0.5, fract(s.y * floor(R * 0.9)));
        o.p = vec3(c + vec2(cs.x, sn.x) * (spoke ? s.y * R : R + 1.3 * tooth), -40.0);
        o.bright = (spoke ? 0.35 : 0.6) + 0.5 * spec(g / 4.0);
        o.cm = g / 3.0;
        break;
    }
    case 52: {  // SPIROGRAPH: a hypotrochoid traced in light, slowly turning
        float lobes = 3.0 + floor(uP.y * 5.0);
        float r = 30.0 / lobes;
        float d = r * (0.6 + 0.8 * uP.z) * (1.0 + 0.3 * bass);
        vec2 l = vec2((30.0 - r) * cs.x + d * cs.y, (30.0 - r) * sn.x - d * sn.y);
        float pen = fract(s.x - t * 0.05);
        o.p = vec3(turn(l, cs.z, sn.z), -42.0);
        o.bright = 0.3 + 0.9 * pen * pen * pen * pen;
        o.cm = s.x;
        break;
    }
    case 53: {  // PULSE GRID: four layers of dots filling the view, a wave rolling out
        float w = 0.5 + 0.5 * sn.x;
        o.p = k.xyz;
        o.size = 1.0 + 0.9 * w * (1.0 + bass);
        o.bright = k.w < 3.5 ? 0.25 + 0.55 * w + 0.3 * bass : 0.0;
        o.cm = 0.7 * w + 0.1 * k.w;
        break;
    }
    case 54: {  // BIRDS: two flocks of flapping birds crossing the sky
        float bird = floor(float(i) / 12.0);
        float w = (float(i) - bird * 12.0 - 5.5) / 5.5;  // wing tip -1 .. 1
        float h1 = hash11(bird * 1.31 + 0.7);
        float h2 = hash11(bird * 2.77 + 0.1);
        float flock = mod(bird, 2.0);
        vec3 pos = vec3(mod(t * 4.0 + flock * 120.0, 240.0) - 120.0 + (h1 - 0.5) * 50.0,
                        6.0 + flock * 12.0 + (h2 - 0.5) * 18.0 + 2.0 * sn.x, -45.0 - h2 * 20.0);
        float flap = sn.y * (0.8 + 0.5 * bass);
        o.p = pos + vec3(w * 1.8, abs(w) * (0.3 + 0.9 * flap) - w * w * 0.4, 0.0);
        o.bright = 0.9;
        o.size = 0.7;
        o.cm = h2;
        break;
    }
    case 55: {  // BUTTERFLIES: four outlined wings over a soft fill, flapping along wandering paths
        float h1 = k.x;
        float h2 = k.y;
        float j = k.w;
        float z = -20.0 - 50.0 * fract(h1 * 7.3 + h2 * 3.1);
        float extent = halfView(z);
        vec3 pos = vec3((h1 - 0.5) * 3.2 * extent + 9.0 * sn.x, (h2 - 0.5) * 1.7 * extent + 5.0 * sn.y + 0.5 * cs.z, z);
        // Each wing an ellipse (centre, half-axes, tilt), traced by its rim or filled.
        bool fore = j < 28.0;
        float k0 = fore ? j : j - 28.0;
        float rim = fore ? 20.0 : 14.0;
        bool edge = k0 < rim;
        bool body = j > 45.5;
        vec2 centre = fore ? vec2(0.62, 0.4) : vec2(0.45, -0.36);
        vec2 axes = fore ? vec2(0.62, 0.42) : vec2(0.4, 0.34);
        vec2 tilt = fore ? vec2(0.9063, 0.4226) : vec2(0.866, -0.5);  // 25 and -30 degrees
        float r = edge ? 1.0 : 0.62 * sqrt((k0 - rim + 0.5) / (fore ? 8.0 : 4.0));
        vec2 w = centre + turn(axes * vec2(cs.w, sn.w) * r, tilt.x, tilt.y);
        if (body) w = vec2(0.0, 0.45 - 0.3 * (2.0 * (j - 46.0) + max(k.z, 0.0)));
        float flap = 0.15 + 0.85 * abs(cs.z);  // wings open (1) to nearly shut
        vec2 l = vec2(k.z * w.x * flap, w.y) * 2.4;
        l += 0.2 * sn.x * vec2(-l.y, l.x);  // banking as it wanders
        o.p = pos + vec3(l, 0.0);
        o.bright = (body ? 0.9 : (edge ? 1.0 : 0.22)) * (0.8 + 0.4 * uMid);
        o.size = body ? 0.9 : (edge ? 0.95 : 4.0 * (0.4 + 0.6 * flap));
        o.cm = edge ? fract(h1 + 0.45) : h1;
        break;
    }
    case 56: {  // ATOMS: three atoms, nuclei circled by tilted electron orbits
        float atom = floor(s.x * 3.0);
        vec3 c = vec3((atom - 1.0) * 36.0, 3.0 * sn.z, -50.0);
        bool electron = s.y > 0.9;
        bool nucleus = s.y < 0.15;
        vec2 e = turn(vec2(cs.x * 14.0, sn.x * 5.0), cs.y, sn.y);
        o.p = c + (nucleus ? (s.zwx - 0.5) * 4.0 * (1.0 + 0.4 * bass) : vec3(e, 0.0));
        o.bright = nucleus ? 1.0 : (electron ? 1.4 : 0.3);
        o.size = nucleus ? 1.8 : (electron ? 1.8 : 0.8);
        o.cm = nucleus ? 0.1 : 0.4 + 0.2 * floor(s.z * 3.0);
        break;
    }
    case 57: {  // RAINDROPS: a drop falls onto the water below and three rings spread from where it hit
        float drop = floor(s.x * 16.0);
        float cycle = t * 0.3 + hash11(drop * 1.7);
        float phase = fract(cycle);
        float spot = drop * 1.3 + floor(cycle) * 13.1;
        vec3 c = vec3((hash11(spot) - 0.5) * 100.0, -10.0, -10.0 - hash11(spot + 0.5) * 40.0);
        // The drop falls during the first tenth of the cycle, a short line of points.
        bool falling = s.y < 0.05;
        float ring = floor((s.y - 0.05) / 0.95 * 3.0);
        float rp = clamp((phase - 0.1 - 0.1 * ring) / 0.75, 0.0, 1.0);
        float r = rp * 28.0 * (1.0 - 0.2 * ring);
        // The water seen from a little above: rings as tilted ellipses.
        o.p = falling ? c + vec3(0.0, max(1.0 - phase / 0.1, 0.0) * 40.0 + s.w * 1.5, 0.0)
                      : c + vec3(cs.x, 0.45 * sn.x, 0.5 * sn.x) * r;
        float fade = 1.0 - rp;
        o.bright = falling ? (phase < 0.1 ? 1.2 : 0.0)
                           : fade * fade * smoothstep(0.0, 0.04, rp) * (1.0 - 0.25 * ring) * (1.2 + 0.5 * uHigh);
        o.cm = hash11(drop * 2.9);
        o.size = falling ? 1.3 : 1.1;
        break;
    }
    case 58: {  // EMBERS: glowing embers rising from below the view, swaying, flickering, cooling and fading
        float age = fract(s.y + t * 0.1 * (0.6 + 0.8 * s.w));
        float z = -8.0 - s.z * 50.0;
        float extent = halfView(z);
        float heat = 1.0 - age;
        float big = s.w * s.w * s.w;  // a few large ones
        o.p = vec3((s.x - 0.5) * 3.4 * extent + sn.x * 5.0 * age + age * age * 12.0, (2.5 * age - 1.15) * extent, z);
        o.bright = heat * heat * (0.75 + 0.25 * sn.y) * (1.6 + 0.6 * bass);
        o.size = (1.5 + 2.5 * big) * (0.5 + 0.5 * heat);
        o.cm = 0.1 + 0.5 * age;
        break;
    }
    case 59: {  // SUNFLOWER: seeds packed at the golden angle, rings lit by the spectrum
        float r = 1.15 * sqrt(float(i) + 0.5) * (1.0 + 0.08 * bass);
        o.p = vec3(r * cs.x, r * sn.x, -42.0);
        o.size = 0.8 + r * 0.03;
        o.bright = 0.35 + 0.6 * spec(r / 40.0);
        o.cm = fract(r / 35.0);
        break;
    }
    case 60: {  // TENTACLES: seven tentacles reaching up from below, swaying
        float arm = floor(s.x * 7.0);
        float hk = hash11(arm * 2.9);
        float u = s.y;  // 0 at the base, 1 at the tip
        float sway = (sn.x * (5.0 + 4.0 * bass) + sn.y * 1.5) * u;
        o.p = vec3((arm - 3.0) * 15.0 + (hk - 0.5) * 5.0 + sway + (s.z - 0.5) * 3.0 * (1.0 - u),
                   -30.0 + u * 42.0, -38.0 - hk * 10.0 + sn.z * 4.0 * u);
        o.bright = 0.5 + 0.3 * (1.0 - u);
        o.size = 1.4 * (1.1 - 0.7 * u);
        o.cm = u;
        break;
    }
    case 61: {  // MANDALA: rings of petal lobes, turning in opposite directions
        float ring = floor(s.y * 6.0);
        float r = 5.0 + ring * 6.5 + 2.2 * cs.x * (1.0 + 0.5 * spec(ring / 6.0));
        o.p = vec3(r * cs.y, r * sn.y, -34.0);
        o.bright = 0.8;
        o.cm = ring / 5.0;
        o.size = 1.3;
        break;
    }
    case 62: {  // SATELLITES: a lit planet with satellites on inclined orbits
        vec3 c = vec3(-14.0, 2.0, -65.0);
        vec3 d = sphereDir(s.w, cs.x, sn.x);
        vec3 orbit = vec3(cs.x, 0.0, sn.x) * (19.0 + floor(s.z * 7.0) * 4.0);
        orbit.xy = turn(orbit.xy, cs.y, sn.y);
        orbit.yz = turn(orbit.yz, 0.9393727, 0.3428978);  // tilted by 0.35 rad
        float trail = 1.0 - s.w;
        bool planet = s.y < 0.45;
        o.p = c + (planet ? d * 13.0 : orbit);
        o.bright = planet ? (0.15 + 0.8 * max(dot(d, vec3(0.6, 0.4, 0.7)), 0.0)) * (0.8 + 0.5 * bass)
                          : trail * trail * trail * (1.4 + 0.5 * uHigh);
        o.size = planet ? 1.6 : 1.2;
        o.cm = planet ? 0.2 : 0.6 + 0.05 * floor(s.z * 7.0);
        break;
    }
    case 63: {  // NOTES: music notes floating up and swaying
        float note = floor(float(i) / 48.0);
        float part = float(i) - note * 48.0;
        float h1 = hash11(note * 1.7 + 0.3);
        float h2 = hash11(note * 4.3 + 0.9);
        vec3 c = vec3((h1 - 0.5) * 90.0 + 3.0 * sn.x, mod(h2 * 80.0 + t * 3.5, 80.0) - 40.0, -25.0 - h1 * 30.0);
        float u = (part - 36.0) / 11.0;
        vec2 head = turn(vec2(cs.y * 1.1, sn.y * 0.75) * discFill(part, 16.0).x, 0.921061, 0.389418);
        vec2 stem = vec2(1.0, (part - 16.0) * 0.24);
        vec2 flag = vec2(1.0 + 1.3 * u, 4.6 - 1.2 * u - 0.8 * u * u);
        vec2 l = part < 15.5 ? head : (part < 35.5 ? stem : flag);
        o.p = c + vec3(l * 1.3 * (1.0 + 0.2 * bass), 0.0);
        o.bright = 0.8;
        o.size = 0.8;
        o.cm = h2;
        break;
    }
    default: {  // METEORS (37) and any value without a style: meteors falling to the lower left
        // Eight instances make a meteor: its head (0) and seven pieces of tail.
        // Each flight takes 60 % of the meteor's cycle and crosses a new part of the sky.
        float m = floor(float(i) / 8.0);
        float piece = float(i) - m * 8.0;
        float h = hash11(m * 1.37 + 0.11);  // the meteor's own value
        float rate = 0.3 + 0.15 * fract(h * 13.1);
        float cycle = t * rate + h;
        float fall = floor(cycle);
        float flight = min(fract(cycle) / 0.6, 1.0);
        float f = hash11(m * 3.3 + fall * 7.7);  // this flight's value: depth, place, magnitude
        float z = -30.0 - 100.0 * fract(f * 17.3);
        float extent = halfView(z);
        float travel = 1.8 * extent;
        float spacing = travel * rate / 0.6 * 0.065;  // what the head covers in 0.065: the streaks overlap
        vec2 mid = vec2(f * 3.6 - 1.4, fract(f * 7.9) * 1.5 - 0.5) * extent;
        float behind = piece * spacing;
        o.p = vec3(mid, z) + vec3(-0.84, -0.54, 0.0) * ((flight - 0.5) * travel - behind);
        // The tail grows out of the sky behind the head; bright meteors are rarer.
        // Dark until the streak's look back (0.08 earlier) no longer reaches the last flight.
        float shown = clamp((flight * travel - behind) / spacing + 1.0, 0.0, 1.0);
        float life = smoothstep(0.07, 0.16, flight) * (1.0 - smoothstep(0.75, 1.0, flight));
        float mag = fract(f * 31.7);
        mag = 0.6 + 1.2 * mag * mag * mag;
        float tail = 1.0 - piece / 8.0;
        o.bright = life * shown * mag * tail * (piece < 0.5 ? 1.6 : 1.0) * (0.9 + 0.6 * uHigh);
        o.size = (1.1 + 0.7 * mag) * (1.0 - 0.08 * piece);
        o.cm = 0.1 * piece;
        break;
    }
    }
    return o;
}

Particle placeParticle(vec4 s, float t, int i) {
    StyleStep first = styleAngles(s, t, i);
    return placeStyle(s, t, i, first.keep, sin(first.angle), cos(first.angle));
}
