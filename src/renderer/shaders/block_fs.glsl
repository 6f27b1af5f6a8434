#version 330 core
// Shades every block instance: emissive plates (premultiplied, unlit), ghost
// outlines, and blocks and previews in the scene's surface look, crossfading
// between the previous and the current look during a transition. All looks
// share the lighting and face terms computed once in main(); each look is a
// few lines that only rebalance them, so every look keeps the piece's hue.
in vec3 vN;
in vec3 vWorld;
centroid in vec4 vEdge;
in vec4 vCol;
in vec4 vPar;  // kind, flash, glow, rand
flat in float vCentreY;  // the instance's centre height

out vec4 fragColor;

uniform int uStyleA;
uniform int uStyleB;
uniform float uStyleMix;
uniform float uEdgeW;
uniform float uEmissive;
uniform float uFill;
uniform float uGhost;
uniform float uPale;
uniform float uLegible;
uniform float uBeat;
uniform float uTime;
uniform vec3 uCamPos;
uniform vec3 uLightDir;
uniform vec3 uAccent;
uniform vec3 uHighlight;
uniform vec3 uPiece[7];

// Shared terms, filled by main() before any look is shaded.
vec3 gN;       // unit normal facing the eye
vec3 gV;       // towards the eye
vec3 gL;       // towards the light
vec3 gHalf;    // halfway between the light and the eye
vec3 gF;       // face normal: the dominant axis of the normal
vec3 gT;       // face frame: uv.x runs along gT, uv.y along gB
vec3 gB;
vec3 gAlong;   // in-face direction of FP.x (the stroke direction of metal and weave)
vec2 gLightFP; // the light's direction in the face plane
float gLam;    // diffuse term, 0.35..1
float gSpec;   // Phong highlight
float gFres;   // (1 - N.V)^3
vec2 gUV;      // face coordinates
float gE;      // 1 at a face centre, 0 on the block's edge
float gAA;     // screen-space width of gE
float gEdge;   // the edge line
float gEdgeGlow;
vec2 gFP;      // face point: x right and y up on the front face
float gPx;     // screen-space width of FP
float gSeed;   // per piece type and face direction
float gRand;   // the piece type
vec2 gDir;     // a direction drawn from the seed
vec4 gSeedH;   // four values drawn from the seed
vec3 gDomeN;   // the normal of a face domed like a cushion
float gDomeLam;
float gDomeSpec;

const float PI = 3.14159265;

float hash1(float n) { return fract(sin(12.9898 * n + 4.1414) * 43758.5453); }

