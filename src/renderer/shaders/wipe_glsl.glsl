// When a scene transition's wipe front reaches the point n (normalised device
// coordinates, -1..1): 0 first, 1 last, for a wipe shape, the aspect (width /
// height) and a noise value nz in 0..1. Unknown shapes grow from the centre.
// The renderer's C++ wipeCoord is the same function.
float wipeCellHash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

float wipeCoord(vec2 n, float aspect, float nz, int shape) {
    float x = n.x;
    float y = n.y;
    float radial = length(vec2(aspect * x, y)) / length(vec2(aspect, 1.0));
    // atan is undefined at the centre; the C++ atan2 gives 0 there.
    float theta = max(abs(x), abs(y)) > 0.0 ? atan(y, aspect * x) : 0.0;
    float d;
    if (shape == 1) d = y / 2.0 + 0.5;
    else if (shape == 2) d = 0.5 - y / 2.0;
    else if (shape == 3) d = x / 2.0 + 0.5;
    else if (shape == 4) d = 0.5 - x / 2.0;
    else if (shape == 5) d = 1.0 - radial;
    else if (shape == 6) d = 1.0 - abs(x);
    else if (shape == 7) d = nz;
    else if (shape == 8) d = (x + y) / 4.0 + 0.5;
    else if (shape == 9) d = 0.6 * fract(theta / 6.28318531 + 0.5) + 0.4 * radial;
    else if (shape == 10) d = (abs(x) + abs(y)) / 2.0;
    else if (shape == 11) d = (y / 2.0 + 0.5) * 0.85 + 0.075 * (1.0 + sin(9.0 * x));
    else if (shape == 12) d = (0.5 - y / 2.0) * 0.85 + 0.075 * (1.0 + sin(7.0 * x + 1.0));
    else if (shape == 13) d = 0.35 * fract(3.0 * y) + 0.65 * (y / 4.0 + 0.5);
    else if (shape == 14) d = 0.35 * fract(4.0 * x) + 0.65 * (x / 4.0 + 0.5);
    else if (shape == 15) d = radial * (0.8 + 0.2 * cos(5.0 * theta));
    else if (shape == 16) d = min(abs(x), abs(y));
    else if (shape == 17) d = 0.7 * min(abs(x - y), abs(x + y));
    else if (shape == 18) d = 0.5 * mod(floor(4.0 * x) + floor(3.0 * y), 2.0) + 0.45 * radial;
    else if (shape == 19) d = length(vec2(x + 1.0, y + 1.0) * vec2(aspect, 1.0)) /
                              (2.0 * length(vec2(aspect, 1.0)));
    else if (shape == 20) d = abs(y);
    else if (shape == 21) d = 0.7 * nz + 0.3 * wipeCellHash(floor(40.0 * n));
    else if (shape == 22) d = 0.55 * nz + 0.45 * (y / 2.0 + 0.5);
    else if (shape == 23) d = 0.55 * nz + 0.45 * radial;
    else if (shape == 24) d = nz;
    else d = radial;
    return clamp(d, 0.0, 1.0);
}
