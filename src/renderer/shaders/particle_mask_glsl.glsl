// Sprite masks of the particle and burst sprites: coverage of sprite shape
// at q (-1..1 across the quad, y up). Values outside 0..19 draw the plus.

// 1 at the centre line of a band of half-width w around 0, 0 beyond w + edge.
float spriteBand(float x, float w, float edge) {
    return 1.0 - smoothstep(w, w + edge, abs(x));
}

// A bar of half-width 0.1-0.2 across, reaching 0.6-0.8 along.
float spriteBar(float across, float along) {
    return spriteBand(across, 0.1, 0.1) * spriteBand(along, 0.6, 0.2);
}

// Fades a glow out towards the quad's edge so that it never shows a seam.
float spriteEdge(vec2 q) {
    return 1.0 - smoothstep(0.8, 1.0, max(abs(q.x), abs(q.y)));
}

float spriteMask(int shape, vec2 q) {
    float r2 = dot(q, q);
    float r = sqrt(r2);
    vec2 a = abs(q);
    // The exponentials of the glowing shapes, taken once for every shape (a
    // software renderer runs every branch): a core and the two bars of a flare.
    vec3 arg = vec3(5.0 * r2, 0.0, 0.0);
    if (shape == 1) arg.x = 30.0 * r2;
    else if (shape == 2) arg = vec3(12.0 * r2, 14.0 * a.y + 2.5 * a.x, 14.0 * a.x + 2.5 * a.y);
    else if (shape == 6) arg.x = 6.0 * q.y * q.y;
    else if (shape == 17) arg = vec3(20.0 * r2, 18.0 * a.y + 1.8 * a.x, 18.0 * a.x + 1.8 * a.y);
    else if (shape == 19) arg.x = 25.0 * r2;
    vec3 e = exp(-arg);

    if (shape == 0) {  // soft dot
        return e.x * (1.0 - smoothstep(0.7, 1.0, r));
    } else if (shape == 1) {  // ring with a faint core
        return 0.9 * spriteBand(r - 0.7, 0.06, 0.05) + 0.3 * e.x;
    } else if (shape == 2) {  // cross flare
        return (0.9 * max(e.y, e.z) + e.x) * spriteEdge(q);
    } else if (shape == 3) {  // square
        return 1.0 - smoothstep(0.45, 0.6, max(a.x, a.y));
    } else if (shape == 4) {  // diamond
        return 1.0 - smoothstep(0.5, 0.7, a.x + a.y);
    } else if (shape == 5) {  // disc with a brighter rim
        return (1.0 - smoothstep(0.9, 1.0, r)) * mix(0.55, 1.0, smoothstep(0.7, 0.95, r));
    } else if (shape == 6) {  // streak, stretched along the motion
        return e.x * (1.0 - smoothstep(0.3, 1.0, a.x));
    } else if (shape == 8) {  // five-pointed star, one point up: radius 0.45 + 0.35 |cos 2.5 theta|^3
        // cos(2.5 theta) from the half angle's cosine (Chebyshev T5), theta from +y.
        float c = r > 0.0 ? sqrt(max(0.5 + 0.5 * q.y / r, 0.0)) : 1.0;
        float c2 = c * c;
        float five = abs(c * (5.0 + c2 * (16.0 * c2 - 20.0)));
        float radius = 0.45 + 0.35 * five * five * five;
        return 1.0 - smoothstep(radius - 0.08, radius, r);
    } else if (shape == 9) {  // hexagon, pointy top
        float d = max(a.x, 0.5 * a.x + 0.8660254 * a.y);
        return 1.0 - smoothstep(0.6, 0.7, d);
    } else if (shape == 10) {  // triangle pointing up
        float d = max(-q.y, 0.8660254 * a.x + 0.5 * q.y);
        return 1.0 - smoothstep(0.42, 0.52, d);
    } else if (shape == 11) {  // heart
        vec2 h = vec2(q.x * 1.35, q.y * 1.35 + 0.2);
        float s = dot(h, h) - 1.0;
        float f = s * s * s - h.x * h.x * h.y * h.y * h.y;
        return 1.0 - smoothstep(-0.04, 0.04, f);
    } else if (shape == 12) {  // crescent
        float disc = 1.0 - smoothstep(0.62, 0.72, r);
        return disc * smoothstep(0.62, 0.72, length(q - vec2(0.28, 0.12)));
    } else if (shape == 13) {  // x cross
        vec2 d = vec2(q.x + q.y, q.x - q.y) * 0.70710678;
        float bars = max(spriteBand(d.x, 0.08, 0.08), spriteBand(d.y, 0.08, 0.08));
        return bars * (1.0 - smoothstep(0.6, 0.8, r));
    } else if (shape == 14) {  // double ring
        return max(spriteBand(r - 0.75, 0.03, 0.03), spriteBand(r - 0.45, 0.03, 0.03));
    } else if (shape == 15) {  // square outline
        return spriteBand(max(a.x, a.y) - 0.55, 0.03, 0.03);
    } else if (shape == 16) {  // diamond outline
        return spriteBand(a.x + a.y - 0.6, 0.04, 0.03);
    } else if (shape == 17) {  // long four-point flare, the vertical pair fainter
        return (max(e.y, 0.6 * e.z) + 0.8 * e.x) * spriteEdge(q);
    } else if (shape == 18) {  // short horizontal bar
        return spriteBand(q.y, 0.12, 0.08) * spriteBand(q.x, 0.6, 0.2);
    } else if (shape == 19) {  // ring with a dot
        return max(spriteBand(r - 0.7, 0.04, 0.04), e.x);
    }
    // 7 and every value without a shape: the plus.
    return max(spriteBar(q.y, q.x), spriteBar(q.x, q.y));
}
