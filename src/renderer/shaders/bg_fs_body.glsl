
// ---------------------------------------------------------------------------
// Shared frame of the styles and surfaces, set by main() before either runs.

const float PI = 3.14159265;
const float TAU = 6.28318531;

vec2 gUV;     // vUV: 0..1 across the screen, y up
vec2 gC;      // ((u - 0.5) * aspect, v - 0.5): centred, aspect-corrected
float gPx;    // one pixel in the units of gC
float gBr;    // breathe: scales every glow of the styles with the music
// 0, but not known to the compiler: loop counts carry it so that loops stay
// loops. Drivers that run every branch of the style and surface switches
// (llvmpipe does) then leave an untaken case's loop after a single pass.
int gZero;

// atan(p.y, p.x), and 0 at the origin, where GLSL leaves it undefined.
float angleOf(vec2 p) { return max(abs(p.x), abs(p.y)) > 0.0 ? atan(p.y, p.x) : 0.0; }

mat2 rot(float a) {
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// Antialiased coverage of the region where d < 0 (d in the units of gC).
float fill(float d) { return clamp(0.5 - d / gPx, 0.0, 1.0); }
// The same with an edge at least w wide.
float fillSoft(float d, float w) { return clamp(0.5 - d / max(w, gPx), 0.0, 1.0); }
// A line of half width w along d = 0.
float stroke(float d, float w) { return fill(abs(d) - w); }

// Value noise along x, one lattice row per seed: two hashes.
float vnoise1(float x, float seed) {
    float i = floor(x);
    float f = fract(x);
    return mix(hash12(vec2(i, seed)), hash12(vec2(i + 1.0, seed)), f * f * (3.0 - 2.0 * f));
}

// A lit feature: light added on dark scenes; on pale ones a deeper ink of the
// same hue painted over, since light would vanish into the light background.
vec3 deepInk(vec3 c) { return tint(c, 2.4) * 0.62; }
vec3 lay(vec3 col, vec3 ink, float a) {
    return mix(col + ink * a, mix(col, deepInk(ink), clamp(a, 0.0, 1.0)), uPale);
}

// A silhouette's colour: c darkened to k on dark scenes, a deeper tint on pale ones.
vec3 shade(vec3 c, float k) {
    return mix(c * k, tint(c, 1.0 + 1.6 * (1.0 - k)) * (0.55 + 0.45 * k), uPale);
}

// The light of a star: the glow desaturated and brightened (on pale scenes the
// glow itself, which lay() deepens into an ink).
vec3 starLight(vec3 glow) { return mix(tint(glow, 0.35) * 1.6 + 0.04, glow, uPale); }

// Stars in square cells `rows` high: a cell whose hash exceeds threshold holds
// one, twinkling at its own slow rate. How far the hash clears the threshold
// is the star's magnitude: most stars are small and dim, a few large and
// bright with a soft halo reaching past their cell, so the four cells nearest
// the pixel are read. A core is never thinner than a pixel.
float stars(float rows, float threshold, float seed) {
    vec2 g = vec2(gUV.x * uAspect, gUV.y) * rows;
    vec2 base = floor(g - 0.5);
    float cellPx = 1.0 / (rows * gPx);
    float light = 0.0;
    for (int k = 0; k < 4 + gZero; ++k) {
        vec2 cell = base + vec2(float(k & 1), float(k >> 1));
        float h = hash12(cell + seed);
        if (h <= threshold) continue;
        float m = (h - threshold) / (1.0 - threshold);
        vec2 pos = 0.25 + 0.5 * hash22(cell + seed + 3.1);
        vec2 dc = g - cell - pos;
        float d2 = dot(dc, dc) * cellPx * cellPx;  // in pixels, squared
        // Ink dots on pale skies need a little more body than points of light.
        float core = max((0.1 + 0.16 * m) * cellPx, mix(0.75, 1.3, uPale));
        float halo = 0.4 * cellPx;
        float star = exp(-d2 / (core * core)) +
                     0.3 * m * m * (1.0 - 0.6 * uPale) * exp(-d2 / (halo * halo));
        float twinkle = 0.6 + 0.4 * sin(uTime * (0.35 + 1.3 * fract(h * 97.13)) + h * 613.0);
        light = max(light, star * (mix(0.45, 0.8, uPale) + 0.75 * m * m) * twinkle);
    }
    return light;
}

// ---------------------------------------------------------------------------
// BACKGROUND styles. Each paints the sky from grad (bottom to top), the three
// colours and tints of them; glows scale with gBr, drifts follow uTime.

vec3 styleHalo(vec3 grad, vec3 glow) {
    vec2 p = gC - vec2(0.0, (uP.x - 0.5) * 0.3);
    return lay(grad, glow, exp(-dot(p, p) * (5.0 + 6.0 * uP.y)) * 0.55 * gBr);
}

vec3 styleHorizon(vec3 grad, vec3 bottom, vec3 glow) {
    float h = 0.34 + 0.16 * uP.x;
    float dv = gUV.y - h;
    float shimmer = 0.85 + 0.15 * sin(gC.x * 3.0 + uTime * 0.15) * sin(gC.x * 1.3 - uTime * 0.07);
    vec3 col =
        lay(grad, glow, (exp(-abs(dv) * 9.0) * 0.4 + exp(-abs(dv) * 70.0) * 0.6) * shimmer * gBr);
    // The ground: dark, with the sky's light fading into it.
    vec3 ground = lay(shade(bottom, 0.45), glow, exp(min(dv, 0.0) * 14.0) * 0.25 * gBr);
    return mix(col, ground, fill(dv));
}

vec3 styleNebula(vec3 grad, vec3 glow) {
    vec2 p = gC * 2.2 + uP.xy * 10.0;
    float w = smoothNoise(p * 0.8 + vec2(uTime * 0.006, -uTime * 0.004));
    float n = fbm(p + w * 1.7 + vec2(-uTime * 0.008, 0.0));
    // The cloud gathers along a broad tilted band, leaving dark starry sky
    // on either side of it.
    float tilt = (uP.w - 0.5) * 1.4;
    float across = dot(gC, vec2(-sin(tilt), cos(tilt))) - 0.15 * (uP.z - 0.5);
    float band = exp(-across * across * 6.0);
    float dust = smoothstep(0.38, 0.85, n) * (0.25 + 0.75 * band);
    // The second hue is a neighbour of the glow's, turned one way or the
    // other, never its complement.
    float turn = (uP.z < 0.5 ? -1.0 : 1.0) * (0.45 + 0.5 * abs(uP.z - 0.5));
    vec3 hue = mix(glow, max(hueTurn(glow, turn), 0.0), smoothstep(0.35, 0.75, w));
    // Dark lanes of dust cut the cloud; bright knots glow where it is thickest.
    float lanes = smoothstep(0.5, 0.75, w) * smoothstep(0.45, 0.65, n);
    float knots = smoothstep(0.62, 0.9, n) * band;
    vec3 col = lay(grad, hue, dust * mix(0.8, 1.0, uPale) * (1.0 - 0.6 * lanes) * gBr);
    col = lay(col, starLight(glow), knots * knots * 0.35 * gBr);
    col = mix(col, shade(col, 0.6), lanes * 0.45 * (1.0 - uPale));
    return lay(col, starLight(glow), stars(110.0, 0.985, 5.0) * gBr);
}

vec3 styleVoid(vec3 top, vec3 bottom) {
    return mix(top, bottom, 0.5) * (1.0 - 0.35 * dot(gC, gC));
}

vec3 styleAuroraSky(vec3 grad, vec3 glow) {
    vec3 col = grad;
    for (int i = 0; i < 2 + gZero; ++i) {
        float fi = float(i);
        float x = gC.x + fi * 0.37;
        float base = 0.6 + 0.12 * uP.x - 0.1 * fi + 0.06 * sin(x * 2.3 + uTime * 0.07 + fi) +
                     0.035 * sin(x * 5.1 - uTime * 0.11);
        float dv = gUV.y - base;
        float curtain = smoothstep(-0.03, 0.01, dv) * exp(-max(dv, 0.0) * (5.0 + 3.0 * fi));
        float streaks =
            0.45 + 0.55 * vnoise(vec2(x * 26.0 + uTime * 0.05, uTime * 0.08 + fi * 9.0));
        vec3 hue = mix(glow, max(hueTurn(glow, 0.9 + uP.z), 0.0), clamp(dv * 3.0, 0.0, 1.0));
        col = lay(col, hue, curtain * streaks * (0.55 - 0.2 * fi) * gBr);
    }
    return col;
}

vec3 styleBands(vec3 top, vec3 bottom, vec3 glow) {
    float n = 5.0 + floor(uP.y * 5.0);
    float y = gUV.y + 0.012 * sin(gC.x * 2.2 + uTime * 0.09 + floor(gUV.y * n));
    float i = floor(y * n);
    float f = fract(y * n);
    vec3 band = mix(bottom, top, (i + 0.5) / n);
    band = mix(band, tint(band, 1.6), mod(i, 2.0) * 0.6);
    vec3 col = lay(band, glow, mod(i, 2.0) * 0.05 * gBr);
    // A thin seam of light between bands.
    float seam = min(f, 1.0 - f) / n;
    return lay(col, glow, fill(seam - 0.0015) * 0.35 * gBr + exp(-seam * 90.0) * 0.08 * gBr);
}

vec3 styleSpotlight(vec3 grad, vec3 bottom, vec3 glow) {
    float side = uP.x < 0.5 ? -1.0 : 1.0;
    vec2 src = vec2(side * 0.3 * uAspect, 0.62);
    float sway = 0.12 * sin(uTime * 0.21 + uP.z * 6.0);
    vec2 dir = normalize(vec2(-side * 0.45 + sway, -1.0));
    vec2 q = gC - src;
    float along = dot(q, dir);
    float across = abs(dot(q, vec2(-dir.y, dir.x)));
    float cone = smoothstep(0.26, 0.14, across / max(along, 1e-3)) * smoothstep(0.0, 0.15, along);
    float dust = 0.8 + 0.2 * vnoise(q * 9.0 + vec2(0.0, uTime * 0.12));
    vec3 col = lay(grad * 0.85, glow, cone * exp(-along * 0.7) * 0.5 * dust * gBr);
    // The pool of light on the floor.
    vec2 hit = src + dir * ((-0.47 - src.y) / dir.y);
    vec2 e = (gC - hit) * vec2(1.0, 3.2);
    return lay(col, glow, exp(-dot(e, e) * 14.0) * 0.45 * gBr);
}

vec3 styleGrid(vec3 grad, vec3 bottom, vec3 glow) {
    float h = 0.3 + 0.12 * uP.x;
    float dv = gUV.y - h;
    vec3 sky = lay(grad, glow, (exp(-abs(dv) * 7.0) * 0.3 + exp(-abs(dv) * 90.0) * 0.9) * gBr);
    // The floor: perspective lines scrolling towards the viewer, faster with
    // the music. The music-driven share of the scroll comes from the ray clock,
    // which integrates the intensity, so a change of speed never makes the
    // lines jump (time x speed would).
    float below = max(-dv, 0.004);
    float z = 0.9 / below;
    float scroll = 0.3 * uTime + 0.8 * uRayTime;
    vec2 g = vec2(gC.x * z * 2.2, z + scroll);
    vec2 w = fwidth(g);
    vec2 lines = 1.0 - smoothstep(vec2(0.0), w * 1.5, abs(fract(g - 0.5) - 0.5) - 0.02);
    float fade = smoothstep(0.5, 0.08, max(w.x, w.y));
    float grid = max(lines.x, lines.y) * fade;
    vec3 floorCol = lay(shade(bottom, 0.4), glow, exp(min(dv, 0.0) * 10.0) * 0.2 * gBr);
    floorCol = lay(floorCol, glow, grid * 0.75 * gBr);
    return mix(sky, floorCol, fill(dv));
}

vec3 styleHills(vec3 grad, vec3 bottom, vec3 glow) {
    vec2 sun = gC - vec2((uP.x - 0.5) * 0.8 * uAspect, 0.02);
    vec3 col = lay(grad, glow, exp(-dot(sun, sun) * 9.0) * 0.5 * gBr);
    vec3 haze = lay(grad, glow, 0.25 * gBr);
    for (int i = 0; i < 3 + gZero; ++i) {
        float fi = float(i);
        float x = gC.x * (1.4 + fi * 0.8) + uTime * 0.004 * (fi + 1.0) + fi * 13.7 + uP.z * 20.0;
        float profile = 0.7 * vnoise1(x, fi) + 0.3 * vnoise1(x * 2.3 + 1.7, fi + 11.0);
        float h = 0.42 - fi * 0.1 + 0.14 * (profile - 0.5);
        float d = gUV.y - h;
        // Far hills fade into the haze; mist gathers at each hill's foot.
        vec3 hill = mix(shade(bottom, 0.5 - 0.12 * fi), haze, 0.45 - 0.2 * fi);
        hill = mix(hill, haze, smoothstep(0.0, -0.1, d) * 0.35);
        hill = lay(hill, glow, exp(min(d, 0.0) * 60.0) * 0.12 * gBr);
        col = mix(col, hill, fill(d));
    }
    return col;
}

vec3 styleConic(vec3 grad, vec3 glow) {
    vec2 q = gC - vec2(0.0, -0.12 + 0.2 * (uP.x - 0.5));
    float a = angleOf(q);
    float n = 2.0 + floor(uP.y * 4.0);
    float f = 0.5 + 0.5 * cos(a * n + uTime * 0.04);
    vec3 hue = mix(glow, max(hueTurn(glow, 1.2 + uP.z), 0.0), 0.5 + 0.5 * sin(a + uTime * 0.02));
    float r = length(q);
    return lay(grad, hue, (0.1 + 0.3 * f * f) * (1.0 - exp(-r * 6.0)) * exp(-r * 0.8) * gBr);
}

vec3 styleStarfield(vec3 grad, vec3 glow) {
    return lay(grad, starLight(glow), stars(140.0, 0.975, 0.0) * gBr);
}

vec3 styleDualGlow(vec3 grad, vec3 glow) {
    vec2 o = vec2(0.28 * uAspect + 0.05 * sin(uTime * 0.05),
                  0.08 * (uP.x - 0.5) + 0.03 * cos(uTime * 0.04));
    vec2 p = gC + o;
    vec2 q = gC - o * vec2(1.0, -1.0);
    vec3 other = max(hueTurn(glow, 1.0 + 2.0 * uP.z), 0.0);
    vec3 col = lay(grad, glow, exp(-dot(p, p) * (6.0 + 4.0 * uP.y)) * 0.5 * gBr);
    return lay(col, other, exp(-dot(q, q) * (6.0 + 4.0 * uP.y)) * 0.5 * gBr);
}

vec3 styleWaves(vec3 grad, vec3 bottom, vec3 glow) {
    vec3 col = grad;
    for (int i = 0; i < 4 + gZero; ++i) {
        float fi = float(i);
        float x = gC.x;
        float h = 0.5 - 0.1 * fi +
                  0.035 * sin(x * (3.0 + fi) + uTime * (0.2 + 0.05 * fi) + fi * 1.7 + uP.z * 6.0) +
                  0.015 * sin(x * (7.0 + 2.0 * fi) - uTime * 0.3 + fi);
        float d = gUV.y - h;
        vec3 wave = mix(grad, shade(bottom, 0.9 - 0.15 * fi), 0.35 + 0.15 * fi);
        wave = lay(wave, glow, (exp(min(d, 0.0) * 30.0) * 0.12 + 0.04) * gBr);
        col = mix(col, wave, fill(d));
        col = lay(col, glow, stroke(d, 0.0015) * 0.4 * gBr);
    }
    return col;
}

vec3 styleClouds(vec3 grad, vec3 top, vec3 glow) {
    vec2 p = vec2(gC.x * 1.3 + uTime * 0.012, gC.y * 2.4) + uP.xy * 7.0;
    float n = fbm(p);
    float cover = smoothstep(0.45, 0.7, n);
    // Billows: bright where thick, their lower edges lit by the glow.
    float body = smoothstep(0.5, 0.8, n);
    float under = (1.0 - body) * smoothstep(0.35, -0.25, gC.y);
    vec3 cloud = mix(grad, mix(top, grad, 0.4) * 1.25 + 0.02, 0.7);
    cloud = mix(cloud, shade(cloud, 0.75), body * 0.5 * uPale);
    cloud = lay(cloud, glow, (under * 0.35 + body * 0.12) * gBr);
    return mix(grad, cloud, cover);
}

vec3 stylePolka(vec3 grad, vec3 glow) {
    float s = 0.075 + 0.03 * uP.y;
    vec2 p = gC / s + vec2(uTime * 0.03, uTime * 0.018);
    float row = floor(p.y);
    p.x += 0.5 * mod(row, 2.0);
    vec2 q = fract(p) - 0.5;
    float size = 0.16 + 0.16 * (0.5 + 0.5 * sin(length(gC) * 6.0 - uTime * 0.1));
    float dot_ = fill((length(q) - size) * s);
    return lay(grad, glow, dot_ * 0.22 * gBr);
}

vec3 styleDiagonal(vec3 grad, vec3 glow) {
    float n = 7.0 + floor(uP.y * 8.0);
    float dir = uP.x < 0.5 ? 1.0 : -1.0;
    float s = (gC.x * dir + gC.y) * n * 0.7 + uTime * 0.03;
    float f = fract(s);
    float band = smoothstep(0.0, 0.04, f) * smoothstep(0.5, 0.46, f);
    vec3 col = lay(grad, glow, band * 0.08 * gBr);
    float edge = min(abs(f), abs(f - 0.5)) / (n * 0.7 * 1.4142);
    return lay(col, glow, stroke(edge, 0.001) * 0.25 * gBr);
}

vec3 styleSunburst(vec3 grad, vec3 glow) {
    vec2 q = gC - vec2(0.3 * (uP.x - 0.5) * uAspect, -0.38);
    float a = angleOf(q);
    float n = 10.0 + floor(uP.y * 10.0);
    float ray = smoothstep(-0.15, 0.15, sin(a * n + uTime * 0.03));
    float r = length(q);
    vec3 col = lay(grad, glow, ray * 0.12 * exp(-r * 0.6) * gBr);
    return lay(col, glow, exp(-r * r * 14.0) * 0.55 * gBr);
}

vec3 styleRipples(vec3 grad, vec3 glow) {
    vec2 q = gC - vec2((uP.x - 0.5) * 0.6 * uAspect, -0.1 + 0.2 * (uP.y - 0.5));
    float r = length(q);
    float w = 0.5 + 0.5 * sin(r * 38.0 - uTime * 0.6);
    float ring = w * w * w * w;
    return lay(grad, glow, (ring * 0.35 + 0.15) * exp(-r * 2.4) * gBr);
}

vec3 stylePlasma(vec3 grad, vec3 glow) {
    vec2 p = gC * 3.0 + uP.xy * 4.0;
    float t = uTime * 0.1;
    float v = sin(p.x + t) + sin(p.y * 1.3 - t * 1.3) + sin((p.x + p.y) * 0.8 + t * 0.7) +
              sin(length(p - vec2(1.5, 0.5)) * 1.6 - t);
    vec3 hue = mix(glow, max(hueTurn(glow, 1.6 + uP.z), 0.0), 0.5 + 0.5 * sin(v * 1.2));
    return lay(grad * 0.9, hue, (0.2 + 0.16 * sin(v * 2.1)) * gBr);
}

vec3 styleSea(vec3 grad, vec3 bottom, vec3 glow) {
    float h = 0.4 + 0.1 * uP.x;
    float dv = gUV.y - h;
    float sunX = (uP.y - 0.5) * 0.8 * uAspect;
    vec2 s = gC - vec2(sunX, h - 0.5 + 0.12);
    vec3 sky = lay(grad, glow, (exp(-dot(s, s) * 40.0) * 0.7 + exp(-abs(dv) * 12.0) * 0.25) * gBr);
    // The water: wave streaks growing towards the viewer, a glitter path under the sun.
    float below = max(-dv, 0.003);
    float z = 0.35 / below;
    float w = vnoise(vec2(gC.x * z * 1.5, z * 10.0 + uTime * 0.35));
    float streak = smoothstep(0.5, 0.85, w);
    float path = exp(-abs(gC.x - sunX) * 3.0 / (0.08 + below * 1.5));
    vec3 sea = mix(shade(bottom, 0.5), grad, exp(min(dv, 0.0) * 25.0) * 0.4);
    sea = lay(sea, glow,
              (streak * path * 1.1 + streak * 0.05 + exp(min(dv, 0.0) * 12.0) * 0.1) * gBr);
    return mix(sky, sea, fill(dv));
}

// A jagged range: ridged value noise along x.
float peaksHeight(float x, float seed) {
    float h = 0.0;
    float a = 0.5;
    for (int i = 0; i < 4 + gZero; ++i) {
        h += a * (1.0 - abs(2.0 * vnoise1(x, seed + float(i)) - 1.0));
        x = x * 2.1 + 3.7;
        a *= 0.45;
    }
    return h;
}

vec3 stylePeaks(vec3 grad, vec3 bottom, vec3 glow) {
    vec3 col = lay(grad, glow, exp(-abs(gUV.y - 0.38) * 6.0) * 0.2 * gBr);
    for (int i = 0; i < 2 + gZero; ++i) {
        float fi = float(i);
        float x = gC.x * (2.2 + 1.4 * fi) + uP.z * 30.0 + fi * 9.0;
        float h = 0.28 - 0.1 * fi + 0.32 * peaksHeight(x, 2.0 + fi * 5.0) * (1.0 - 0.35 * fi);
        float d = gUV.y - h;
        vec3 rock =
            mix(shade(bottom, 0.7 - 0.3 * fi), glow * 0.3, 0.25 * (1.0 - fi) * (1.0 - uPale));
        // Snow on the high ridges.
        float snow = smoothstep(0.5, 0.58, gUV.y + 0.03 * vnoise(vec2(gC.x * 40.0, fi))) *
                     smoothstep(-0.05, 0.0, d);
        rock = lay(rock, tint(glow, 0.5) * 0.6, snow * (0.7 - 0.3 * fi) * gBr);
        col = mix(col, rock, fill(d));
        // Mist drifting in front of the far range.
        if (i == 0) {
            float mist = vnoise(vec2(gC.x * 2.0 + uTime * 0.02, gUV.y * 6.0)) *
                         exp(-abs(gUV.y - 0.28) * 12.0);
            col = lay(col, glow, mist * 0.25 * gBr);
        }
    }
    return col;
}

vec3 styleShafts(vec3 grad, vec3 glow) {
    float side = uP.x < 0.5 ? -1.0 : 1.0;
    vec2 src = vec2(side * 0.55 * uAspect, 0.75);
    vec2 q = gC - src;
    float a = angleOf(q * vec2(side, 1.0));
    float shafts = vnoise(vec2(a * 18.0 + uTime * 0.05, uP.z * 9.0));
    shafts =
        smoothstep(0.4, 0.9, shafts) * (0.6 + 0.4 * vnoise(vec2(a * 40.0 - uTime * 0.03, 3.0)));
    float r = length(q);
    float fade = exp(-r * 0.9) * smoothstep(0.0, 0.3, r);
    vec3 col = lay(grad, glow, exp(-r * r * 3.0) * 0.25 * gBr);
    return lay(col, glow, shafts * fade * 0.6 * gBr);
}

vec3 styleHaloRing(vec3 grad, vec3 glow) {
    vec2 q = gC - vec2(0.0, (uP.x - 0.5) * 0.2);
    float r = length(q);
    float R = 0.27 + 0.1 * uP.y;
    vec2 around = q / max(r, 1e-4);
    float shimmer = 0.7 + 0.3 * vnoise(around * 3.0 + vec2(uTime * 0.08, -uTime * 0.05));
    float x = (r - R) / 0.012;
    float y = (r - R) / 0.09;
    float ring = exp(-x * x) * 0.7 + exp(-y * y) * 0.25;
    return lay(grad, glow, (ring * shimmer + exp(-r * r * 8.0) * 0.12) * gBr);
}

vec3 styleMoon(vec3 grad, vec3 top, vec3 glow) {
    float side = uP.x < 0.5 ? -1.0 : 1.0;
    vec2 centre = vec2(side * 0.3 * uAspect, 0.2 + 0.06 * uP.z);
    float R = 0.1 + 0.04 * uP.y;
    vec2 q = gC - centre;
    float r = length(q);
    vec3 col =
        lay(grad, starLight(glow), stars(120.0, 0.985, 11.0) * gBr * smoothstep(R, R + 0.2, r));
    col = lay(col, glow, exp(-max(r - R, 0.0) * 9.0) * 0.35 * gBr);
    // The disc: grey seas from noise, darkened towards its limb.
    float seas = fbm(q / R * 1.6 + 4.0);
    float limb = sqrt(max(1.0 - r * r / (R * R), 0.0));
    vec3 face =
        tint(glow, 0.3) * (1.15 - 0.45 * smoothstep(0.45, 0.7, seas)) * (0.55 + 0.45 * limb) * gBr;
    face = mix(face, deepInk(glow) * (1.0 - 0.25 * smoothstep(0.45, 0.7, seas)), uPale);
    col = mix(col, face, fill(r - R));
    // Thin clouds drifting across.
    float cloud = smoothstep(0.55, 0.8, vnoise(vec2(gC.x * 3.0 - uTime * 0.02, gC.y * 14.0)));
    return mix(col, mix(grad, top, 0.5) * 1.1, cloud * 0.35 * smoothstep(-0.1, 0.15, gC.y));
}

vec3 styleRidgelines(vec3 grad, vec3 bottom, vec3 glow) {
    vec2 sun = gC - vec2((uP.x - 0.5) * 0.7 * uAspect, 0.16);
    vec3 col = lay(grad, glow, exp(-dot(sun, sun) * 7.0) * 0.45 * gBr);
    // Layers from the farthest (high, hazy) to the nearest (low, dark), each
    // lit along its ridge and misty at its foot; at most 32.
    const int LAYERS = 10;
    vec3 haze = lay(grad, glow, 0.3 * gBr);
    vec3 dark = shade(bottom, 0.2);
    for (int i = 0; i < LAYERS + gZero; ++i) {
        float t = float(i) / float(LAYERS - 1);
        float x = gC.x * (1.3 + 2.5 * t) + float(i) * 7.31 + uP.z * 40.0 +
                  uTime * 0.003 * (1.0 + 3.0 * t);
        float profile = 0.7 * vnoise1(x, float(i)) + 0.3 * vnoise1(x * 2.7, float(i) + 50.0);
        float h = 0.56 - 0.5 * t + (0.1 + 0.08 * t) * profile * profile;
        float d = gUV.y - h;
        vec3 ridge = mix(haze, dark, t * (1.6 - 0.6 * t));
        ridge = mix(ridge, haze, smoothstep(0.0, -0.1, d) * 0.55 * (1.0 - 0.5 * t));
        float rim = max(1.0 + d * 60.0, 0.0);
        ridge = lay(ridge, glow, rim * rim * 0.25 * (1.0 - 0.8 * t) * gBr);
        col = mix(col, ridge, fill(d));
    }
    return col;
}

vec3 styleCity(vec3 grad, vec3 top, vec3 bottom, vec3 glow) {
    // The city's light on the sky, with haze drifting through it.
    float haze = 0.75 + 0.25 * vnoise(vec2(gC.x * 3.0 - uTime * 0.03, gUV.y * 5.0));
    vec3 col = lay(grad, glow, exp(-max(gUV.y - 0.3, 0.0) * 5.0) * 0.45 * haze * gBr);
    // The far row: narrow blocks, lighter for the haze.
    float w1 = 0.035;
    float i1 = floor(gC.x / w1 + 500.0);
    float h1 = hash12(vec2(i1, 3.0)) < 0.12 ? 0.18 : 0.24 + 0.2 * pow(hash12(vec2(i1, 4.0)), 1.5);
    vec3 far = mix(shade(mix(top, bottom, 0.4), 0.6), glow * 0.25, 0.2 * (1.0 - uPale));
    col = mix(col, far, fill(gUV.y - h1));
    // The near row: wider blocks with gaps between them and lit windows.
    float w2 = 0.062;
    float x2 = gC.x / w2 + 300.0;
    float i2 = floor(x2);
    float gap = hash12(vec2(i2, 7.0)) < 0.15 ? 1.0 : 0.0;
    float h2 = mix(0.12 + 0.2 * hash12(vec2(i2, 8.0)), 0.05, gap);
    float inset = 0.06 + 0.1 * hash12(vec2(i2, 9.0));
    float inside = min(fract(x2) - inset, 1.0 - inset - fract(x2)) * w2;
    float building = fill(max(gUV.y - h2, -inside));
    vec2 win = vec2(gC.x / 0.011, gUV.y / 0.016);
    vec2 cell = floor(win);
    vec2 wf = fract(win);
    float pane = step(0.3, wf.x) * step(wf.x, 0.75) * step(0.3, wf.y) * step(wf.y, 0.8);
    float rate = 0.04 + 0.1 * hash12(cell + 1.7);
    float lit = step(0.9, hash12(cell + floor(uTime * rate + hash12(cell) * 7.0) * 13.1));
    float belowRoof = step(gUV.y, h2 - 0.02) * step(0.02, gUV.y);
    vec3 near = shade(bottom, 0.3);
    near = lay(near, glow * 1.3, pane * lit * belowRoof * (1.0 - gap) * 0.9 * gBr);
    return mix(col, near, building);
}

vec3 styleColorMesh(vec3 grad, vec3 top, vec3 bottom, vec3 glow) {
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (int i = 0; i < 4 + gZero; ++i) {
        float fi = float(i);
        vec2 p = vec2(sin(uTime * (0.03 + 0.01 * fi) + fi * 1.9 + uP.x * 6.0) * 0.38 * uAspect,
                      cos(uTime * (0.025 + 0.012 * fi) + fi * 2.7 + uP.y * 6.0) * 0.35);
        vec3 c = i == 0   ? glow
                 : i == 1 ? tint(top, 1.8) * 1.3
                 : i == 2 ? max(hueTurn(glow, 1.3 + uP.z), 0.0)
                          : tint(bottom, 1.8);
        vec2 d = gC - p;
        float w = 1.0 / (dot(d, d) * 12.0 + 0.15);
        w *= w;
        sum += c * w;
        weight += w;
    }
    vec3 mesh = sum / weight;
    return lay(mix(grad, mesh * 0.55, 0.6 * (1.0 - uPale)), mesh, 0.25 * gBr);
}

vec3 styleEclipse(vec3 grad, vec3 top, vec3 glow) {
    vec2 q = gC - vec2(0.0, 0.08 + 0.12 * (uP.x - 0.5));
    float r = length(q);
    float R = 0.14 + 0.04 * uP.y;
    vec2 around = q / max(r, 1e-4);
    float streamers =
        vnoise(around * 4.0 + vec2(uTime * 0.02, 0.0)) * vnoise(around * 9.0 - uTime * 0.015);
    float out_ = max(r - R, 0.0);
    float corona = exp(-out_ * 14.0) * 0.9 + exp(-out_ * 4.0) * streamers * 0.8;
    vec3 col = lay(grad, glow, corona * gBr);
    // The bead of sunlight at the rim, slowly creeping along it.
    float a = uTime * 0.02 + uP.z * TAU;
    vec2 b = q - R * vec2(cos(a), sin(a));
    col = lay(col, starLight(glow), exp(-dot(b, b) * 2500.0) * gBr);
    return mix(col, shade(top, 0.15), fill(r - R));
}

vec3 styleCirrus(vec3 grad, vec3 glow) {
    vec2 p = rot(0.15 + 0.2 * (uP.x - 0.5)) * gC;
    p = vec2(p.x * 1.1 + uTime * 0.008, p.y * 9.0) + uP.yz * 9.0;
    float warp = vnoise(vec2(p.x * 1.3, p.y * 0.35)) * 2.0;
    float n = fbm(vec2(p.x * 1.6 + warp, p.y + 0.4 * sin(p.x * 2.0)));
    float fibres = 0.55 + 0.45 * vnoise(vec2(p.x * 4.0 + warp, p.y * 9.0));
    float wisps = smoothstep(0.5, 0.75, n) * fibres * smoothstep(-0.3, 0.15, gC.y);
    vec3 sky = lay(grad, glow, smoothstep(0.1, -0.5, gC.y) * 0.15 * gBr);
    return lay(sky, mix(glow, starLight(glow), 0.4), wisps * 0.55 * gBr);
}

vec3 styleCanyon(vec3 grad, vec3 bottom, vec3 glow) {
    vec2 sun = gC - vec2(0.1 * (uP.x - 0.5), 0.0);
    vec3 col = lay(grad, glow, exp(-dot(sun, sun) * 8.0) * 0.55 * gBr);
    float shift = 0.12 * (uP.x - 0.5);
    // Far walls at the end of the gap, hazy.
    float far = 0.12 + 0.05 * vnoise1(gUV.y * 9.0, 3.0) - abs(gC.x - shift);
    float farTop = 0.42 + 0.04 * vnoise1(gC.x * 8.0, 1.0);
    col = mix(col, lay(shade(mix(bottom, glow, 0.3), 0.7), glow, 0.12 * gBr),
              fill(max(gUV.y - farTop, far - 0.5)) * step(0.0, -far + 0.4));
    // The near walls: ledges stepping out as they rise, faint rock strata.
    float ledge = floor(gUV.y * 11.0);
    float spread = 0.2 + 0.3 * abs(gUV.y - 0.3);
    float inner = spread + 0.05 * hash12(vec2(ledge, 1.0)) + 0.03 * vnoise1(gUV.y * 40.0, 2.0);
    float innerR = spread + 0.05 * hash12(vec2(ledge, 2.0)) + 0.03 * vnoise1(gUV.y * 40.0, 5.0);
    float wallD = min(gC.x - shift + inner, innerR - gC.x + shift);
    float strata = 0.5 + 0.5 * sin(gUV.y * 55.0 + 2.5 * vnoise(vec2(gC.x * 3.0, gUV.y * 4.0)));
    vec3 rock = mix(shade(bottom, 0.28), shade(mix(bottom, glow, 0.3), 0.45), strata * 0.1);
    rock = lay(rock, glow, exp(-abs(wallD) * 50.0) * 0.3 * gBr);
    col = mix(col, rock, fill(wallD));
    // The river below, catching the light; dust drifting through the gap.
    float open = 1.0 - fill(wallD);
    col = lay(col, glow, fill(gUV.y - 0.07 - 0.01 * sin(gC.x * 20.0)) * open * 0.25 * gBr);
    float dust = vnoise(vec2(gC.x * 4.0 - uTime * 0.05, gUV.y * 3.0));
    return lay(col, glow, dust * 0.07 * open * gBr);
}

vec3 styleSwirl(vec3 grad, vec3 glow) {
    vec2 q = gC - vec2(0.2 * (uP.x - 0.5), 0.05);
    float r = length(q);
    float a = angleOf(q);
    float arms = 2.0 + floor(uP.y * 3.0);
    float s = sin(a * arms + log(r + 0.02) * 5.0 - uTime * 0.08);
    float band = smoothstep(0.2, 1.0, s);
    vec3 hue = mix(glow, max(hueTurn(glow, 0.8 + uP.z), 0.0), 0.5 + 0.5 * sin(log(r + 0.02) * 2.0));
    return lay(grad, hue, (band * 0.35 + 0.08) * smoothstep(0.0, 0.12, r) * exp(-r * 1.3) * gBr);
}

vec3 styleForest(vec3 grad, vec3 bottom, vec3 glow) {
    vec3 col = lay(grad, glow, exp(-abs(gUV.y - 0.35) * 5.0) * 0.35 * gBr);
    for (int i = 0; i < 3 + gZero; ++i) {
        float fi = float(i);
        float w = 0.05 + 0.03 * fi;
        float x = gC.x / w + fi * 17.3 + uP.z * 40.0;
        float cell = floor(x);
        float cx = fract(x) - 0.5 - 0.2 * (hash12(vec2(cell, fi)) - 0.5);
        float base = 0.34 - 0.12 * fi;
        float top_ = base + (0.12 + 0.08 * fi) * (0.6 + 0.6 * hash12(vec2(cell, fi + 5.0)));
        float depth = max(top_ - gUV.y, 0.0);
        // Tiers: the half width grows downwards with a saw edge.
        float tiers = 0.75 + 0.25 * fract(depth * (30.0 - 6.0 * fi));
        float tree = max(abs(cx) * w - depth * 0.42 * tiers, gUV.y - top_);
        float ground = gUV.y - base - 0.01 * vnoise1(gC.x * 10.0, fi);
        vec3 ink = shade(mix(bottom, glow, 0.25 - 0.1 * fi), 0.75 - 0.25 * fi);
        col = mix(col, ink, fill(min(tree, ground)));
        // Fog between the rows, drifting.
        float fog = vnoise(vec2(gC.x * 3.0 + uTime * 0.03 * (fi + 1.0), fi * 4.0)) *
                    exp(-abs(gUV.y - base) * 14.0);
        col = lay(col, glow, fog * 0.22 * gBr);
    }
    return col;
}

vec3 styleIsometric(vec3 grad, vec3 glow) {
    float size = 0.06 + 0.03 * uP.y;
    vec2 p = gC / size;
    vec2 r = vec2(1.0, 1.7320508);
    vec2 a = mod(p, r) - 0.5 * r;
    vec2 b = mod(p - 0.5 * r, r) - 0.5 * r;
    vec2 g = dot(a, a) < dot(b, b) ? a : b;
    vec2 id = p - g;
    float ang = angleOf(g);
    // Top face between 30 and 150 degrees, left below 150 to 270, right the rest.
    float face = ang > PI / 6.0 && ang < 5.0 * PI / 6.0       ? 0.0
                 : (ang >= 5.0 * PI / 6.0 || ang < -PI / 2.0) ? 1.0
                                                              : 2.0;
    float wave = 0.5 + 0.5 * sin(dot(id, vec2(0.35, 0.2)) - uTime * 0.3);
    float light = face == 0.0 ? 0.3 : face == 1.0 ? 0.08 : 0.0;
    vec3 col = lay(grad * (face == 2.0 ? 0.8 : 1.0), glow, (light + 0.08 * wave) * gBr);
    // Thin edges between the faces.
    float edge = min(abs(g.x), abs(dot(g, vec2(0.8660254, 0.5))));
    edge = min(edge, abs(dot(g, vec2(-0.8660254, 0.5))));
    float hexEdge = 0.5 - max(abs(g.x), abs(dot(g, vec2(0.5, 0.8660254)))) ;
    return lay(col, glow, stroke(min(edge, abs(hexEdge)) * size, 0.0006) * 0.18 * gBr);
}

vec3 stylePlanet(vec3 grad, vec3 top, vec3 glow) {
    vec3 col = lay(grad, starLight(glow), stars(120.0, 0.982, 21.0) * gBr);
    float side = uP.x < 0.5 ? -1.0 : 1.0;
    vec2 centre = vec2(side * 0.32 * uAspect, -0.34);
    float R = 0.34 + 0.08 * uP.y;
    vec2 q = (gC - centre) / R;
    float r = length(q);
    col = lay(col, glow, exp(-max(r - 1.0, 0.0) * 9.0) * 0.45 * gBr);
    float tilt = 0.3 * (uP.z - 0.5);
    float lat = dot(q, vec2(sin(tilt), cos(tilt)));
    float bands =
        vnoise(vec2(lat * 9.0, 0.0) + vec2(vnoise(q * 4.0 + vec2(uTime * 0.02, 0.0)) * 0.8, 0.0));
    float z = sqrt(max(1.0 - r * r, 0.0));
    float light = clamp(dot(vec3(q, z), normalize(vec3(-side * 0.6, 0.5, 0.6))), 0.0, 1.0);
    vec3 surface = mix(tint(top, 1.8) * 1.5, glow, bands) * (0.15 + 0.85 * light);
    surface = mix(surface * gBr,
                  mix(deepInk(glow), tint(top, 2.0) * 0.7, bands) * (0.6 + 0.4 * light), uPale);
    col = mix(col, surface, fill((r - 1.0) * R));
    // A thin ring around it.
    vec2 ringQ = rot(tilt) * q;
    float ringR = length(ringQ * vec2(1.0, 4.0));
    // Its far half passes behind the planet.
    float ring = stroke((ringR - 1.45) * R * 0.25, 0.004) * (r > 1.0 || ringQ.y < 0.0 ? 1.0 : 0.0);
    return lay(col, glow, ring * 0.5 * gBr);
}

vec3 styleDesert(vec3 grad, vec3 bottom, vec3 glow) {
    vec2 sun = gC - vec2((uP.x - 0.5) * 0.7 * uAspect, 0.05);
    float sunDisc = fill(length(sun) - 0.055);
    vec3 col = lay(grad, glow, (exp(-dot(sun, sun) * 7.0) * 0.45 + sunDisc * 0.7) * gBr);
    for (int i = 0; i < 3 + gZero; ++i) {
        float fi = float(i);
        float x = gC.x * (1.6 + 0.9 * fi) + fi * 5.3 + uP.z * 9.0 + uTime * 0.002 * (fi + 1.0);
        // Dunes: ridged noise gives sharp crests between smooth slopes.
        float f = 0.7 * vnoise1(x, fi) + 0.3 * vnoise1(x * 2.2 + 4.0, fi + 7.0);
        float crest = 1.0 - abs(2.0 * f - 1.0);
        float h = 0.33 - 0.1 * fi + (0.09 + 0.02 * fi) * crest * crest;
        float d = gUV.y - h;
        vec3 sand = shade(mix(bottom, glow, 0.35), 0.8 - 0.18 * fi);
        // Lit just below the crest, shadowed further down the slope.
        sand = mix(sand, shade(sand, 0.6), smoothstep(0.0, -0.08, d) * 0.6);
        sand = lay(sand, glow, exp(min(d, 0.0) * 80.0) * 0.2 * gBr);
        // Fine wind ripples.
        sand *= 0.95 + 0.05 * sin(d * 500.0 + gC.x * 20.0);
        col = mix(col, sand, fill(d));
    }
    return col;
}

vec3 styleArctic(vec3 grad, vec3 bottom, vec3 glow) {
    float h = 0.36 + 0.06 * uP.x;
    float dv = gUV.y - h;
    vec3 ice = tint(glow, 0.25) * 1.2 + 0.03;
    vec3 col = lay(grad, glow, exp(-abs(dv) * 8.0) * 0.3 * gBr);
    // A faint aurora high in the sky.
    float band = (gUV.y - 0.8 - 0.04 * sin(gC.x * 3.0 + uTime * 0.06)) * 12.0;
    col = lay(col, max(hueTurn(glow, 2.0), 0.0), exp(-band * band) * 0.06 * gBr);
    // Icebergs on the horizon, drifting.
    float x = gC.x * 2.5 + uTime * 0.004 + uP.z * 20.0;
    float berg =
        max(vnoise1(x, 3.0) - 0.45, 0.0) * 0.25 + max(vnoise1(x * 3.0, 4.0) - 0.5, 0.0) * 0.05;
    vec3 bergCol = mix(shade(ice, 0.7), ice, 0.6 + 0.4 * smoothstep(0.0, 0.1, dv));
    bergCol = mix(bergCol * gBr, mix(deepInk(glow), shade(bottom, 0.6), 0.7), uPale);
    col = mix(col, bergCol, fill(dv - berg) * step(0.0, dv));
    // The water mirrors the sky and the horizon's light, a little darker and
    // cooler than it, so the sea reads as water and not as land; the bergs'
    // reflections waver in it.
    float mirrorV = clamp(2.0 * h - gUV.y, 0.0, 1.0);
    vec3 sky = lay(mix(bottom, mix(bottom, grad, 0.5), smoothstep(0.0, 1.0, mirrorV)), glow,
                   exp(dv * 8.0) * 0.3 * gBr);
    vec3 water = mix(sky * mix(0.75, 0.9, uPale), tint(ice, 0.6) * 0.35, 0.15 * (1.0 - uPale));
    water = mix(water, shade(water, 0.8), smoothstep(0.0, -0.5, dv) * 0.5);
    float waver = 0.012 * (vnoise(vec2(gC.x * 45.0, gUV.y * 160.0 + uTime * 0.4)) - 0.5) *
                  smoothstep(0.0, -0.04, dv);
    float reflection = fill(-dv - berg * 0.8 + waver) * exp(dv * 6.0);
    water = mix(water, bergCol * mix(0.7, 1.0, uPale), reflection * 0.5);
    // Ripples catching the horizon's light, thinning towards it.
    float z = 0.3 / max(-dv, 0.004);
    vec2 fw = vec2(gC.x * z * 5.0, z * 4.0 + uTime * 0.02);
    vec2 cellSize = fwidth(fw);
    float near = smoothstep(0.6, 0.15, max(cellSize.x, cellSize.y));
    float ripple = vnoise(vec2(gC.x * z * 0.8, z * 30.0 + uTime * 0.3));
    water = lay(water, glow, smoothstep(0.6, 0.9, ripple) * 0.12 * gBr * near);
    // Floes scattered on the water, flattened by the distance, with soft
    // edges a pixel wide; where they would shrink below a pixel they fade.
    vec2 fc = floor(fw);
    vec2 ff = fract(fw) - 0.5 - 0.2 * (hash22(fc) - 0.5);
    float e = length(ff * vec2(1.0, 1.4)) - (0.22 + 0.1 * hash12(fc + 3.0));
    float floe = step(0.75, hash12(fc)) * (1.0 - smoothstep(-1.0, 1.0, e / max(fwidth(e), 1e-4)));
    vec3 floeCol = mix(ice * gBr * 0.9, mix(shade(ice, 0.9), vec3(lum(grad)) * 1.05, 0.5), uPale);
    water = mix(water, floeCol, floe * near);
    return mix(col, water, fill(dv));
}

vec3 styleVolcano(vec3 grad, vec3 bottom, vec3 glow) {
    float side = uP.x < 0.5 ? -1.0 : 1.0;
    float cx = side * 0.22 * uAspect;
    float x = gC.x - cx;
    float peak = 0.56;
    vec3 lava = max(hueTurn(glow, -0.4), 0.0) * 1.2 + glow * 0.4;
    vec3 col = lay(grad, lava, exp(-abs(gUV.y - peak) * 4.0) * 0.12 * gBr);
    // The plume: a column of ash billowing up and leaning away, widening as
    // it rises, lit from the crater below. On dark scenes the ash is lighter
    // than the night sky; on pale ones a deeper grey.
    float rise = max(gUV.y - peak, 0.0);
    float lean = rise * 0.8 * -side;
    vec2 pp = vec2((x - lean) * 3.0, gUV.y * 2.5 - uTime * 0.04);
    float billow = fbm(pp * 1.6 + uP.yz * 5.0);
    float dx = x - lean + 0.25 * (billow - 0.5) * rise;
    float column = exp(-dx * dx / (0.0015 + 0.12 * rise * rise)) *
                   smoothstep(peak - 0.02, peak + 0.06, gUV.y) * exp(-rise * 0.8);
    float plume = smoothstep(0.2, 0.6, billow * column * 1.8);
    vec3 ash = mix(tint(mix(grad, glow, 0.25), 0.4) * 0.55 + 0.02,
                   shade(mix(bottom, grad, 0.5), 0.6), uPale);
    // Billows lighter on their tops, the crater's glow on the column's foot.
    ash *= 0.65 + 0.7 * smoothstep(0.35, 0.75, billow);
    col = mix(col, lay(ash, lava, exp(-rise * 9.0) * 0.5 * gBr), plume * 0.85);
    // The cone, its crater glowing, lava streams running down its flanks.
    float hCone = peak - max(abs(x) - 0.05, 0.0) * 0.8 + 0.012 * vnoise1(x * 40.0, 7.0);
    float d = gUV.y - hCone;
    vec3 rock = shade(bottom, 0.3);
    float streams = 0.0;
    for (int i = 0; i < 3 + gZero; ++i) {
        float fi = float(i);
        float dir = (fi - 1.0) * 0.6 + 0.15 * (hash12(vec2(fi, uP.w * 9.0)) - 0.5);
        float sx = 0.03 * (fi - 1.0) + (peak - gUV.y) * dir + 0.012 * sin(gUV.y * 40.0 + fi * 3.0);
        streams = max(streams, stroke(x - sx, 0.003 * (1.0 + (peak - gUV.y) * 3.0)) *
                                   smoothstep(0.05, 0.4, gUV.y));
    }
    float flicker = 0.75 + 0.25 * sin(uTime * 0.7 + gUV.y * 30.0);
    rock = lay(rock, lava, streams * flicker * 0.9 * gBr);
    rock = lay(rock, lava, exp(min(d, 0.0) * 30.0) * exp(-abs(x) * 12.0) * 0.5 * gBr);
    col = mix(col, rock, fill(d));
    vec2 crater = vec2(x * 12.0, (gUV.y - peak) * 40.0);
    return lay(col, lava, exp(-dot(crater, crater)) * 1.2 * gBr);
}

vec3 styleRoseWindow(vec3 grad, vec3 glow) {
    vec2 q = gC - vec2(0.0, 0.04);
    float R = 0.4;
    float r = length(q);
    float a = angleOf(q);
    float n = 12.0;
    float sector = TAU / n;
    float local = mod(a + sector * 0.5, sector) - sector * 0.5;
    vec2 s = r * vec2(cos(local), sin(local));  // the point folded into one sector
    float lines = stroke(r - R, 0.006);
    lines = max(lines, stroke(r - R * 0.93, 0.003));
    lines = max(lines, stroke(r - R * 0.3, 0.004));
    lines = max(lines, stroke(polyDist(q, 8.0) - R * 0.14, 0.003));
    // Spokes and the lancets between them, each a pointed arch.
    lines = max(lines, stroke(s.y, 0.003) * step(R * 0.3, r) * step(r, R * 0.93));
    vec2 petal = s - vec2(R * 0.66, 0.0);
    lines = max(lines, stroke(length(petal * vec2(0.55, 1.0)) - R * 0.1, 0.003));
    lines = max(lines, stroke(length(s - vec2(R * 0.85, 0.0)) - R * 0.05, 0.0025));
    lines = max(lines, stroke(length(s - vec2(R * 0.4, R * 0.11)) - R * 0.05, 0.0025));
    // The glass glows faintly behind the tracery; the whole wheel at about 6 %
    // of light on dark scenes. A deep ink over a pale sky shows far less than
    // light over a dark one, so pale scenes draw it at a comparable contrast.
    float glass = fill(r - R) * 0.3;
    return lay(grad, starLight(glow), (lines + glass) * mix(0.06, 0.3, uPale) * gBr);
}

vec3 styleTemple(vec3 grad, vec3 bottom, vec3 glow) {
    vec2 sun = gC - vec2(0.0, 0.03 + 0.02 * sin(uTime * 0.05));
    vec3 col = lay(grad, glow, exp(-dot(sun, sun) * 5.0) * 0.55 * gBr);
    float x = abs(gC.x);
    float y = gUV.y;
    float halfW = min(0.55, 0.42 * uAspect);
    // Three steps, the colonnade, the entablature and the pediment.
    float building = 1e3;
    for (int k = 0; k < 3 + gZero; ++k) {
        float fk = float(k);
        building = min(building, max(x - (halfW + 0.07 - 0.025 * fk), y - (0.1 + 0.025 * fk)));
    }
    float n = 6.0 + 2.0 * floor(uP.y * 2.0);
    float pitch = 2.0 * halfW / n;
    float local = mod(gC.x + halfW, pitch) - 0.5 * pitch;
    float colW = pitch * (0.24 - 0.05 * (y - 0.17));
    float column = max(max(abs(local) - colW, max(0.17 - y, y - 0.6)), x - halfW);
    float capital = max(max(abs(local) - colW * 1.4, abs(y - 0.605) - 0.01), x - halfW);
    float beam = max(x - (halfW + 0.02), abs(y - 0.65) - 0.035);
    float roofY = y - 0.69;
    float roof = max(x - (halfW + 0.04), max(-roofY, roofY - (halfW + 0.04 - x) * 0.28));
    building = min(min(building, column), min(capital, min(beam, roof)));
    vec3 stone = shade(bottom, 0.35);
    // Fluting: the lit side of each column.
    stone = lay(stone, glow,
                smoothstep(-colW, colW, local) * step(abs(local), colW) * step(0.17, y) *
                    step(y, 0.6) * 0.06 * gBr);
    col = mix(col, stone, fill(building));
    // Mist drifting at the foot of the steps.
    float mist = vnoise(vec2(gC.x * 4.0 + uTime * 0.04, 1.0)) * exp(-y * 10.0);
    return lay(col, glow, mist * 0.25 * gBr);
}

// A leaf along x from 0 to len, at most about width wide: its half width at
// p.x, and the distance-like measure of p to its outline.
float leafHalfWidth(float x, float len, float width) {
    float t = clamp(x / len, 0.0, 1.0);
    return width * 4.0 * t * (1.0 - t) * (0.6 + 0.4 * t);
}

float leafDist(vec2 p, float len, float width) {
    return max(abs(p.y) - leafHalfWidth(p.x, len, width), max(-p.x, p.x - len));
}

vec3 styleJungle(vec3 grad, vec3 bottom, vec3 glow) {
    vec2 lightAt = vec2(0.1 * (uP.x - 0.5), 0.15);
    vec2 light = gC - lightAt;
    vec3 col = lay(grad, glow, exp(-dot(light, light) * 4.0) * 0.5 * gBr);
    // Hanging vines.
    float vx = gC.x * 7.0 + uP.z * 20.0;
    float vine = abs(fract(vx + 0.04 * sin(gUV.y * 7.0 + uTime * 0.3 + floor(vx))) - 0.5) / 7.0;
    float vineLen = hash12(vec2(floor(vx), 1.0));
    col = mix(col, shade(bottom, 0.4),
              fill(vine - 0.0018) * step(1.0 - vineLen * 0.7, gUV.y) * step(0.35, vineLen));
    // Large leaves reaching in from the sides and the top towards the light,
    // swaying together, from hazy far ones to dark near ones; each is folded
    // along its midrib, one half in shade, with side veins and a darker rim.
    float sway = 0.06 * sin(uTime * 0.4);
    vec3 back = mix(shade(mix(bottom, glow, 0.3), 0.7), grad, 0.35);
    vec3 front = shade(bottom, 0.3);
    const int LEAVES = 14;
    for (int i = 0; i < LEAVES + gZero; ++i) {
        float fi = float(i);
        vec2 h = hash22(vec2(fi, 4.0 + floor(uP.y * 8.0)));
        float along = fract(fi * 0.618 + h.x * 0.45);
        // Anchors along the left side, the top and the right side.
        vec2 anchor = along < 0.33 ? vec2(-0.5 * uAspect, mix(-0.5, 0.5, along / 0.33))
                    : along < 0.66 ? vec2(mix(-0.5, 0.5, (along - 0.33) / 0.33) * uAspect, 0.52)
                                   : vec2(0.5 * uAspect, mix(0.5, -0.5, (along - 0.66) / 0.34));
        vec2 toLight = normalize(lightAt - anchor);
        vec2 across = vec2(-toLight.y, toLight.x);
        vec2 dir = normalize(toLight + across * ((h.y - 0.5) * 1.8 + sway * (0.5 + h.x)));
        vec2 q = gC - anchor;
        vec2 lp = vec2(dot(q, dir), dot(q, vec2(-dir.y, dir.x)));
        float len = 0.26 + 0.34 * h.y;
        float leaf = leafDist(lp, len, len * 0.3);
        if (leaf > 2.0 * gPx) continue;
        float side = lp.y / max(leafHalfWidth(lp.x, len, len * 0.3), 1e-3);
        // Later leaves are nearer: darker and less hazy.
        float depth = (fi + 0.5 * h.x) / float(LEAVES);
        vec3 ink = mix(back, front, depth);
        ink *= mix(0.82, 1.08, smoothstep(-0.08, 0.08, side));
        float veins = stroke(abs(fract((lp.x - abs(lp.y) * 1.3) / (len * 0.13)) - 0.5) *
                                 len * 0.1, 0.0008);
        float vein = max(stroke(lp.y, 0.0015), veins * 0.6) * step(lp.x, len * 0.95);
        ink = lay(ink, glow, vein * 0.25 * gBr);
        ink = mix(ink, shade(ink, 0.6), (1.0 - fill(leaf + 0.002)) * 0.6);
        col = mix(col, ink, fill(leaf));
    }
    return col;
}

vec3 stylePaperCut(vec3 grad, vec3 top, vec3 bottom, vec3 glow) {
    vec3 col = lay(grad, glow, exp(-abs(gUV.y - 0.62) * 4.0) * 0.25 * gBr);
    // Sheets step from a far one that catches the glow to a dark near one;
    // on dark scenes the far ones are lit by it, so the steps read.
    vec3 far = lay(mix(top, grad, 0.5), glow, mix(0.5, 0.25, uPale) * gBr);
    vec3 near = shade(bottom, 0.35);
    vec3 farTint = tint(far, 1.5);
    vec3 nearTint = tint(near, 1.5);
    for (int i = 0; i < 5 + gZero; ++i) {
        float fi = float(i);
        float x = gC.x;
        float h =
            0.7 - 0.13 * fi +
            0.05 * sin(x * (2.0 + 0.7 * fi) + fi * 2.1 + uP.z * 6.0 + uTime * 0.02 * (fi + 1.0)) +
            0.02 * sin(x * (5.3 + fi) - fi);
        float d = gUV.y - h;
        // The shadow each sheet casts on the one behind it.
        float shadow = max(1.0 - d * 30.0, 0.0) * step(0.0, d);
        col *= 1.0 - 0.6 * shadow * shadow;
        // Sheets alternate between two tints, from the far colour to the near one.
        float t = fi / 4.0;
        vec3 paper = mix(mix(far, near, t), mix(farTint, nearTint, t), mod(fi, 2.0) * 0.5);
        // The cut edge catches the light.
        float lit = max(1.0 + d * 25.0, 0.0);
        paper = lay(paper, glow, lit * lit * mix(0.2, 0.08, uPale) * gBr);
        col = mix(col, paper, fill(d));
    }
    // Paper grain.
    return col * (0.965 + 0.035 * hash12(floor(gC * 300.0)));
}

vec3 styleBlueprint(vec3 top, vec3 bottom, vec3 glow) {
    vec3 base = shade(mix(top, bottom, 0.5), 0.85);
    vec3 lineInk = mix(tint(glow, 0.5), glow, uPale);
    vec2 p = gC + vec2(uTime * 0.004, 0.0);
    vec2 fine = abs(fract(p / 0.025 + 0.5) - 0.5) * 0.025;
    vec2 coarse = abs(fract(p / 0.125 + 0.5) - 0.5) * 0.125;
    float grid =
        stroke(min(fine.x, fine.y), 0.0004) * 0.3 + stroke(min(coarse.x, coarse.y), 0.0008) * 0.6;
    // Construction drawing: circles, a crosshair and dimension lines.
    vec2 c1 = gC - vec2((uP.x - 0.5) * uAspect * 0.9, 0.1 * (uP.y - 0.5));
    float drawing = stroke(length(c1) - 0.22, 0.001) + stroke(length(c1) - 0.15, 0.0008);
    drawing +=
        stroke(c1.x, 0.0007) * step(abs(c1.y), 0.3) + stroke(c1.y, 0.0007) * step(abs(c1.x), 0.3);
    vec2 c2 = gC - vec2(-(uP.x - 0.5) * uAspect * 0.7, -0.22);
    drawing += stroke(max(abs(c2.x) - 0.16, abs(c2.y) - 0.07), 0.001);
    drawing += stroke(c2.y + 0.11, 0.0006) * step(abs(c2.x), 0.16);
    // The plotter's scan passing over.
    float scan = exp(-abs(fract(uTime * 0.02) * 1.4 - 0.2 - gUV.y) * 60.0);
    vec3 col =
        lay(base, lineInk, (grid * 0.25 + min(drawing, 1.0) * 0.4) * mix(1.0, 1.8, uPale) * gBr);
    return lay(col, glow, scan * 0.12 * gBr);
}

vec3 styleLighthouse(vec3 grad, vec3 bottom, vec3 glow) {
    float h = 0.34;
    float dv = gUV.y - h;
    float side = uP.y < 0.5 ? -1.0 : 1.0;
    vec2 lantern = vec2(side * 0.3 * uAspect, 0.3);
    // The beam turns around the tower: it sweeps across the sky and flares
    // when it faces the viewer.
    float turn = uTime * 0.18 + uP.z * TAU;
    float reach = cos(turn);
    float facing = max(sin(turn), 0.0);
    vec2 dir = normalize(vec2(reach, 0.05));
    vec2 q = gC - lantern;
    float along = dot(q, dir);
    float across = abs(dot(q, vec2(-dir.y, dir.x)));
    float beam = exp(-across / (0.005 + 0.08 * max(along, 0.0))) * smoothstep(0.0, 0.03, along) *
                 exp(-max(along, 0.0) * 0.5) * (0.3 + 0.7 * abs(reach));
    float flare = exp(-dot(q, q) * mix(2000.0, 200.0, facing * facing)) * (0.5 + 1.2 * facing);
    vec3 sky = lay(grad, glow, exp(-abs(dv) * 10.0) * 0.2 * gBr);
    sky = lay(sky, glow, (beam * 0.8 + flare) * gBr);
    // The sea: glints under the lantern, the beam's light faintly mirrored.
    vec2 m = vec2(gC.x, 2.0 * (h - 0.5) - gC.y);
    vec2 mq = m - lantern;
    float mAlong = dot(mq, dir);
    float mBeam = exp(-abs(dot(mq, vec2(-dir.y, dir.x))) / (0.005 + 0.08 * max(mAlong, 0.0))) *
                  smoothstep(0.0, 0.03, mAlong) * exp(-max(mAlong, 0.0) * 0.5);
    float glints = smoothstep(0.55, 0.85, vnoise(vec2(gC.x * 12.0, gUV.y * 220.0 + uTime * 0.5)));
    float column = exp(-abs(gC.x - lantern.x) * 25.0) * (0.3 + flare * 2.0);
    vec3 sea = mix(shade(bottom, 0.5), grad, exp(min(dv, 0.0) * 25.0) * 0.3);
    sea =
        lay(sea, glow, ((mBeam * 0.25 + column) * glints + exp(min(dv, 0.0) * 20.0) * 0.08) * gBr);
    vec3 col = mix(sky, sea, fill(dv));
    // The cape on the tower's side, the banded tower and its lit lantern under a roof.
    float s = side * gC.x / uAspect;
    float capeTop = h + 0.1 * smoothstep(0.1, 0.3, s) + 0.012 * vnoise1(gC.x * 25.0, 2.0);
    float cape = max(gUV.y - capeTop, 0.09 - s);
    float y = gUV.y;
    float towerX = abs(gC.x - lantern.x) - (0.03 - 0.012 * (y - 0.43) / 0.35);
    float tower = max(towerX, max(y - 0.785, 0.42 - y));
    vec3 land = shade(bottom, 0.28);
    float bands = step(0.5, fract((y - 0.43) * 12.0)) * step(tower, 0.0) * 0.06;
    col = mix(col, lay(land, glow, bands * gBr), fill(min(cape, tower)));
    vec2 l = vec2(gC.x - lantern.x, y - 0.5 - lantern.y);
    col =
        mix(col, land, fill(max(abs(l.x) - 0.026 + max(l.y - 0.02, 0.0), abs(l.y - 0.028) - 0.01)));
    return lay(col, glow * 1.5,
               fill(max(abs(l.x) - 0.015, abs(l.y) - 0.016)) * (0.6 + 0.8 * facing) * gBr);
}

vec3 styleColor(int style, vec3 top, vec3 bottom, vec3 glow) {
    vec3 grad = mix(bottom, top, smoothstep(0.0, 1.0, gUV.y));
    // Each case assigns and breaks: a return per case would nest every later
    // case one level deeper, and deep nesting makes drivers run them all.
    vec3 col;
    switch (style) {
    case 0: col = grad; break;
    case 1: col = styleHalo(grad, glow); break;
    case 2: col = styleHorizon(grad, bottom, glow); break;
    case 3: col = styleNebula(grad, glow); break;
    case 4: col = styleVoid(top, bottom); break;
    case 5: col = styleAuroraSky(grad, glow); break;
    case 6: col = styleBands(top, bottom, glow); break;
    case 7: col = styleSpotlight(grad, bottom, glow); break;
    case 8: col = styleGrid(grad, bottom, glow); break;
    case 9: col = styleHills(grad, bottom, glow); break;
    case 10: col = styleConic(grad, glow); break;
    case 12: col = styleDualGlow(grad, glow); break;
    case 13: col = styleWaves(grad, bottom, glow); break;
    case 14: col = styleClouds(grad, top, glow); break;
    case 15: col = stylePolka(grad, glow); break;
    case 16: col = styleDiagonal(grad, glow); break;
    case 17: col = styleSunburst(grad, glow); break;
    case 18: col = styleRipples(grad, glow); break;
    case 19: col = stylePlasma(grad, glow); break;
    case 20: col = styleSea(grad, bottom, glow); break;
    case 21: col = stylePeaks(grad, bottom, glow); break;
    case 22: col = styleShafts(grad, glow); break;
    case 23: col = styleHaloRing(grad, glow); break;
    case 24: col = styleMoon(grad, top, glow); break;
    case 25: col = styleRidgelines(grad, bottom, glow); break;
    case 26: col = styleCity(grad, top, bottom, glow); break;
    case 27: col = styleColorMesh(grad, top, bottom, glow); break;
    case 28: col = styleEclipse(grad, top, glow); break;
    case 29: col = styleCirrus(grad, glow); break;
    case 30: col = styleCanyon(grad, bottom, glow); break;
    case 31: col = styleSwirl(grad, glow); break;
    case 32: col = styleForest(grad, bottom, glow); break;
    case 33: col = styleIsometric(grad, glow); break;
    case 34: col = stylePlanet(grad, top, glow); break;
    case 35: col = styleDesert(grad, bottom, glow); break;
    case 36: col = styleArctic(grad, bottom, glow); break;
    case 37: col = styleVolcano(grad, bottom, glow); break;
    case 38: col = styleRoseWindow(grad, glow); break;
    case 39: col = styleTemple(grad, bottom, glow); break;
    case 40: col = styleJungle(grad, bottom, glow); break;
    case 41: col = stylePaperCut(grad, top, bottom, glow); break;
    case 42: col = styleBlueprint(top, bottom, glow); break;
    case 43: col = styleLighthouse(grad, bottom, glow); break;
    default: col = styleStarfield(grad, glow); break;  // 11, and every value not named
    }
    return col;
}

// ---------------------------------------------------------------------------
// SURFACE overlays: (colour, coverage) over the style. They move only with the
// surface clock T, so they stand still while the renderer is frozen. colA is
// the side's glow, colB a light mix of its top and glow; dark inks deepen on
// pale scenes (inkOf), light overlays gain coverage there (paleInk).

vec3 inkOf(vec3 c) { return mix(c, tint(c, 3.5) * 0.35, uPale); }

// The nearest and second nearest of the drifting seeds of a cell map, with the
// nearest seed's cell.
vec3 cellMap(vec2 p, float T, float jitter, out vec2 nearestCell) {
    vec2 i = floor(p);
    float d1 = 8.0;
    float d2 = 8.0;
    nearestCell = i;
    for (int y = -1; y <= 1 + gZero; ++y) {
        for (int x = -1; x <= 1 + gZero; ++x) {
            vec2 c = i + vec2(x, y);
            vec2 h = hash22(c);
            vec2 seed = c + 0.5 + jitter * 0.5 * sin(T * (0.2 + 0.3 * h) + h * TAU);
            float d = length(p - seed);
            if (d < d1) {
                d2 = d1;
                d1 = d;
                nearestCell = c;
            } else if (d < d2) {
                d2 = d;
            }
        }
    }
    return vec3(d1, d2, hash12(nearestCell));
}

vec4 surfSmoke(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 q = vec2(smoothNoise(c * 1.4 + vec2(0.0, T * 0.04)),
                  smoothNoise(c * 1.4 + vec2(5.2, 1.3) - T * 0.03));
    float n = fbm(c * 1.8 + q * 2.2 + vec2(T * 0.05, 0.0));
    return paleInk(mix(colA, colB, q.x), smoothstep(0.35, 0.8, n) * amt * 1.3);
}

vec4 surfSilk(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float warp = sin(c.x * 1.7 + T * 0.15) * 0.9 + sin(c.x * 3.9 - T * 0.1 + c.y * 1.5) * 0.35;
    float phase = c.y * 11.0 + warp * 3.0 + vnoise(c * 1.2 + T * 0.04) * 2.5;
    float ribbon =
        pow(max(0.5 + 0.5 * sin(phase), 0.0), 4.0) * (0.5 + 0.5 * sin(phase * 0.31 + 1.0));
    float sheen = pow(max(0.5 + 0.5 * sin(phase + 0.7), 0.0), 24.0);
    return paleInk(mix(colA, colB, sheen), (ribbon * 0.7 + sheen * 0.5) * amt * 1.2);
}

vec4 surfLava(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float field = 0.0;
    for (int i = 0; i < 6 + gZero; ++i) {
        float fi = float(i);
        vec2 p = vec2(sin(T * (0.07 + 0.02 * fi) + fi * 2.3) * 0.7,
                      sin(T * (0.05 + 0.015 * fi) + fi * 1.7) * 0.4);
        vec2 d = c - p;
        field += (0.012 + 0.006 * fract(fi * 0.37)) / (dot(d, d) + 1e-3);
    }
    float blob = smoothstep(0.85, 1.1, field);
    float core = smoothstep(1.1, 5.0, field);
    return vec4(mix(inkOf(colA), mix(colB, tint(colA, 2.0), uPale), core),
                (blob * 0.7 + core * 0.35) * amt * 1.3);
}

vec4 surfCaustics(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    // The bright net of light on a pool floor: the borders of a drifting cell
    // map on wobbling coordinates, thin and sharp, with a softer echo.
    vec2 w = c + 0.07 * vec2(sin(c.y * 7.0 + T * 0.5), sin(c.x * 6.0 - T * 0.4));
    vec2 cell;
    vec3 a = cellMap(w * 3.8 + vec2(T * 0.05, 0.0), T * 1.5, 0.9, cell);
    float edge = a.y - a.x;
    float sharp = pow(1.0 - smoothstep(0.0, 0.2, edge), 4.0);
    float soft = 1.0 - smoothstep(0.0, 0.5, edge);
    return paleInk(mix(colA, colB, sharp), min(sharp * 0.9 + soft * 0.2, 1.0) * amt * 1.5);
}

vec4 surfInk(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 w =
        vec2(smoothNoise(c * 1.2 + T * 0.03), smoothNoise(c * 1.2 + vec2(3.1, 7.7) - T * 0.025));
    float f = fbm(c * 1.5 + w * 1.8) * 9.0;
    float dist = abs(fract(f) - 0.5) / max(fwidth(f), 1e-4);
    float lines = 1.0 - smoothstep(0.5, 1.6, dist);
    return paleInk(inkOf(mix(colA, colB, 0.3)), lines * amt * 4.0);
}

vec4 surfGeometry(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float lines = 0.0;
    for (int i = 0; i < 3 + gZero; ++i) {
        float fi = float(i);
        vec2 p = c - vec2((fi - 1.0) * 0.5, 0.08 * sin(T * 0.1 + fi));
        float a = T * (0.05 + 0.03 * fi) * (mod(fi, 2.0) * 2.0 - 1.0);
        float sides = 3.0 + fi;
        float d = polyDist(rot(a) * p, sides) - (0.32 + 0.06 * fi);
        lines = max(lines, stroke(d, 0.003) + 0.15 * exp(-abs(d) * 40.0));
    }
    return paleInk(inkOf(mix(colA, colB, 0.5)), min(lines, 1.0) * amt * 4.0);
}

vec4 surfAurora(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float glow = 0.0;
    for (int i = 0; i < 3 + gZero; ++i) {
        float fi = float(i);
        float y = 0.2 - 0.2 * fi + 0.08 * sin(c.x * (1.7 + 0.3 * fi) + T * 0.12 + fi * 2.0) +
                  0.04 * sin(c.x * 4.1 - T * 0.2);
        float dv = c.y - y;
        float curtain = smoothstep(-0.02, 0.01, dv) * exp(-max(dv, 0.0) * 7.0);
        float streaks = 0.4 + 0.6 * vnoise(vec2(c.x * 30.0 + fi * 7.0, T * 0.2));
        glow += curtain * streaks * (0.8 - 0.2 * fi);
    }
    // Light curtains on dark scenes; on pale ones deeper inks of the same
    // hues, the curtains' lower edges the deepest.
    vec3 col = mix(colA, colB, clamp(glow - 0.5, 0.0, 1.0));
    col = mix(col, inkOf(mix(colA, colB, 0.3)), uPale);
    return paleInk(col, min(glow, 1.2) * amt);
}

vec4 surfFog(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float n = fbm(vec2(c.x * 0.9 + T * 0.05, c.y * 2.4 + 0.3 * sin(c.x + T * 0.03)));
    float banks = smoothstep(0.35, 0.75, n) * (0.6 + 0.4 * smoothstep(0.3, -0.4, c.y));
    return paleInk(mix(colB, colA, 0.3), banks * amt * 1.3);
}

vec4 surfBeams(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float light = 0.0;
    for (int i = 0; i < 4 + gZero; ++i) {
        float fi = float(i);
        vec2 src = vec2((fi - 1.5) * 0.45, -0.7);
        float a = 0.35 * sin(T * (0.12 + 0.03 * fi) + fi * 1.9);
        vec2 dir = vec2(sin(a), cos(a));
        vec2 q = c - src;
        float along = dot(q, dir);
        float across = abs(dot(q, vec2(dir.y, -dir.x)));
        light += smoothstep(0.06 + 0.05 * along, 0.0, across) * smoothstep(0.0, 0.1, along) *
                 exp(-along * 0.9);
    }
    return paleInk(mix(colA, colB, 0.4), min(light, 1.0) * amt * 1.3);
}

vec4 surfFlowRings(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float r = length(c);
    float f = fract(r * 5.0 + T * 0.25);
    float x = (f - 0.5) * 7.0;
    float ring = exp(-x * x) * smoothstep(0.02, 0.15, r) * exp(-r * 0.8);
    float wob = 0.8 + 0.2 * sin(angleOf(c) * 3.0 + T * 0.3);
    return paleInk(inkOf(mix(colA, colB, f)), ring * wob * amt * 4.0);
}

vec4 surfLiquid(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 p = c * 2.2;
    p += 0.5 * vec2(sin(p.y * 1.6 + T * 0.1), sin(p.x * 1.3 - T * 0.08));
    float f = smoothNoise(p * 0.8 + vec2(T * 0.03, 0.0));
    float gloss = smoothstep(0.62, 0.72, f) * (1.0 - smoothstep(0.72, 0.82, f));
    vec3 col = mix(colA, colB, f) + colB * gloss * 0.4;
    return paleInk(col, (0.1 + 0.55 * smoothstep(0.35, 0.7, f) + gloss * 0.4) * amt);
}

vec4 surfShades(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float n = fbm(c * 0.9 + vec2(T * 0.06, T * 0.02));
    float shadow = smoothstep(0.48, 0.62, n);
    float light = smoothstep(0.42, 0.3, n);
    // On pale scenes the light between the shadows would vanish: the shadows
    // carry the overlay there, deeper and denser.
    vec3 dark = mix(shade(colA, 0.1), tint(colA, 1.6) * 0.3, uPale);
    vec3 col = mix(colB, dark, shadow / max(shadow + light, 1e-3));
    return vec4(col, (shadow * mix(0.75, 1.3, uPale) + light * 0.35 * (1.0 - 0.5 * uPale)) * amt);
}

vec4 surfVoronoi(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 cell;
    vec3 m = cellMap(c * 4.0, T, 0.8, cell);
    float border = 1.0 - smoothstep(0.02, 0.06, m.y - m.x);
    vec3 col = mix(colA, colB, m.z);
    return paleInk(inkOf(col), (border * 0.9 + m.z * 0.25) * amt * 2.5);
}

vec4 surfWater(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float level = -0.1 + 0.25 * sin(T * 0.07) + 0.02 * sin(c.x * 6.0 + T * 0.6) +
                  0.01 * sin(c.x * 13.0 - T * 0.9);
    float d = c.y - level;
    float body = fill(d);
    float surface = exp(-abs(d) * 120.0);
    // Light rippling through the water, and bubbles of light under the surface.
    float ripple = vnoise(vec2(c.x * 9.0 + T * 0.2, c.y * 14.0 - T * 0.3));
    float bands = pow(max(0.5 + 0.5 * sin(c.x * 10.0 + ripple * 5.0 + T * 0.3), 0.0), 6.0) *
                  smoothstep(-0.5, 0.0, d);
    vec3 col = mix(inkOf(colA) * 0.8, colB, min(surface + bands * 0.5, 1.0));
    return vec4(col, (body * (0.4 + 0.2 * ripple + bands * 0.25) + surface * 0.8) * amt * 1.2);
}

vec4 surfFacets(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    // A triangle mesh on a skewed lattice; each vertex rises and falls on its
    // own and every face is lit flat by its normal.
    vec2 p = c * 4.0;
    vec2 i = floor(p + (p.x + p.y) * 0.3660254);
    vec2 x0 = p - (i - (i.x + i.y) * 0.2113249);
    vec2 o = x0.x > x0.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    vec2 v1 = i + o;
    vec2 v2 = i + 1.0;
    vec3 a = vec3(i - (i.x + i.y) * 0.2113249, 0.35 * sin(T * 0.3 + hash12(i) * TAU));
    vec3 b = vec3(v1 - (v1.x + v1.y) * 0.2113249, 0.35 * sin(T * 0.3 + hash12(v1) * TAU));
    vec3 d = vec3(v2 - (v2.x + v2.y) * 0.2113249, 0.35 * sin(T * 0.3 + hash12(v2) * TAU));
    vec3 n = normalize(cross(b - a, d - a));
    n *= n.z < 0.0 ? -1.0 : 1.0;
    float light = clamp(dot(n, normalize(vec3(-0.5, 0.6, 0.6))), 0.0, 1.0);
    float tone = smoothstep(0.45, 0.95, light);
    vec3 col = mix(inkOf(colA) * 0.5, colB, tone);
    return paleInk(col, (0.2 + 0.6 * tone) * amt * 2.5);
}

vec4 surfHexes(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 p = c / 0.08;
    vec2 r = vec2(1.0, 1.7320508);
    vec2 a = mod(p, r) - 0.5 * r;
    vec2 b = mod(p - 0.5 * r, r) - 0.5 * r;
    vec2 g = dot(a, a) < dot(b, b) ? a : b;
    vec2 id = p - g;
    float edge = 0.5 - max(abs(g.x), abs(dot(g, vec2(0.5, 0.8660254))));
    float wave = 0.5 + 0.5 * sin(dot(id, vec2(0.3, 0.17)) - T * 0.6);
    float wave2 = 0.5 + 0.5 * sin(dot(id, vec2(-0.12, 0.25)) + T * 0.4);
    float lit = smoothstep(0.45, 0.9, wave * wave2 + 0.25 * hash12(id));
    float inside = smoothstep(0.0, 0.08, edge);
    float outline = 1.0 - smoothstep(0.02, 0.06, edge);
    return paleInk(inkOf(mix(colA, colB, lit)), (lit * inside * 0.8 + outline * 0.3) * amt * 2.5);
}

vec4 surfShards(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float cover = 0.0;
    vec3 col = vec3(0.0);
    float weight = 0.0;
    for (int i = 0; i < 6 + gZero; ++i) {
        float fi = float(i);
        vec2 h = hash22(vec2(fi, 3.7));
        vec2 p = vec2(sin(T * (0.04 + 0.03 * h.x) + fi * 2.1) * 0.75,
                      sin(T * (0.03 + 0.02 * h.y) + fi * 1.3) * 0.35);
        float sides = 3.0 + floor(h.x * 3.0);
        // The polygon turns: its angle enters polyDist's angular fold directly.
        vec2 q = c - p;
        float a = (max(abs(q.x), abs(q.y)) > 0.0 ? atan(q.x, q.y) : 0.0) + PI +
                  T * (0.05 + 0.05 * h.y) * (h.x < 0.5 ? -1.0 : 1.0) + fi;
        float r = TAU / sides;
        float d = cos(floor(0.5 + a / r) * r - a) * length(q) - (0.16 + 0.14 * h.y);
        float inside = fill(d);
        float rim = stroke(d, 0.0025);
        cover += inside * 0.35 + rim * 0.4;
        col += mix(colA, colB, h.y) * (inside + rim);
        weight += inside + rim;
    }
    return paleInk(col / max(weight, 1e-4), min(cover, 1.0) * amt * 1.2);
}

vec4 surfMarble(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 p = c * 1.6 + vec2(T * 0.015, 0.0);
    float n = fbm(p + vec2(0.0, T * 0.01));
    float veins = abs(sin((c.x * 1.5 + c.y * 2.5 + n * 5.0 + T * 0.02) * 2.0));
    float vein = 1.0 - smoothstep(0.0, 0.08, veins);
    vec3 stone = mix(colB, colA, n);
    vec3 col = mix(stone, inkOf(colA) * 0.6, vein);
    return paleInk(col, (0.2 + 0.25 * smoothstep(0.3, 0.7, n) + vein * 0.5) * amt);
}

vec4 surfTopography(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float h = fbm(c * 1.3 + vec2(0.0, T * 0.02));
    float f = h * 16.0;
    float dist = abs(fract(f) - 0.5) / max(fwidth(f), 1e-4);
    float lines = 1.0 - smoothstep(0.5, 1.5, dist);
    float major =
        1.0 - smoothstep(0.5, 2.0, abs(fract(f / 5.0) - 0.5) / max(fwidth(f / 5.0), 1e-4));
    return paleInk(inkOf(mix(colA, colB, 0.4)), (lines * 0.7 + major * 0.5) * amt * 3.5);
}

vec4 surfKaleidoscope(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float r = length(c);
    float a = angleOf(c) + T * 0.04;
    float seg = TAU / 8.0;
    a = abs(mod(a, seg) - seg * 0.5);
    vec2 p = r * vec2(cos(a), sin(a));
    float n = smoothNoise(p * 4.0 + vec2(T * 0.05, 0.0));
    float shapes = stroke(n - 0.55, 0.02) + fill(0.62 - n) * 0.0 + smoothstep(0.6, 0.7, n) * 0.5;
    float glow = exp(-r * 1.2);
    return paleInk(mix(colA, colB, n), min(shapes, 1.0) * glow * amt * 1.6);
}

vec4 surfRainRings(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 p = c * 3.0;
    vec2 i = floor(p);
    float rings = 0.0;
    for (int y = -1; y <= 1 + gZero; ++y) {
        for (int x = -1; x <= 1 + gZero; ++x) {
            vec2 cell = i + vec2(x, y);
            vec2 h = hash22(cell);
            float period = 3.0 + 3.0 * h.x;
            float t = (T * 0.6 + h.y * period) / period;
            float age = fract(t) * period;
            // Each drop lands somewhere else in its cell.
            vec2 drop = cell + 0.2 + 0.6 * fract(h.yx * 7.31 + floor(t) * vec2(0.618, 0.382));
            float d = length(p - drop);
            float radius = age * 0.35;
            float fade = (1.0 - age / period) * (1.0 - age / period) * step(0.1, h.x);
            rings += (stroke((d - radius) / 3.0, 0.004) +
                      0.5 * stroke((d - radius * 0.6) / 3.0, 0.003)) *
                     fade;
        }
    }
    return paleInk(inkOf(mix(colA, colB, 0.5)), min(rings, 1.0) * amt * 5.0);
}

vec4 surfTruchet(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 p = c * 7.0;
    vec2 i = floor(p);
    vec2 f = fract(p) - 0.5;
    if (hash12(i) > 0.5) f.x = -f.x;
    // Two quarter arcs around opposite corners.
    vec2 q1 = f - vec2(0.5, 0.5);
    vec2 q2 = f + vec2(0.5, 0.5);
    float d1 = abs(length(q1) - 0.5);
    float d2 = abs(length(q2) - 0.5);
    vec2 q = d1 < d2 ? q1 : q2;
    float d = min(d1, d2) / 7.0;
    float along = angleOf(q) * 2.0 / PI + i.x + i.y;
    float pulse = pow(max(0.5 + 0.5 * sin(along * 2.0 - T * 0.8), 0.0), 8.0);
    float line = stroke(d, 0.004);
    return paleInk(mix(inkOf(colA), inkOf(colB), pulse), (line * (0.5 + 0.5 * pulse)) * amt * 4.0);
}

vec4 surfWeave(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 p = c * 9.0;
    vec2 i = floor(p);
    vec2 f = fract(p);
    float over = mod(i.x + i.y, 2.0);
    // The strand on top at this cell: horizontal or vertical.
    float across = over > 0.5 ? f.y : f.x;
    float along = over > 0.5 ? f.x : f.y;
    float strand = smoothstep(0.05, 0.15, across) * smoothstep(0.95, 0.85, across);
    float round_ = sin(across * PI) * (0.6 + 0.4 * sin(along * PI));
    float sheen = 0.5 + 0.5 * sin((c.x + c.y) * 2.0 - T * 0.3);
    vec3 col = mix(inkOf(colA), colB, round_ * sheen);
    return paleInk(col, strand * (0.3 + 0.5 * round_ * sheen) * amt * 3.5);
}

vec4 surfHalftone(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 p = rot(0.785398) * c / 0.035;
    vec2 f = fract(p) - 0.5;
    float n = smoothNoise(c * 1.5 + vec2(T * 0.06, -T * 0.04));
    float radius = 0.5 * smoothstep(0.3, 0.75, n);
    float dotCover = fill((length(f) - radius) * 0.035);
    return paleInk(inkOf(mix(colA, colB, 0.3)), dotCover * amt * 1.2);
}

vec4 surfSand(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float n = fbm(c * 1.2);
    float ripple = sin(c.y * 70.0 + sin(c.x * 3.0) * 3.0 + n * 8.0 + T * 0.15);
    float crest = pow(max(0.5 + 0.5 * ripple, 0.0), 6.0);
    float trough = pow(max(0.5 - 0.5 * ripple, 0.0), 8.0);
    float patchy = smoothstep(0.3, 0.7, n);
    vec3 col = mix(inkOf(colA), colB, crest / max(crest + trough, 1e-3));
    return paleInk(col, (crest * 0.4 + trough * 0.3) * (0.4 + 0.6 * patchy) * amt * 1.3);
}

vec4 surfBrush(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float cover = 0.0;
    float tone = 0.0;
    for (int i = 0; i < 4 + gZero; ++i) {
        float fi = float(i);
        float cycle = T * 0.08 + fi * 0.37;
        float n = floor(cycle);
        float life = fract(cycle);
        vec2 h = hash22(vec2(fi, n));
        vec2 centre = vec2((h.x - 0.5) * 1.6, (h.y - 0.5) * 0.8);
        float ang = (fract(h.x * 7.13 + h.y * 3.7) - 0.5) * 1.2;
        vec2 q = rot(ang) * (c - centre);
        float len = 0.4 + 0.3 * fract(h.y * 5.3 + h.x);
        float body = smoothstep(0.08, 0.03, abs(q.y + 0.02 * sin(q.x * 8.0))) *
                     smoothstep(len, len - 0.15, abs(q.x));
        float bristles = 0.65 + 0.35 * vnoise(vec2(q.x * 3.0, q.y * 140.0));
        float fade = smoothstep(0.0, 0.2, life) * smoothstep(1.0, 0.6, life);
        float a = body * bristles * fade;
        cover = max(cover, a);
        tone += a * h.x;
    }
    return paleInk(mix(inkOf(colA), inkOf(colB), clamp(tone, 0.0, 1.0)), cover * amt * 1.2);
}

vec4 surfPrism(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 q = c - vec2(-0.8, -0.45);
    float a = angleOf(q);
    float fan = (a - 0.5 - 0.08 * sin(T * 0.1)) * 5.0;
    float bands = smoothstep(0.0, 0.4, fan) * smoothstep(3.0, 2.6, fan);
    // The theme hue fanned out a little either way, in soft bands.
    vec3 col = max(hueTurn(colA, (fan - 1.5) * 0.55), 0.0) * 1.3;
    float ripple = 0.75 + 0.25 * sin(fan * 9.0 + T * 0.2);
    float drift = 0.7 + 0.3 * sin(length(q) * 6.0 - T * 0.3);
    return paleInk(mix(col, inkOf(col), uPale),
                   bands * drift * ripple * exp(-length(q) * 0.5) * amt * 1.2);
}

vec4 surfOilSlick(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 w =
        vec2(smoothNoise(c * 1.3 + T * 0.03), smoothNoise(c * 1.3 + vec2(4.0, 1.0) - T * 0.02));
    float patch = smoothstep(0.42, 0.6, fbm(c * 0.9 + w * 1.5));
    float film = sin(w.x * 30.0 + w.y * 12.0);
    vec3 col = max(hueTurn(colB, film * 0.5), 0.0);
    return paleInk(mix(col, inkOf(col), 0.5 * uPale), patch * (0.45 + 0.25 * film) * amt);
}

vec4 surfLace(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 drift = vec2(T * 0.01, 0.0);
    // The fine net, barely there.
    vec2 n = rot(0.785398) * (c + drift) / 0.02;
    vec2 nf = abs(fract(n) - 0.5) * 0.02;
    float net = stroke(min(nf.x, nf.y), 0.0004) * 0.3;
    // Rosettes on a staggered grid, not in every cell: a ring of holes and a
    // centre framed by scallops, the cloth between them a little denser.
    vec2 p = (c + drift) / 0.3;
    p.x += 0.5 * mod(floor(p.y), 2.0);
    vec2 cell = floor(p);
    vec2 q = (fract(p) - 0.5) * 0.3;
    float r = length(q);
    float a = angleOf(q);
    float scallop = stroke(r - 0.11 - 0.012 * abs(cos(a * 4.0)), 0.0015);
    float sector = TAU / 8.0;
    float la = mod(a + sector * 0.5, sector) - sector * 0.5;
    vec2 s = r * vec2(cos(la), sin(la));
    float hole = stroke(length(s - vec2(0.07, 0.0)) - 0.014, 0.0012);
    float centre = stroke(r - 0.025, 0.0015);
    float solid = fill(r - 0.12) * (1.0 - fill(length(s - vec2(0.07, 0.0)) - 0.016)) *
                  (1.0 - fill(r - 0.03));
    float rosette = (max(max(scallop, hole), centre) * 0.8 + solid * 0.12) *
                    step(0.35, hash12(cell + 2.0));
    float lace = max(rosette, net * (1.0 - fill(r - 0.125)));
    return paleInk(inkOf(mix(colB, colA, 0.3)), lace * amt * mix(1.1, 2.5, uPale));
}

vec4 surfMosaic(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 cell;
    vec3 m = cellMap(c * 11.0, T * 0.15, 0.35, cell);
    float grout = 1.0 - smoothstep(0.04, 0.1, m.y - m.x);
    float tone = hash12(cell + 4.0);
    vec3 col = mix(colA, colB, tone) * (0.7 + 0.6 * hash12(cell + 9.0));
    vec3 groutCol = mix(shade(colA, 0.1), tint(colA, 2.0) * 0.35, uPale);
    return paleInk(mix(inkOf(col), groutCol, grout), (0.5 + 0.4 * tone) * amt * 3.0);
}

vec4 surfZebra(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 w = vec2(smoothNoise(c * 1.1 + vec2(T * 0.04, 0.0)),
                  smoothNoise(c * 1.1 + vec2(2.7, -T * 0.03)));
    float f = sin((c.x * 1.3 + c.y * 0.6 + w.x * 2.2 + w.y * 1.1) * 14.0);
    float stripe = smoothstep(-0.15, 0.15, f);
    return paleInk(inkOf(mix(colA, colB, 0.2)), stripe * amt * 0.65);
}

// Lines of half width `width` at the whole values of u, `spacing` apart
// across them: where they would crowd into less than three pixels they blend
// into an even veil of that coverage.
float fineLines(float u, float spacing, float width, float veil) {
    float lines = stroke(abs(fract(u) - 0.5) * spacing, width);
    return mix(veil, lines, smoothstep(3.0, 5.0, spacing / gPx));
}

vec4 surfFrost(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    // Ice ferns from the screen's corners whatever the scale: each corner
    // grows and melts back on its own slow cycle, a while fully gone.
    const float FRONDS = 7.0;
    float cover = 0.0;
    for (int i = 0; i < 4 + gZero; ++i) {
        float fi = float(i);
        float growth = clamp(0.45 + 0.65 * sin(T * 0.07 + fi * 1.9 + 0.8), 0.0, 1.0);
        // The corner's quadrant folded onto x, y >= 0; a frosted veil gathers in it.
        vec2 side = vec2(i == 0 || i == 2 ? 1.0 : -1.0, i < 2 ? 1.0 : -1.0);
        vec2 q = (gC + side * vec2(0.5 * uAspect, 0.5)) * side;
        cover = max(cover, exp(-length(q) / max(0.15 * growth, 1e-3)) * 0.45);
        float a = clamp(angleOf(q), 0.0, 0.5 * PI) / (0.5 * PI) * FRONDS;
        // The two fronds nearest in angle: a stem with side branches slanting
        // towards its tip, each feathered by fine barbs, within a feather outline.
        for (int j = 0; j < 2 + gZero; ++j) {
            float k = clamp(floor(a) + (j == 0 ? 0.0 : (fract(a) < 0.5 ? -1.0 : 1.0)), 0.0,
                            FRONDS - 1.0);
            vec2 h = hash22(vec2(k, fi * 7.0 + 3.0));
            float ang = (k + 0.2 + 0.6 * h.x) / FRONDS * 0.5 * PI;
            vec2 dir = vec2(cos(ang), sin(ang));
            float len = growth * (0.14 + 0.4 * h.y * h.y);
            float along = dot(q, dir);
            float across = abs(dot(q, vec2(-dir.y, dir.x)) + 0.4 * (h.x - 0.5) * along * along);
            float t = along / max(len, 1e-3);
            float stem = stroke(across, 0.0013) * step(0.0, along) * step(t, 1.0);
            // Side branches at 45 degrees, of uneven lengths.
            const float BRANCH = 0.032;
            float u = (along - across) / BRANCH;
            float base = clamp(floor(u) * BRANCH / max(len, 1e-3), 0.0, 1.0);
            float reach = 0.5 * len * sqrt(base) * (1.0 - base) *
                          (0.5 + 0.5 * hash12(vec2(floor(u), k + fi * 13.0)));
            float off = (fract(u) - 0.5) * BRANCH * 0.7071;  // across the branch
            float out_ = across * 1.4142;                      // along it
            float left = reach - out_;
            float branch = stroke(off, 0.0009) * step(0.0, left);
            float feather = fillSoft(abs(off) - 0.4 * left, 2.0 * gPx);
            float barbs = fineLines((out_ - 1.3 * abs(off)) / 0.0075, 0.0075 * 0.6, 0.0006, 0.3);
            float frond =
                max(stem, max(branch, feather * (0.15 + 0.85 * barbs)) * step(0.006, reach));
            cover = max(cover, frond * smoothstep(0.0, 0.25, growth));
        }
    }
    // Pale ice on dark scenes; on pale ones a cool grey ink, as rime on a window.
    vec3 ice = mix(tint(colA, 0.2) * 1.3 + 0.06, tint(colA, 0.2) * 0.4, uPale);
    return paleInk(ice, cover * amt * mix(1.5, 2.4, uPale));
}

vec4 surfCrackle(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    vec2 cell;
    vec2 drift = vec2(T * 0.01, 0.0);
    vec3 big = cellMap(c * 3.0 + drift, T * 0.05, 0.6, cell);
    vec3 small = cellMap(c * 8.0 + drift * 2.0 + 5.0, T * 0.05, 0.6, cell);
    float crack = 1.0 - smoothstep(0.0, 0.04, big.y - big.x);
    float fine = (1.0 - smoothstep(0.0, 0.05, small.y - small.x)) * 0.5 * step(0.4, hash12(cell));
    vec3 col = inkOf(mix(colA, colB, 0.2));
    return paleInk(col, max(crack, fine) * amt * 4.0 + big.z * 0.1 * amt);
}

vec4 surfLeafShadows(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    // Two layers of leaves, the farther one more blurred, gathered in clumps
    // of foliage; each leaf turns a little as the branches sway.
    float shadow = 0.0;
    for (int i = 0; i < 2 + gZero; ++i) {
        float fi = float(i);
        float scale = 0.28 - 0.07 * fi;
        vec2 sway = 0.03 * vec2(sin(T * 0.35 + fi), cos(T * 0.27 + fi * 2.0));
        vec2 p = (c + sway) / scale + fi * 3.3;
        vec2 cell = floor(p);
        vec2 f = fract(p) - 0.5;
        float h = hash12(cell + fi * 7.0);
        float clump = smoothstep(0.35, 0.6, vnoise(cell * 0.45 + fi * 5.0));
        float ang = h * TAU + 0.15 * sin(T * 0.4 + h * 10.0);
        vec2 lp = rot(-ang) * (f + vec2(cos(ang), sin(ang)) * 0.35);
        float leaf = leafDist(lp, 0.75, 0.24) * scale;
        shadow = max(shadow, fillSoft(leaf, 0.012 + 0.014 * fi) * clump * step(0.12, h));
    }
    // The wall: broad soft pools of light, the leaves' shadows cutting them.
    // Light carries the overlay on dark scenes, the shadows on pale ones.
    float wall = smoothstep(0.3, 0.7, smoothNoise(c * 0.8 + vec2(3.0, 1.0) + T * 0.015));
    float lit = (0.2 + 0.8 * wall) * (1.0 - shadow);
    vec3 dark = mix(shade(colA, 0.1), tint(colA, 2.0) * 0.3, uPale);
    vec3 col = mix(colB, dark, shadow);
    float cover = lit * mix(0.45, 0.25, uPale) + shadow * mix(0.3, 0.8, uPale);
    return vec4(col, cover * amt * 1.3);
}

vec4 surfDrips(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float w = 0.05;
    float x = c.x / w;
    float col_ = floor(x);
    float h = hash12(vec2(col_, 2.0));
    float speed = 0.03 + 0.05 * hash12(vec2(col_, 5.0));
    float cycle = T * speed + h;
    float life = fract(cycle);
    float top = 0.65;
    float len = life * (0.6 + 0.7 * hash12(vec2(col_, floor(cycle))));
    float width = (0.12 + 0.15 * hash12(vec2(col_, 7.0))) * w;
    float dx = abs(fract(x) - 0.5) * w;
    float tipY = top - len;
    float body = max(dx - width, max(c.y - top, tipY - c.y));
    float tip = length(vec2(dx, c.y - tipY)) - width * 1.3;
    float drip = fill(min(body, tip)) * step(0.4, h) * smoothstep(1.0, 0.7, life);
    float rim = fill(c.y - top + 0.03 * (0.5 + 0.5 * sin(c.x * 20.0))) * fill(top + 0.06 - c.y);
    return paleInk(inkOf(mix(colA, colB, 0.3)), max(drip, rim) * amt * 1.2);
}

vec4 surfCircuitry(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    float pitch = 0.07;
    vec2 p = c / pitch;
    vec2 node = floor(p + 0.5);
    float lines = 0.0;
    float pulse = 0.0;
    bool used = false;
    // Traces of this node and of its left, lower and lower-left neighbours.
    for (int k = 0; k < 4 + gZero; ++k) {
        vec2 n = node - vec2(k == 1 || k == 3 ? 1.0 : 0.0, k >= 2 ? 1.0 : 0.0);
        vec2 q = p - n;
        float run = 0.5 + 0.5 * sin(T * 0.5 + hash12(n) * TAU);
        bool right = circuitRight(n);
        bool up = circuitUp(n);
        bool diagonal = circuitDiagonal(n);
        if (right) {
            float d = max(abs(q.y), max(-q.x, q.x - 1.0));
            float x = (q.x - run) * 6.0;
            lines = max(lines, stroke(d * pitch, 0.001));
            pulse = max(pulse, exp(-x * x) * step(abs(q.y), 0.1));
        }
        if (up) {
            float d = max(abs(q.x), max(-q.y, q.y - 1.0));
            float y = (q.y - run) * 6.0;
            lines = max(lines, stroke(d * pitch, 0.001));
            pulse = max(pulse, exp(-y * y) * step(abs(q.x), 0.1));
        }
        if (diagonal) {
            float t = clamp(dot(q, vec2(0.5)), 0.0, 1.0);
            lines = max(lines, stroke(length(q - vec2(t)) * pitch, 0.001));
        }
        // A pad where a trace starts (this node) or ends (from the left or below).
        used = used || (k == 0 && (right || up || diagonal)) || (k == 1 && right) || (k == 2 && up);
    }
    float r = length(p - node);
    float pads = used ? max(stroke((r - 0.12) * pitch, 0.001), fill((r - 0.05) * pitch)) : 0.0;
    // Faint traces and pads; the pulse running along them is the one bright thing.
    vec3 col = mix(inkOf(colA), inkOf(colB), pulse);
    return paleInk(col, (max(lines * 0.3, pads * 0.4) + pulse * lines * 0.8) * amt *
                            mix(3.0, 4.5, uPale));
}

vec4 surfDapple(vec2 c, float T, float amt, vec3 colA, vec3 colB) {
    // Flecks of sun on jittered cells, each opening and closing at its own
    // pace while the whole pattern drifts.
    float light = 0.0;
    for (int k = 0; k < 2 + gZero; ++k) {
        float fk = float(k);
        vec2 p = c * (5.0 + 3.0 * fk) + vec2(T * 0.05, -T * 0.03) * (1.0 + fk) + fk * 7.7;
        vec2 cell = floor(p);
        vec2 h = hash22(cell + fk * 31.0);
        vec2 centre = 0.5 + 0.3 * (h - 0.5) +
                      0.08 * vec2(sin(T * 0.2 + h.x * 9.0), cos(T * 0.17 + h.y * 9.0));
        float open = 0.5 + 0.5 * sin(T * (0.15 + 0.2 * h.y) + h.x * TAU);
        float radius = max((0.2 + 0.2 * h.x) * open, 1e-3);
        float d = length((fract(p) - centre) * vec2(1.0, 1.2));
        light =
            max(light, smoothstep(radius, radius * 0.35, d) * step(0.15, h.y) * (1.0 - 0.3 * fk));
    }
    return paleInk(mix(colB, colA, 0.2), light * amt * 1.3);
}

vec4 surfaceOverlay(vec4 s, vec3 top, vec3 glow) {
    int kind = int(floor(clamp(s.x, -2.0, 100.0) + 0.5));
    if (kind == 0 || !(s.y > 0.001)) return vec4(0.0);
    float amt = s.y * (0.7 + 0.5 * uIntensity) * (1.0 + 0.15 * uBeat) * mix(1.0, 0.7, uPale);
    vec2 c = gC * s.z;
    float T = uSurfTime;
    vec3 colA = glow;
    vec3 colB = mix(top, glow, 0.5) * 1.4;
    vec4 over;
    switch (kind) {
    case 1: over = surfSmoke(c, T, amt, colA, colB); break;
    case 2: over = surfSilk(c, T, amt, colA, colB); break;
    case 3: over = surfLava(c, T, amt, colA, colB); break;
    case 4: over = surfCaustics(c, T, amt, colA, colB); break;
    case 5: over = surfInk(c, T, amt, colA, colB); break;
    case 6: over = surfGeometry(c, T, amt, colA, colB); break;
    case 7: over = surfAurora(c, T, amt, colA, colB); break;
    case 8: over = surfFog(c, T, amt, colA, colB); break;
    case 9: over = surfBeams(c, T, amt, colA, colB); break;
    case 10: over = surfFlowRings(c, T, amt, colA, colB); break;
    case 11: over = surfLiquid(c, T, amt, colA, colB); break;
    case 12: over = surfShades(c, T, amt, colA, colB); break;
    case 13: over = surfVoronoi(c, T, amt, colA, colB); break;
    case 14: over = surfWater(c, T, amt, colA, colB); break;
    case 15: over = surfFacets(c, T, amt, colA, colB); break;
    case 16: over = surfHexes(c, T, amt, colA, colB); break;
    case 18: over = surfMarble(c, T, amt, colA, colB); break;
    case 19: over = surfTopography(c, T, amt, colA, colB); break;
    case 20: over = surfKaleidoscope(c, T, amt, colA, colB); break;
    case 21: over = surfRainRings(c, T, amt, colA, colB); break;
    case 22: over = surfTruchet(c, T, amt, colA, colB); break;
    case 23: over = surfWeave(c, T, amt, colA, colB); break;
    case 24: over = surfHalftone(c, T, amt, colA, colB); break;
    case 25: over = surfSand(c, T, amt, colA, colB); break;
    case 26: over = surfBrush(c, T, amt, colA, colB); break;
    case 27: over = surfPrism(c, T, amt, colA, colB); break;
    case 28: over = surfOilSlick(c, T, amt, colA, colB); break;
    case 29: over = surfLace(c, T, amt, colA, colB); break;
    case 30: over = surfMosaic(c, T, amt, colA, colB); break;
    case 31: over = surfZebra(c, T, amt, colA, colB); break;
    case 32: over = surfFrost(c, T, amt, colA, colB); break;
    case 33: over = surfCrackle(c, T, amt, colA, colB); break;
    case 34: over = surfLeafShadows(c, T, amt, colA, colB); break;
    case 35: over = surfDrips(c, T, amt, colA, colB); break;
    case 36: over = surfCircuitry(c, T, amt, colA, colB); break;
    case 37: over = surfDapple(c, T, amt, colA, colB); break;
    default: over = surfShards(c, T, amt, colA, colB); break;  // 17, and every value not named
    }
    return over;
}

// ---------------------------------------------------------------------------

void main() {
    gUV = vUV;
    gC = vec2((vUV.x - 0.5) * uAspect, vUV.y - 0.5);
    gPx = max(fwidth(vUV.y), 1e-5);
    gBr = 0.85 + 0.25 * uIntensity + 0.1 * uBass;
    gZero = uAspect < 0.0 ? 1 : 0;
    bool wipeOn = uWipe.x > 0.5;

    // 1-2. Where the wipe front stands at this pixel: k is the new side's share.
    float d = 0.0;
    float k = uMix;
    if (wipeOn) {
        vec2 wq = vUV * vec2(uAspect, 1.0);
        float nz = 0.0;
        // Only the noisy shapes read the noise.
        if (uWipeShape == 24) {
            nz = fbm(wq * 1.8 + fbm(wq * 2.5 + uWipeSeed) * 1.6 + uWipeSeed);
        } else if (uWipeShape == 7 || (uWipeShape >= 21 && uWipeShape <= 23)) {
            nz = fbm(wq * (uWipeShape == 22 || uWipeShape == 23 ? 1.6 : 2.5) + uWipeSeed);
        }
        nz = clamp((nz - 0.25) / 0.5, 0.0, 1.0);
        d = wipeCoord(vUV * 2.0 - 1.0, uAspect, nz, uWipeShape);
        k = 1.0 - smoothstep(uWipe.y - uWipe.z, uWipe.y, d);
    }

    // 3. Each side: its style, then its surface over it. One loop, so that the
    // shader holds one copy of each switch.
    vec3 sideA = vec3(0.0);
    vec3 sideB = vec3(0.0);
    for (int i = 0; i < 2; ++i) {
        bool b = i == 1;
        vec3 top = b ? uTopB : uTopA;
        vec3 glow = b ? uGlowB : uGlowA;
        vec3 col = styleColor(b ? uStyleB : uStyleA, top, b ? uBottomB : uBottomA, glow);
        vec4 s = surfaceOverlay(b ? uSurfB : uSurfA, top, glow);
        col = mix(col, s.rgb, clamp(s.a, 0.0, 1.0));
        if (b) sideB = col; else sideA = col;
    }

    // 4. The two sides mixed; where one side has fully taken over it shows
    // exactly, untouched by the other's rounding.
    vec3 col = k >= 1.0 ? sideB : k <= 0.0 ? sideA : mix(sideA, sideB, k);
    vec3 glow = mix(uGlowA, uGlowB, k);

    // 5. The energy glow rising behind the board: none in calm moments.
    vec2 e = vec2((vUV.x - 0.5) * uAspect, vUV.y + 0.15);
    float rise = exp(-2.2 * dot(e, e)) * smoothstep(0.25, 1.1, uIntensity);
    col = mix(col, glow, rise * mix(0.45, 0.3, uPale));

    // 6. The band riding the wipe front (its weight kept to 1 at most, so that
    // a strong front cannot push a colour below zero).
    if (wipeOn) {
        float x = (d - (uWipe.y - 0.5 * uWipe.z)) / max(0.4 * uWipe.z, 1e-4);
        col =
            mix(col, uGlowB * 1.3, clamp(exp(-x * x) * uWipe.w * mix(0.22, 0.35, uPale), 0.0, 1.0));
    }

    // 7. Light rays turning behind the board: the old set and the new one turn
    // in opposite directions and cross-fade.
    if (uRays.x + uRays.z > 0.001) {
        vec2 q = vec2((vUV.x - 0.5) * uAspect, vUV.y - 0.52);
        float r = length(q);
        float theta = angleOf(q);
        float fall = smoothstep(0.06, 0.35, r) * exp(-1.4 * r);
        float sa = max(0.0, sin(theta * uRays.y + uRayTime));
        float sb = max(0.0, sin(theta * uRays.w - 0.8 * uRayTime));
        sa *= sa * sa;
        sb *= sb * sb;
        col = mix(col, glow * 1.2, clamp((sa * sa * uRays.x + sb * sb * uRays.z) * fall, 0.0, 0.6));
    }

    // 8. The beat: a brief lift, not on pale scenes.
    col *= 1.0 + 0.08 * uBeat * (1.0 - uPale);
    fragColor = vec4(max(col, vec3(0.0)), 1.0);
}