// A hash without trigonometry (cheap on software rasterisers).
float hash2(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

float valueNoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    float a = hash2(i);
    float b = hash2(i + vec2(1.0, 0.0));
    float c = hash2(i + vec2(0.0, 1.0));
    float d = hash2(i + vec2(1.0, 1.0));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

// A triangle wave shaped like cos(2 pi x): 1 at whole x, -1 half-way.
float tri(float x) { return abs(fract(x) - 0.5) * 4.0 - 1.0; }

float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// Scales c so that its largest channel approaches cap without reaching it.
vec3 softCap(vec3 c, float cap) {
    float m = max(c.r, max(c.g, c.b));
    return m > 1e-4 ? c * (cap * (1.0 - exp(-m / cap)) / m) : c;
}

// A pattern of freq periods per FP unit fades out as a period shrinks from
// four pixels to two, so that it never shimmers.
float detail(float freq) { return 1.0 - smoothstep(0.25, 0.5, gPx * freq); }

// 1 where |d| < w, anti-aliased over the given pixel width.
float lineMask(float d, float w, float px) { return 1.0 - smoothstep(w - px, w + px, abs(d)); }

// Glowing lines m over a body: they add light on dark scenes and turn into
// darker ink of the piece's colour on pale ones.
vec3 glowLines(vec3 body, vec3 c, float m, float glow) {
    return mix(body + c * m * glow, mix(body, 0.5 * c, m), uPale);
}

vec2 perp(vec2 v) { return vec2(-v.y, v.x); }

// The look of one block fragment. Every look runs on software rasterisers
// whatever the style, so the costly parts (a grid cell with its hash, one
// value noise, the domed normal) are shared and the looks themselves are
// plain arithmetic.
vec4 shade(int style, vec3 c) {
    float em = uEmissive;
    float P = uPale;
    vec3 lit = c * (0.3 + 0.7 * gLam);

    // A grid of cells across the face: 3 x 3 unless the look asks for another.
    float freq = style == 37 ? 10.0
               : (style == 39 ? 8.0 : (style == 17 || style == 41 ? 4.0 : 3.0));
    vec2 grid = (gFP * 0.5 + 0.5) * freq;
    vec2 cell = floor(grid);
    vec2 q = fract(grid) - 0.5;  // -0.5..0.5 across the cell
    float r = length(q);
    float h = hash2(cell + gSeed * 17.0);
    float cpx = gPx * freq * 0.5;  // a pixel in cell units
    // One value noise, scaled for the look that reads it.
    vec2 scale = style == 13 ? vec2(12.0) : (style == 31 ? vec2(4.0, 30.0)
               : (style == 33 ? vec2(2.0, 16.0) : vec2(1.8)));
    float vn = valueNoise(gFP * scale + gSeed * 17.0);
    float rf = length(gFP);

    vec3 rgb;
    float a = 1.0;
    switch (style) {
    case 0:  // GLASS
        rgb = c * mix(0.4 + 0.3 * gLam, 0.75 + 0.25 * gLam, P) + 1.1 * c * gEdgeGlow * em +
              0.3 * mix(c, vec3(1.0), 0.4) * gSpec;
        a = mix(mix(max(uFill, 0.45), max(uFill, 0.82), P), 1.0, gEdge);
        break;
    case 1:  // SOLID
        rgb = lit * (1.0 - 0.55 * gEdge) + 0.3 * gSpec + 0.12 * c * em;
        break;
    case 2:  // WIRE
        rgb = 1.5 * c * gEdgeGlow * em + c * mix(0.03, 0.8, P);
        a = max(gEdge, mix(mix(0.1, 0.45, uLegible), 0.6, P));
        rgb = mix(rgb, mix(0.95 * c, 0.55 * c, gEdge), P);
        a = mix(a, max(gEdge, 0.85), P);
        rgb *= 1.0 + 0.5 * uLegible * (1.0 - P);
        break;
    case 3:  // LANTERN
        rgb = c * (0.15 + 1.4 * em * pow(gE, 1.4)) + 0.4 * c * gEdge + 0.2 * gSpec;
        a = 0.92;
        break;
    case 4: {  // INSET: a lit core inset from a dark rim
        float core = smoothstep(0.3 - gAA, 0.3 + gAA, gE);
        float lip = max(1.0 - abs(gE - 0.3) * 12.0, 0.0);
        rgb = c * mix(mix(0.1, 0.4, P) + 0.2 * gLam, 0.4 + 0.7 * gLam + 0.3 * em, core) +
              c * lip * lip * 0.5 * em + 0.25 * gSpec * core;
        break;
    }
    case 5: {  // DOTS: a 3 x 3 grid of glowing dots
        float halo = max(1.0 - r * 2.2, 0.0);
        vec3 body = c * mix(0.1 + 0.2 * gLam, 0.55 + 0.35 * gLam, P) + 0.3 * c * gEdge;
        rgb = glowLines(body, c, lineMask(r, 0.2, cpx), 0.7 + 1.3 * em) +
              c * halo * halo * 0.45 * em * (1.0 - P);
        break;
    }
    case 6: {  // CRYSTAL: fresnel glass cut into four facets
        vec2 facetDir = abs(gFP.x) > abs(gFP.y) ? vec2(sign(gFP.x), 0.0) : vec2(0.0, sign(gFP.y));
        float facet = 0.8 + 0.3 * dot(facetDir, gLightFP);
        rgb = c * (0.22 + 0.3 * gLam) * facet + mix(c, vec3(1.0), 0.5) * gFres * (0.9 + 0.8 * em) +
              0.7 * gSpec + 0.6 * c * gEdgeGlow * em;
        a = mix(mix(0.35, 0.8, P) + 0.5 * gFres, 1.0, gEdge);
        break;
    }
    case 7: {  // SPLIT: two tones along a diagonal
        float d = gFP.x + gFP.y;
        float side = smoothstep(-2.0 * gPx, 2.0 * gPx, d);
        rgb = lit * mix(0.5, 1.1, side) * (1.0 - 0.4 * gEdge) +
              c * lineMask(d, 0.04, 2.0 * gPx) * 0.5 * em + 0.25 * gSpec;
        break;
    }
    case 8: {  // HOLO: two close tones in soft diagonal bands drifting over the world
        float band = smoothstep(-0.5, 0.5, tri((vWorld.x + vWorld.y - 0.1 * uTime) / 0.8));
        vec3 tone = mix(c, 0.6 * c + 0.08 * mix(c, vec3(1.0), 0.5), band);
        rgb = tone * (0.35 + 0.4 * gLam + 0.35 * em) + 0.9 * c * gEdgeGlow * em + 0.5 * c * gFres +
              0.2 * gSpec;
        a = mix(mix(0.62, 0.9, P), 1.0, gEdge);
        break;
    }
    case 9: {  // GRADIENT: bright top, deep bottom within the block's own cell
        // Height in the unit cell around the instance's centre: 0 at its bottom,
        // 1 at its top, so it never wraps inside a preview or a block between
        // rows. For a cell at rest on the board (centre k + 0.5) it is exactly
        // fract(world y), samples beyond the cell included.
        float rise = fract(vWorld.y - (vCentreY - 0.5));
        rgb = c * mix(0.3, 1.25, smoothstep(0.0, 1.0, rise)) * (0.55 + 0.45 * gLam) +
              0.25 * gSpec + 0.3 * c * gEdge * em;
        break;
    }
    case 10: {  // DOUBLE: two outline rings
        float lines = max(gEdge, lineMask(gE - 3.0 * uEdgeW, 0.5 * uEdgeW, gAA));
        vec3 dark = c * (0.08 + 0.15 * gLam) + c * lines * (0.6 + 1.2 * em);
        rgb = mix(dark, mix(0.95 * c, 0.5 * c, lines), P);
        a = max(lines, mix(mix(0.55, 0.75, uLegible), 0.92, P));
        break;
    }
    case 11: {  // NEON
        float tube = exp(-1.2 * gE / max(uEdgeW, 0.09));
        rgb = c * (mix(0.3, 0.8, P) + 1.4 * tube * max(em, mix(1.5, em, P)));
        a = max(tube, mix(mix(0.35, 0.6, uLegible), 0.6, P));
        rgb *= 1.0 + 0.5 * uLegible * (1.0 - P);
        break;
    }
    case 12: {  // CIRCUIT: traces and nodes on a 3 x 3 grid
        float trace = lineMask(h < 0.5 ? q.y : q.x, 0.06, cpx);
        if (h > 0.8) trace = max(trace, lineMask(q.y, 0.06, cpx));
        float node = step(0.3, h) * lineMask(r, 0.15, cpx);
        vec3 body = c * mix(0.1 + 0.2 * gLam, 0.6 + 0.3 * gLam, P) + 0.25 * c * gEdge;
        rgb = glowLines(body, c, max(trace, node), 0.45 + 0.9 * em) +
              0.4 * c * node * em * (1.0 - P);
        break;
    }
    case 13: {  // FROSTED: a fine noise frost over a milky body, brighter where it scatters
        float n = mix(0.5, vn, detail(12.0));
        vec3 frost = mix(c, vec3(luma(c) + 0.25), 0.4 + 0.1 * P);
        rgb = frost * (0.25 + 0.35 * gLam + 0.25 * (1.0 - gE) + 0.3 * n) +
              0.6 * c * gEdgeGlow * em + 0.15 * gSpec;
        a = mix(mix(0.72, 0.93, P) + 0.1 * n, 1.0, gEdge);
        break;
    }
    case 14: {  // CHECKER: 2 x 2
        vec2 side = clamp(gFP / max(2.0 * gPx, 1e-3), -1.0, 1.0);
        rgb = lit * mix(0.5, 1.1, 0.5 + 0.5 * side.x * side.y) * (1.0 - 0.4 * gEdge) + 0.25 * gSpec;
        break;
    }
    case 15: {  // RINGS: concentric square rings
        float t = abs(fract((1.0 - gE) * 3.5) - 0.5) * 2.0;
        float ring = 1.0 - smoothstep(0.35 - 7.0 * gAA, 0.35 + 7.0 * gAA, t);
        rgb = lit * mix(0.35, 0.9, ring) + c * ring * (0.35 + 0.6 * em) + 0.2 * gSpec;
        break;
    }
    case 16: {  // BEVEL: lit top-left, shaded bottom-right
        float bevel = 1.0 - smoothstep(0.28 - gAA, 0.28 + gAA, gE);
        float side = clamp((gFP.y - gFP.x) / max(2.0 * gPx, 0.02), -1.0, 1.0);
        rgb = lit * mix(1.0, 1.0 + 0.6 * side, bevel) + 0.25 * gSpec;
        break;
    }
    case 17: {  // PIXEL: a 4 x 4 mosaic
        vec2 f = 0.5 - abs(q);
        float gap = smoothstep(0.0, 0.06 + 2.0 * cpx, min(f.x, f.y));
        rgb = lit * mix(0.55, 1.15, h) * mix(0.6, 1.0, gap) + 0.2 * gSpec;
        break;
    }
    case 18: {  // STRIPES: wide diagonal stripes drifting at 0.15 rad per second
        float s = tri((gFP.x + gFP.y) * 0.75 + 0.15 * uTime / (2.0 * PI));
        float w = 6.0 * gPx;
        rgb = lit * mix(0.55, 1.1, smoothstep(-w, w, s)) * (1.0 - 0.35 * gEdge) + 0.25 * gSpec;
        break;
    }
    case 19: {  // CORE: a glowing circular core
        float halo = max(1.0 - rf * 0.6, 0.0);
        rgb = c * mix(0.1 + 0.2 * gLam, 0.55 + 0.3 * gLam, P) +
              c * lineMask(rf, 0.45, 2.0 * gPx) * (0.6 + 1.4 * em) +
              c * halo * halo * 0.5 * em * (1.0 - P) + 0.35 * c * gEdge + 0.2 * gSpec;
        break;
    }
    case 20: {  // HATCH: pen hatching, crossed where the light is low
        float px = 6.0 * gPx;
        float l1 = lineMask(fract((gFP.x + gFP.y) * 3.0) - 0.5, 0.12, px);
        float l2 = lineMask(fract((gFP.x - gFP.y) * 3.0) - 0.5, 0.12, px) *
                   smoothstep(0.85, 0.45, gLam);
        float ink = mix(0.25, max(0.6 * l1, l2), detail(4.2));
        rgb = mix(c, vec3(1.0), 0.15) * (0.45 + 0.55 * gLam) * (1.0 - 0.6 * ink) *
              (1.0 - 0.5 * gEdge);
        break;
    }
    case 22: {  // KINTSUGI: matte ceramic mended with a gold seam and one branch
        vec2 d = gFP - (gSeedH.xy - 0.5) * 0.8;
        float s1 = abs(dot(d, perp(gDir)) + 0.09 * tri(dot(d, gDir) * 0.95 + gSeedH.z));
        vec2 dir2 = normalize(gDir + perp(gDir) * (0.8 + 1.2 * gSeedH.z));  // 40 to 60 degrees off
        float along = dot(d, dir2);
        float s2 = abs(dot(d, perp(dir2)) + 0.05 * tri(along * 1.3 + gSeedH.w)) +
                   max(-along, 0.0) * 4.0 + 0.02 * max(along, 0.0);
        float seam = 1.0 - smoothstep(0.025, 0.025 + gPx, min(s1, s2));
        vec3 gold = mix(vec3(1.0, 0.74, 0.3), uAccent, 0.2);
        rgb = mix(c * (0.25 + 0.7 * gLam) + 0.12 * gSpec,
                  gold * (0.35 + 0.55 * gLam + 1.4 * gSpec + 0.25 * em), seam);
        break;
    }
    case 23: {  // TERRAZZO: chips in a flat body
        vec2 d = q - (vec2(fract(h * 101.7), fract(h * 91.3)) - 0.5) * 0.35;
        float size = max(abs(d.x), abs(d.y)) * 0.55 + length(d) * 0.55;
        float chip = step(0.3, h) * lineMask(size, 0.12 + 0.15 * fract(h * 13.0), 1.5 * cpx);
        float pick = fract(h * 5.31);
        vec3 other = mix(uPiece[(int(gRand + 0.5) + 3) % 7], c, 0.3);
        vec3 chipColor = pick < 0.34 ? mix(c, vec3(1.0), 0.5) : (pick < 0.67 ? 0.4 * c : other);
        rgb = mix(c, chipColor, chip) * (0.35 + 0.65 * gLam) + 0.12 * gSpec;
        break;
    }
    case 24: {  // CANDY: saturated, domed, two glossy highlights, a little translucent
        float g = luma(c);
        vec3 sat = max(vec3(g) + (c - vec3(g)) * 1.3, 0.0);
        float s2 = max(dot(reflect(vec3(0.45, -0.32, -0.83), gDomeN), gV), 0.0);
        s2 *= s2; s2 *= s2; s2 *= s2; s2 *= s2; s2 *= s2; s2 *= s2; s2 *= s2;  // ^128
        rgb = sat * (0.25 + 0.75 * gDomeLam) + 0.8 * gDomeSpec + 0.5 * s2 + 0.15 * sat * em;
        a = mix(mix(0.86, 0.94, P), 1.0, gEdge);
        break;
    }
    case 25: {  // ENAMEL: polished metal rim around a glossy fill
        float rim = 1.0 - smoothstep(0.2 - gAA, 0.2 + gAA, gE);
        vec3 rv = reflect(-gV, gN);
        float env = 0.5 + 0.5 * tri((rv.y * 5.0 + rv.x * 3.0) / (2.0 * PI));
        vec3 metal = mix(vec3(0.75), uHighlight, 0.55) * (0.25 + 0.45 * gLam + 0.5 * env) +
                     1.2 * gSpec;
        vec3 fill = c * (0.3 + 0.65 * gLam + 0.15 * em) + 0.9 * gSpec * gSpec * gSpec +
                    0.25 * gFres * mix(c, vec3(1.0), 0.5);
        rgb = mix(fill, metal, rim);
        break;
    }
    case 26: {  // PILLOW: inflated, bright centre
        float puff = sqrt(gE);
        rgb = c * (0.05 + 0.45 * gDomeLam + 0.7 * puff + 0.1 * em) +
              mix(c, vec3(1.0), 0.6) * puff * 0.12 + 0.35 * gDomeSpec * puff;
        break;
    }
    case 27: {  // SCALES: overlapping arcs, each row covering the one above
        vec2 s = (gFP * 0.5 + 0.5) * vec2(2.0, 3.0);
        s.x += 0.5 * mod(floor(s.y), 2.0);
        vec2 f = fract(s);
        float below = min(length(f), length(f - vec2(1.0, 0.0)));
        float t = (below < 0.75 ? below : length(f - vec2(0.5, 1.0))) / 0.75;
        float rim = smoothstep(0.8, 1.0, t);
        rgb = lit * mix(1.1, 0.6, t * t) + mix(c, vec3(1.0), 0.6) * rim * (0.15 + 0.15 * gLam) +
              c * rim * 0.25 * em + 0.2 * gSpec;
        break;
    }
    case 28: {  // WAFFLE: an embossed grid of pockets lit along the light
        float ridge = smoothstep(0.28, 0.4, max(abs(q.x), abs(q.y)));
        vec2 outward = abs(q.x) > abs(q.y) ? vec2(sign(q.x), 0.0) : vec2(0.0, sign(q.y));
        float wall = 4.0 * ridge * (1.0 - ridge);
        rgb = lit * mix(0.7, 1.05, ridge) * (1.0 - 0.7 * wall * dot(outward, gLightFP)) +
              0.2 * gSpec;
        break;
    }
    case 29: {  // OPAL: milky body whose hue drifts a little around the grey axis
        vec3 milk = mix(c, vec3(luma(c) * 1.1 + 0.12), 0.4);
        float phase = gFP.x * 0.37 + gFP.y * 0.27 + dot(vWorld, vec3(0.056, 0.04, 0.064)) +
                      dot(gV, vec3(0.32, 0.25, 0.19)) + uTime * 0.03;
        float turn = mix(0.12, 0.08, P) * tri(phase);
        // A turn this small needs no trigonometry.
        const vec3 k = vec3(0.57735027);
        float co = 1.0 - 0.5 * turn * turn;
        milk = milk * co + cross(k, milk) * turn + k * dot(k, milk) * (1.0 - co);
        rgb = milk * (0.4 + 0.55 * gLam + 0.25 * gFres) + 0.35 * gSpec;
        a = mix(mix(0.88, 0.96, P), 1.0, gEdge);
        break;
    }
    case 30: {  // STAINED: three leaded panes of glowing glass
        vec2 n2 = normalize(gDir + perp(gDir) * 0.35 * (gSeedH.w - 0.5));
        float s1 = dot(gFP, gDir) + 0.35 + 0.1 * (gSeedH.x - 0.5);
        float s2 = dot(gFP, n2) - 0.35 + 0.1 * (gSeedH.y - 0.5);
        float pane = step(0.0, s1) + step(0.0, s2);
        float lead = max(gEdge, lineMask(min(abs(s1), abs(s2)), 0.05, 2.0 * gPx));
        vec3 glass = c * (0.7 + 0.3 * pane) * (0.45 + 0.35 * gLam + 0.55 * em);
        rgb = mix(glass, vec3(0.05) + 0.04 * c + 0.35 * gSpec, lead);
        a = mix(mix(0.82, 0.97, P), 1.0, lead);
        break;
    }
    case 31: {  // PAPER: matte, folded once along a diagonal, faint fibres
        float flip = gSeedH.z > 0.5 ? 1.0 : -1.0;
        float fold = gFP.x * flip + gFP.y;
        float tilt = dot(vec2(flip, 1.0) * 0.70710678, gLightFP);
        float sideTone = 1.0 + 0.18 * tilt * (2.0 * smoothstep(-2.0 * gPx, 2.0 * gPx, fold) - 1.0);
        float crease = max(1.0 - abs(fold) * 10.0, 0.0);
        vec3 paper = mix(c, vec3(0.92), 0.2);
        rgb = paper * (0.5 + 0.45 * gLam) * sideTone *
              (1.0 - 0.12 * vn * detail(15.0) - 0.2 * crease * crease);
        break;
    }
    case 32:  // GUMMY: translucent candy with a soft inner glow
        rgb = c * c * (0.3 + 0.4 * gLam) + c * sqrt(gE) * (0.35 + 0.6 * em) + 0.45 * gSpec +
              0.3 * c * gFres;
        a = mix(mix(0.68, 0.88, P), 0.96, gEdge);
        break;
    case 33: {  // BRUSHED: streaked metal with a highlight stretched along the strokes
        float streak = mix(0.5, vn, detail(16.0));
        vec3 across = cross(gF, gAlong);
        float at = clamp(dot(reflect(-gV, gN), across) * 4.0 + dot(gL, across), -1.2, 1.2);
        float dy = (gFP.y - at) * 1.6;
        float band = max(1.0 - dy * dy, 0.0);
        rgb = c * (0.2 + 0.45 * gLam) * (0.8 + 0.4 * streak) +
              mix(c, vec3(1.0), 0.35) * band * band * (0.55 + 0.5 * streak) + 0.2 * c * gFres;
        break;
    }
    case 34: {  // GLAZE: glossy, pooling darker at the edges, with a seeded drip
        float pool = 1.0 - smoothstep(0.0, 0.5, gE);
        float len = 0.5 + 0.8 * gSeedH.y;
        float down = 1.0 - gFP.y;
        float width = 0.13 * (1.0 - 0.5 * down / len);  // narrowing as it runs down
        float drip = lineMask(gFP.x - (gSeedH.x - 0.5) * 1.2, width, 2.0 * gPx) *
                     (1.0 - smoothstep(len - 0.05, len + 0.05, down));
        float g = luma(c);
        vec3 deep = max(vec3(g) + (c - vec3(g)) * 1.3, 0.0);
        rgb = deep * (0.25 + 0.6 * gLam) * (1.0 - 0.5 * max(0.8 * pool, 0.7 * drip)) +
              0.9 * gSpec * gSpec +
              0.25 * gFres * mix(c, vec3(1.0), 0.5) + 0.1 * c * em;
        break;
    }
    case 35: {  // MARBLE: tinted stone with soft veins
        float v = tri((gFP.x * 1.2 + gFP.y * 2.0) * 0.35 + vn * 0.8 + gSeed * 5.0);
        float vein = 1.0 - smoothstep(0.0, 0.3, abs(v));
        vec3 stone = mix(c, vec3(luma(c) * 0.6 + 0.4), 0.5);
        rgb = mix(stone, 0.35 * c, 0.85 * vein) * (0.35 + 0.6 * gLam) + 0.22 * gSpec;
        break;
    }
    case 36: {  // WOOD: grain rings around a centre off the face
        float f = fract(length(gFP - gDir * 1.7) * 2.5 + 0.3 * vn);
        float grain = smoothstep(0.0, 0.25, f) * smoothstep(1.0, 0.55, f);
        rgb = c * (0.22 + 0.5 * gLam) * mix(0.55, 1.0, mix(0.6, grain, detail(2.5))) + 0.1 * gSpec;
        break;
    }
    case 37: {  // STITCH: woven fabric with a dashed stitched border
        vec2 f = q + 0.5;
        float thread = mod(cell.x + cell.y, 2.0) > 0.5 ? 4.0 * f.x * (1.0 - f.x)
                                                        : 4.0 * f.y * (1.0 - f.y);
        float weave = mix(0.85, 0.65 + 0.35 * thread, detail(5.0));
        float along = abs(gFP.x) > abs(gFP.y) ? gFP.y : gFP.x;
        float stitch = lineMask(gE - 0.2, 0.035, 2.0 * gAA) *
                       smoothstep(0.2, 0.3, abs(fract(along * 3.5) - 0.5));
        rgb = mix(c * (0.3 + 0.6 * gLam) * weave * (1.0 - 0.35 * gEdge),
                  mix(c, vec3(1.0), 0.55) * (0.6 + 0.5 * gLam), stitch);
        break;
    }
    case 38: {  // STUDS: one round stud per face casting a shadow
        float stud = lineMask(rf, 0.52, 2.0 * gPx);
        float shadow = (1.0 - smoothstep(0.47, 0.64, length(gFP + gLightFP * 0.2))) * (1.0 - stud);
        float rimLight = smoothstep(0.25, 0.5, rf) * max(dot(gFP / max(rf, 1e-4), gLightFP), 0.0);
        vec3 top = c * (0.4 + 0.7 * gLam) * (1.0 + 0.5 * rimLight) + 0.4 * rimLight * gSpec;
        rgb = mix(0.8 * lit * (1.0 - 0.45 * shadow), top, stud) + 0.15 * gSpec;
        break;
    }
    case 39: {  // CARBON: 2 x 2 twill weave with a sheen that follows the view
        vec2 f = q + 0.5;
        bool across = mod(cell.x + cell.y, 4.0) < 2.0;
        // Each tow shines when the half vector lies across it.
        float h1 = dot(gHalf, gAlong);
        float h2 = dot(gHalf, cross(gF, gAlong));
        vec2 sheens = max(1.0 - vec2(h1 * h1, h2 * h2), 0.0);
        sheens *= sheens; sheens *= sheens; sheens *= sheens; sheens *= sheens;  // ^16
        float tow = across ? 4.0 * f.y * (1.0 - f.y) : 4.0 * f.x * (1.0 - f.x);
        float own = (across ? sheens.x : sheens.y) * (0.4 + 0.6 * tow);
        float weave = mix(0.35 * (sheens.x + sheens.y), own, detail(4.0));
        rgb = c * (0.06 + 0.12 * gLam) + 0.6 * c * weave + 0.3 * gSpec;
        break;
    }
    case 40:  // VELVET: dark core, sheen at grazing angles
        rgb = c * mix(0.08 + 0.2 * gLam, 0.35 + 0.35 * gLam, P) +
              c * 1.3 * sqrt(gFres) * (0.6 + 0.5 * em);
        break;
    case 41: {  // LED: a 4 x 4 matrix of glowing dots on a dark panel
        float halo = max(1.0 - r * 2.5, 0.0);
        vec3 panel = mix(vec3(0.02) + 0.04 * c, 0.45 * c + 0.15, P) * (0.4 + 0.6 * gLam);
        rgb = glowLines(panel, c, lineMask(r, 0.2, 2.0 * cpx), 0.9 + 1.6 * em) +
              c * halo * halo * 0.55 * em * (1.0 - P) + 0.15 * gSpec;
        break;
    }
    default:  // BREATH, and any value without a look of its own
        rgb = c * (0.25 + 0.35 * gLam + 0.6 * em * (0.3 + 0.6 * uBeat)) + 0.3 * c * gEdge * em;
        a = mix(0.7, 1.0, gEdge);
        break;
    }
    return vec4(rgb, a);
}

void main() {
    int kind = int(floor(vPar.x + 0.5));
    vec3 c = vCol.rgb;

    // Derivatives first, while every fragment of the quad is still running.
    gUV = vEdge.xy;
    gE = clamp(vEdge.w > 0.5 ? vEdge.z : 1.0 - max(abs(gUV.x), abs(gUV.y)), 0.0, 1.0);
    gAA = max(1.2 * fwidth(gE), 0.001);
    vec3 an = abs(vN);
    gF = an.x >= an.y && an.x >= an.z ? vec3(sign(vN.x), 0.0, 0.0)
       : (an.y >= an.z ? vec3(0.0, sign(vN.y), 0.0) : vec3(0.0, 0.0, sign(vN.z)));
    gT = abs(gF.y) > 0.5 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
    gB = cross(gF, gT);
    vec3 p = gT * gUV.x + gB * gUV.y;
    gFP = vec2(p.x + p.z, p.y - p.z);
    gPx = max(max(fwidth(gFP.x), fwidth(gFP.y)), 1e-4);

    if (kind == 2) {
        // Emissive: a soft ceiling at 1.2 that keeps the hue, premultiplied;
        // rand weighs how much the instance covers what lies behind it.
        float m = max(c.r, max(c.g, c.b));
        if (m > 1e-4) c *= 1.2 * (1.0 - exp(-m / 1.2)) / m;
        float alpha = vCol.a;
        fragColor = vec4(c * alpha, alpha * max(uPale, vPar.w));
        return;
    }

    gV = normalize(uCamPos - vWorld);
    gN = normalize(vN);
    if (dot(gN, gV) < 0.0) gN = -gN;
    gL = normalize(uLightDir);
    gLam = 0.35 + 0.65 * max(dot(gN, gL), 0.0);
    gSpec = pow(max(dot(reflect(-gL, gN), gV), 0.0), 40.0);
    gFres = pow(1.0 - max(dot(gN, gV), 0.0), 3.0);
    gEdge = 1.0 - smoothstep(uEdgeW - gAA, uEdgeW + gAA, gE);
    gEdgeGlow = gEdge + 0.35 * exp(-2.5 * gE / max(uEdgeW, 0.01));
    gRand = vPar.w;
    gSeed = hash1(gRand * 7.31 + dot(gF, vec3(1.3, 2.9, 4.7)) + 0.5);
    gAlong = abs(gF.y) > 0.5 ? vec3(1.0, 0.0, 0.0) : normalize(cross(vec3(0.0, 1.0, 0.0), gF));
    gHalf = normalize(gL + gV);
    gLightFP = normalize(gL.xy + vec2(1e-4));
    gDir = vec2(cos(2.0 * PI * gSeed), sin(2.0 * PI * gSeed));
    gSeedH = vec4(hash2(vec2(gSeed, 3.1)), hash2(vec2(gSeed, 5.7)), hash2(vec2(gSeed, 9.3)),
                  hash2(vec2(gSeed, 4.3)));
    // A cushion: the normal tilts outwards towards the face's border.
    vec2 u = clamp(gUV, -1.0, 1.0);
    gDomeN = normalize(gN + (gT * u.x * u.x * u.x + gB * u.y * u.y * u.y) * 1.2);
    gDomeLam = 0.35 + 0.65 * max(dot(gDomeN, gL), 0.0);
    float ds = max(dot(reflect(-gL, gDomeN), gV), 0.0);
    ds *= ds; ds *= ds; ds *= ds; ds *= ds; ds *= ds; ds *= ds;  // ^64
    gDomeSpec = ds;

    vec3 rgb;
    float a;
    if (kind == 1) {
        // Ghost: a glowing outline, in the piece's own colour on light wells.
        rgb = c * (0.9 * gEdgeGlow * max(uEmissive, 0.5) + 0.06);
        rgb = mix(softCap(rgb, 1.1), c, uPale);
        a = uGhost * (gEdge * mix(0.8, 3.2, uPale) + 0.25);
    } else {
        // The look: one shade, or both while a transition changes the look
        // (one loop body, so the looks are compiled once).
        int count = uStyleMix >= 0.999 ? 1 : 2;
        vec4 look = vec4(0.0);
        for (int i = 0; i < count; ++i) {
            float weight = count == 1 ? 1.0 : (i == 0 ? uStyleMix : 1.0 - uStyleMix);
            look += weight * shade(i == 0 ? uStyleB : uStyleA, c);
        }
        rgb = look.rgb * (1.0 + 0.25 * uBeat);
        a = look.a;
        rgb += c * vPar.z * 0.8;
        rgb += c * vPar.y * 0.8 * (1.0 - 0.6 * uPale);  // the lock flash is tinted, never white
        if (kind == 3) a *= 0.9;
        rgb = softCap(rgb, mix(1.3, 0.95, uPale));
        if (any(isnan(rgb)) || isnan(a)) {
            fragColor = vec4(0.0);
            return;
        }
    }
    fragColor = vec4(clamp(rgb, 0.0, 64.0), clamp(a, 0.0, 1.0));
}
