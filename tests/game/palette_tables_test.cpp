// The palette generator against colours worked out independently from the
// OKLCh palette rules: the piece colours of every scheme, the mood colours of
// every mood, and the board hue rule.
//
// Every expected colour was computed by a short python3 script, in double
// precision, following the written rules step by step and nothing of this
// code: SplitMix64 draws from the palette seed (the first draw taken at once),
// a uniform float as (draw >> 40) * 2^-24; per colour j the jitter and
// lightness draws, the scheme's hue, lightness and chroma, the mood
// adjustments (the yellow band rule on PALE colours with L <= 0.7, the yellow
// lift of NIGHT and DUSK with IEEE remainder), the Fisher-Yates shuffle from
// the top, the accent hue E (one draw unless INK + ACCENT), the mood table,
// the board hue rule and the shadow and highlight draws; each OKLCh colour
// converted with the published OKLab matrices and the gamut fit (chroma times
// 0.88 until every channel lies within -0.0001..1.0001, then clamped). The
// script also checked that no colour lies close to a gamut, band or lightness
// decision, so the code's single precision cannot tip one the other way.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "game/color.h"
#include "game/scene.h"

namespace {

constexpr float TOLERANCE = 1e-4f;

void expectColour(Vec3 got, Vec3 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, TOLERANCE) << what;
    EXPECT_NEAR(got.y, want.y, TOLERANCE) << what;
    EXPECT_NEAR(got.z, want.z, TOLERANCE) << what;
}

struct SchemeCase {
    int palette;
    int mood;
    float hue;
    float chroma;
    float hueSpread;
    uint64_t paletteSeed;
    std::array<Vec3, 7> pieces;  // I, O, T, S, Z, J, L
};

// Every scheme once, and MONOCHROME, INK + ACCENT, JEWEL TONES and CANDY
// (whose rows depend on PALE) both on and off a PALE scene. The other fields:
// accent offset 0.4, background chroma 0.05, background parameters 0.5.
const SchemeCase SCHEMES[] = {
    {0, MOOD_NIGHT, 0.350f, 0.080f, 0.150f, 1000,  // ANALOGOUS
     {{{0.61618f, 0.34693f, 0.17570f}, {0.54338f, 0.22908f, 0.29248f}, {0.47812f, 0.23701f, 0.41120f},
       {0.55849f, 0.23283f, 0.22638f}, {0.61871f, 0.27771f, 0.21569f}, {0.59526f, 0.29370f, 0.17504f},
       {0.51667f, 0.23099f, 0.35017f}}}},
    {1, MOOD_DUSK, 2.010f, 0.100f, 0.250f, 16838,  // COMPLEMENTARY
     {{{0.86661f, 0.76842f, 0.16122f}, {0.51589f, 0.66702f, 0.17468f}, {0.44982f, 0.39704f, 0.86713f},
       {0.66365f, 0.73906f, 0.17429f}, {0.27497f, 0.28001f, 0.66142f}, {0.55337f, 0.42061f, 0.89867f},
       {0.47341f, 0.66296f, 0.19155f}}}},
    {2, MOOD_COLORFUL, 3.670f, 0.120f, 0.350f, 32676,  // TRIADIC
     {{{0.56264f, 0.34632f, 0.02999f}, {0.62056f, 0.47381f, 0.02648f}, {0.06827f, 0.62200f, 0.99051f},
       {0.00693f, 0.50080f, 0.75456f}, {0.84891f, 0.02549f, 0.76738f}, {0.02823f, 0.35093f, 0.45557f},
       {0.92686f, 0.11411f, 0.60079f}}}},
    {3, MOOD_PALE, 5.330f, 0.140f, 0.450f, 48514,  // MONOCHROME
     {{{0.14698f, 0.03755f, 0.31139f}, {0.31635f, 0.10499f, 0.71363f}, {0.48191f, 0.19726f, 0.97761f},
       {0.40929f, 0.13456f, 0.88101f}, {0.19450f, 0.05513f, 0.42119f}, {0.53640f, 0.29481f, 0.99348f},
       {0.25555f, 0.07639f, 0.54876f}}}},
    {3, MOOD_NIGHT, 6.160f, 0.150f, 0.150f, 56433,  // MONOCHROME
     {{{0.96698f, 0.33134f, 0.54725f}, {0.50277f, 0.23643f, 0.34952f}, {0.99459f, 0.22007f, 0.47689f},
       {0.55546f, 0.21692f, 0.34464f}, {0.81022f, 0.19904f, 0.41592f}, {0.65914f, 0.17784f, 0.34152f},
       {0.61773f, 0.19651f, 0.32139f}}}},
    {4, MOOD_NIGHT, 0.707f, 0.160f, 0.200f, 64352,  // DUOTONE
     {{{0.75947f, 0.39389f, 0.03483f}, {0.82733f, 0.50130f, 0.03499f}, {0.76908f, 0.18258f, 0.02038f},
       {0.70385f, 0.27558f, 0.00839f}, {0.80047f, 0.16675f, 0.04868f}, {0.88801f, 0.67435f, 0.04597f},
       {0.73903f, 0.19623f, 0.00395f}}}},
    {5, MOOD_DUSK, 2.367f, 0.090f, 0.300f, 80190,  // PASTEL RAINBOW
     {{{0.31016f, 0.44707f, 0.26544f}, {0.43019f, 0.40401f, 0.64094f}, {0.24563f, 0.42202f, 0.57556f},
       {0.56461f, 0.35089f, 0.48239f}, {0.65967f, 0.38473f, 0.33696f}, {0.20249f, 0.43706f, 0.40448f},
       {0.68344f, 0.52520f, 0.29076f}}}},
    {6, MOOD_COLORFUL, 4.027f, 0.110f, 0.400f, 96028,  // SPLIT COMPLEMENT
     {{{0.95722f, 0.22129f, 0.19292f}, {0.57402f, 0.35498f, 0.03272f}, {0.49913f, 0.25401f, 0.00946f},
       {0.01821f, 0.43332f, 0.91106f}, {0.02803f, 0.40861f, 0.75870f}, {0.91246f, 0.09716f, 0.12963f},
       {0.76368f, 0.50938f, 0.03996f}}}},
    {7, MOOD_PALE, 5.687f, 0.130f, 0.150f, 111866,  // INK + ACCENT
     {{{0.04236f, 0.01897f, 0.04138f}, {0.02641f, 0.00999f, 0.02572f}, {0.02112f, 0.01265f, 0.02145f},
       {0.05436f, 0.03693f, 0.05318f}, {0.03467f, 0.02279f, 0.03554f}, {0.05436f, 0.03693f, 0.05318f},
       {0.06031f, 0.03274f, 0.06622f}}}},
    {7, MOOD_DUSK, 0.234f, 0.140f, 0.200f, 119785,  // INK + ACCENT
     {{{0.58846f, 0.22016f, 0.23488f}, {0.58528f, 0.21908f, 0.25082f}, {0.58204f, 0.21852f, 0.26324f},
       {0.52542f, 0.24204f, 0.25035f}, {0.52334f, 0.24113f, 0.26221f}, {0.52502f, 0.24181f, 0.25301f},
       {0.52478f, 0.24169f, 0.25447f}}}},
    {8, MOOD_NIGHT, 1.064f, 0.150f, 0.250f, 127704,  // SUNSET RAMP
     {{{0.79100f, 0.13355f, 0.30317f}, {0.85000f, 0.36970f, 0.00333f}, {0.84061f, 0.14564f, 0.09094f},
       {0.68621f, 0.14637f, 0.48742f}, {0.83394f, 0.13350f, 0.19232f}, {0.88539f, 0.20181f, 0.03918f},
       {0.88052f, 0.28015f, 0.00424f}}}},
    {9, MOOD_PALE, 2.724f, 0.080f, 0.350f, 143542,  // JEWEL TONES
     {{{0.01757f, 0.12630f, 0.64127f}, {0.07508f, 0.26902f, 0.00709f}, {0.00017f, 0.18450f, 0.05428f},
       {0.52991f, 0.03437f, 0.15507f}, {0.00559f, 0.17473f, 0.21925f}, {0.53175f, 0.07314f, 0.01244f},
       {0.27702f, 0.06212f, 0.49590f}}}},
    {9, MOOD_COLORFUL, 3.554f, 0.090f, 0.400f, 151461,  // JEWEL TONES
     {{{0.00742f, 0.19704f, 0.85243f}, {0.00244f, 0.42621f, 0.10577f}, {0.01637f, 0.25289f, 0.28673f},
       {0.34127f, 0.28069f, 0.00545f}, {0.37788f, 0.06069f, 0.93090f}, {0.87094f, 0.00163f, 0.22002f},
       {0.62452f, 0.14641f, 0.01590f}}}},
    {10, MOOD_COLORFUL, 4.384f, 0.100f, 0.450f, 159380,  // NEON PAIR
     {{{0.99344f, 0.14868f, 0.08700f}, {0.19152f, 0.40565f, 0.94306f}, {0.04301f, 0.32184f, 0.91563f},
       {0.07306f, 0.34818f, 0.99551f}, {0.95864f, 0.32190f, 0.18780f}, {0.27826f, 0.45810f, 0.97040f},
       {0.93976f, 0.12760f, 0.09621f}}}},
    {11, MOOD_PALE, 6.044f, 0.120f, 0.200f, 175218,  // EARTH
     {{{0.20530f, 0.39868f, 0.12427f}, {0.39417f, 0.10497f, 0.05065f}, {0.12634f, 0.27247f, 0.06662f},
       {0.10537f, 0.51200f, 0.31170f}, {0.32321f, 0.07833f, 0.03044f}, {0.56537f, 0.16161f, 0.19414f},
       {0.27058f, 0.04858f, 0.04480f}}}},
    {12, MOOD_NIGHT, 1.420f, 0.140f, 0.300f, 191056,  // ICE
     {{{0.08146f, 0.40820f, 0.71721f}, {0.28818f, 0.41075f, 0.92580f}, {0.45924f, 0.40280f, 0.95036f},
       {0.16146f, 0.41473f, 0.83628f}, {0.02071f, 0.40424f, 0.55158f}, {0.62781f, 0.40661f, 0.93048f},
       {0.00921f, 0.41687f, 0.44516f}}}},
    {13, MOOD_PALE, 3.080f, 0.160f, 0.400f, 206894,  // CANDY
     {{{0.78295f, 0.29436f, 0.16375f}, {0.66476f, 0.20652f, 0.27636f}, {0.43540f, 0.36863f, 0.07198f},
       {0.05487f, 0.54085f, 0.60665f}, {0.10258f, 0.42610f, 0.75192f}, {0.45791f, 0.30913f, 0.75717f},
       {0.10231f, 0.45279f, 0.23883f}}}},
    {13, MOOD_NIGHT, 3.910f, 0.080f, 0.450f, 214813,  // CANDY
     {{{0.29946f, 0.71802f, 0.98974f}, {0.26844f, 0.74637f, 0.40999f}, {0.85143f, 0.64679f, 0.09486f},
       {0.99282f, 0.59206f, 0.46320f}, {0.18373f, 0.88273f, 0.90228f}, {0.72048f, 0.58615f, 0.99361f},
       {0.98087f, 0.41797f, 0.54148f}}}},
    {14, MOOD_COLORFUL, 4.740f, 0.090f, 0.150f, 222732,  // TETRADIC
     {{{0.64213f, 0.50197f, 0.03450f}, {0.00227f, 0.55242f, 0.43879f}, {0.96396f, 0.07136f, 0.29643f},
       {0.55792f, 0.35479f, 0.03139f}, {0.96048f, 0.32765f, 0.39715f}, {0.38449f, 0.40812f, 0.97205f},
       {0.10566f, 0.19972f, 0.95881f}}}},
    {15, MOOD_PALE, 0.117f, 0.110f, 0.250f, 238570,  // GOLDEN ANGLE
     {{{0.12529f, 0.12569f, 0.53491f}, {0.49928f, 0.12820f, 0.41174f}, {0.55039f, 0.10706f, 0.03665f},
       {0.02547f, 0.21317f, 0.02591f}, {0.02133f, 0.32744f, 0.34676f}, {0.17547f, 0.42790f, 0.07674f},
       {0.40425f, 0.04876f, 0.10295f}}}},
    {16, MOOD_NIGHT, 1.777f, 0.130f, 0.350f, 254408,  // TWILIGHT
     {{{0.05260f, 0.34453f, 0.82962f}, {0.14117f, 0.30287f, 0.87181f}, {0.25629f, 0.25993f, 0.85193f},
       {0.95493f, 0.25989f, 0.48976f}, {0.56262f, 0.22739f, 0.71191f}, {0.38430f, 0.22222f, 0.76499f},
       {0.76436f, 0.23742f, 0.60698f}}}},
    {17, MOOD_DUSK, 3.437f, 0.150f, 0.450f, 270246,  // FOREST
     {{{0.03406f, 0.72984f, 0.59345f}, {0.07265f, 0.47840f, 0.19503f}, {0.11504f, 0.43623f, 0.12467f},
       {0.05265f, 0.55972f, 0.29974f}, {0.02246f, 0.81931f, 0.82083f}, {0.03635f, 0.64404f, 0.43766f},
       {0.23044f, 0.54154f, 0.10430f}}}},
    {18, MOOD_COLORFUL, 5.097f, 0.080f, 0.200f, 286084,  // AURORA
     {{{0.17975f, 0.42659f, 0.99545f}, {0.02221f, 0.45228f, 0.36328f}, {0.03157f, 0.38722f, 0.02255f},
       {0.00199f, 0.42991f, 0.17680f}, {0.66414f, 0.38284f, 0.99721f}, {0.02155f, 0.48635f, 0.55807f},
       {0.42950f, 0.40263f, 0.96854f}}}},
    {19, MOOD_PALE, 0.474f, 0.100f, 0.300f, 301922,  // CORAL REEF
     {{{0.44212f, 0.07627f, 0.08201f}, {0.00270f, 0.35898f, 0.50238f}, {0.44960f, 0.08592f, 0.04813f},
       {0.01991f, 0.25026f, 0.22299f}, {0.43258f, 0.15578f, 0.09490f}, {0.00130f, 0.28150f, 0.30875f},
       {0.64492f, 0.14761f, 0.19770f}}}},
    {20, MOOD_NIGHT, 2.134f, 0.120f, 0.400f, 317760,  // SUNRISE
     {{{0.74484f, 0.31938f, 0.09034f}, {0.66397f, 0.18448f, 0.28303f}, {0.68881f, 0.18857f, 0.18954f},
       {0.62226f, 0.18788f, 0.36901f}, {0.74219f, 0.26991f, 0.10361f}, {0.74941f, 0.39717f, 0.04461f},
       {0.73350f, 0.22093f, 0.14811f}}}},
    {21, MOOD_DUSK, 3.794f, 0.140f, 0.150f, 333598,  // DEEP SEA
     {{{0.03312f, 0.45118f, 0.88517f}, {0.00395f, 0.75936f, 0.76251f}, {0.13031f, 0.30968f, 0.85463f},
       {0.06983f, 0.86007f, 0.63710f}, {0.05809f, 0.36902f, 0.84608f}, {0.04205f, 0.64469f, 0.75066f},
       {0.04740f, 0.54150f, 0.80801f}}}},
    {22, MOOD_COLORFUL, 5.454f, 0.160f, 0.250f, 349436,  // RETRO
     {{{0.99039f, 0.30163f, 0.29722f}, {0.98484f, 0.31420f, 0.22460f}, {0.03273f, 0.48293f, 0.55044f},
       {0.41451f, 0.27737f, 0.01370f}, {0.50497f, 0.24223f, 0.01714f}, {0.00044f, 0.51260f, 0.43328f},
       {0.60294f, 0.20684f, 0.00408f}}}},
    {23, MOOD_PALE, 0.831f, 0.090f, 0.350f, 365274,  // CITRUS
     {{{0.14112f, 0.33791f, 0.06373f}, {0.15557f, 0.36313f, 0.07332f}, {0.15997f, 0.42567f, 0.11140f},
       {0.53921f, 0.12659f, 0.05412f}, {0.57488f, 0.14052f, 0.06257f}, {0.23096f, 0.36994f, 0.05551f},
       {0.49099f, 0.12119f, 0.02971f}}}},
    {24, MOOD_NIGHT, 2.491f, 0.110f, 0.450f, 381112,  // BERRY
     {{{0.60965f, 0.19721f, 0.33781f}, {0.13004f, 0.34384f, 0.71747f}, {0.64812f, 0.19658f, 0.24091f},
       {0.37778f, 0.24358f, 0.63482f}, {0.63076f, 0.23663f, 0.46740f}, {0.18409f, 0.30761f, 0.71950f},
       {0.48868f, 0.21716f, 0.52029f}}}},
    {25, MOOD_DUSK, 4.151f, 0.130f, 0.200f, 396950,  // VAPORWAVE
     {{{0.89169f, 0.28254f, 0.52789f}, {0.56410f, 0.19020f, 0.50629f}, {0.03248f, 0.50719f, 0.60503f},
       {0.37260f, 0.42799f, 0.99629f}, {0.01433f, 0.45032f, 0.41505f}, {0.36377f, 0.26482f, 0.79274f},
       {0.05060f, 0.67527f, 0.50262f}}}},
    {26, MOOD_COLORFUL, 5.811f, 0.150f, 0.300f, 412788,  // AUTUMN
     {{{0.94970f, 0.00638f, 0.14890f}, {0.73187f, 0.01688f, 0.02552f}, {0.95089f, 0.12481f, 0.04695f},
       {0.57400f, 0.11864f, 0.01836f}, {0.93304f, 0.25907f, 0.01301f}, {0.98467f, 0.10540f, 0.50027f},
       {0.53578f, 0.23097f, 0.01371f}}}},
    {27, MOOD_PALE, 1.188f, 0.080f, 0.400f, 428626,  // PRIMARY
     {{{0.76195f, 0.66978f, 0.05666f}, {0.02572f, 0.19006f, 0.79228f}, {0.00601f, 0.23760f, 0.85542f},
       {0.56356f, 0.03613f, 0.03176f}, {0.60841f, 0.04650f, 0.03512f}, {0.86263f, 0.11052f, 0.24407f},
       {0.79632f, 0.65716f, 0.05186f}}}},
};

struct MoodCase {
    int mood;
    int palette;
    float hue;
    float chroma;
    float accentHueOffset;
    float backgroundChroma;
    uint64_t paletteSeed;
    float hueSpread;
    std::array<float, 4> backgroundParams;
    float pale;
    // top, bottom, glow, accent, text, colA, colB, colC, board, shadowTint, highlight
    std::array<Vec3, 11> colours;
};

// One scene per mood, COLORFUL with an odd and an even seed (sigma +1 and -1),
// and an INK + ACCENT scene (no accent draw, so the shadow and highlight
// draws come one earlier).
const MoodCase MOODS[] = {
    {MOOD_NIGHT, 2, 4.15f, 0.13f, 0.45f, 0.050f, 90211, 0.30f, {0.20f, 0.70f, 0.35f, 0.80f}, 0.00f,
     {{{0.00000f, 0.00019f, 0.00513f}, {0.00162f, 0.00733f, 0.03035f}, {0.04117f, 0.10541f, 0.49310f},
       {0.39825f, 0.54774f, 0.99544f}, {0.71675f, 0.82434f, 0.90395f}, {0.12874f, 0.54083f, 0.96713f},
       {0.45794f, 0.32713f, 0.98185f}, {0.56383f, 0.54870f, 0.97758f}, {0.88025f, 0.91418f, 0.99046f},
       {0.33261f, 0.05757f, 0.04250f}, {0.18828f, 0.58372f, 0.90362f}}}},
    {MOOD_DUSK, 15, 0.60f, 0.11f, -0.70f, 0.035f, 5555, 0.30f, {0.90f, 0.10f, 0.60f, 0.30f}, 0.25f,
     {{{0.09534f, 0.02219f, 0.04647f}, {0.19689f, 0.04032f, 0.06298f}, {0.88964f, 0.39181f, 0.33301f},
       {0.97747f, 0.65061f, 0.60260f}, {0.99928f, 0.85013f, 0.81484f}, {0.97619f, 0.59140f, 0.51238f},
       {0.95645f, 0.52685f, 0.29855f}, {0.97642f, 0.64445f, 0.64828f}, {0.99695f, 0.88625f, 0.86779f},
       {0.01308f, 0.15401f, 0.23259f}, {0.92664f, 0.36553f, 0.41723f}}}},
    {MOOD_PALE, 24, 2.90f, 0.12f, 1.10f, 0.060f, 424242, 0.30f, {0.40f, 0.55f, 0.80f, 0.15f}, 1.00f,
     {{{0.74228f, 0.87343f, 0.94407f}, {0.50841f, 0.67271f, 0.80079f}, {0.44810f, 0.85037f, 0.65157f},
       {0.01306f, 0.17373f, 0.09393f}, {0.01360f, 0.03277f, 0.02351f}, {0.15744f, 0.34345f, 0.25361f},
       {0.21569f, 0.42820f, 0.42194f}, {0.22464f, 0.32694f, 0.47294f}, {0.72632f, 0.99299f, 0.86143f},
       {0.18282f, 0.07585f, 0.30971f}, {0.13253f, 0.64640f, 0.62064f}}}},
    {MOOD_COLORFUL, 0, 5.20f, 0.12f, 0.30f, 0.020f, 31337, 0.45f, {0.65f, 0.30f, 0.90f, 0.45f}, 0.25f,
     {{{0.54296f, 0.02808f, 0.62296f}, {0.27674f, 0.00027f, 0.14445f}, {0.42431f, 0.26741f, 0.96912f},
       {0.75754f, 0.75860f, 0.97623f}, {0.94769f, 0.93039f, 0.99879f}, {0.96326f, 0.55680f, 0.78744f},
       {0.49483f, 0.57850f, 0.95875f}, {0.99295f, 0.75759f, 0.61887f}, {0.90298f, 0.90435f, 0.99708f},
       {0.19780f, 0.11350f, 0.00841f}, {0.43386f, 0.47432f, 0.98734f}}}},
    {MOOD_COLORFUL, 18, 1.30f, 0.12f, 0.30f, 0.045f, 8086, 0.20f, {0.10f, 0.85f, 0.20f, 0.70f}, 0.25f,
     {{{0.01468f, 0.18872f, 0.26063f}, {0.00582f, 0.16918f, 0.16282f}, {0.00808f, 0.50782f, 0.44521f},
       {0.98219f, 0.73579f, 0.52600f}, {0.99901f, 0.93183f, 0.84922f}, {0.41871f, 0.74264f, 0.97530f},
       {0.00542f, 0.85075f, 0.41502f}, {0.86530f, 0.75423f, 0.98785f}, {0.99572f, 0.88762f, 0.86159f},
       {0.09654f, 0.09966f, 0.37887f}, {0.79039f, 0.45269f, 0.17368f}}}},
    {MOOD_NIGHT, 7, 3.40f, 0.10f, 2.20f, 0.030f, 777, 0.30f, {0.50f, 0.50f, 0.50f, 0.50f}, 0.00f,
     {{{0.00223f, 0.00051f, 0.00274f}, {0.00953f, 0.00364f, 0.01109f}, {0.01057f, 0.13620f, 0.13580f},
       {0.03689f, 0.73001f, 0.72868f}, {0.69716f, 0.84157f, 0.83736f}, {0.04409f, 0.62402f, 0.62234f},
       {0.00057f, 0.52688f, 0.85881f}, {0.91468f, 0.45307f, 0.69564f}, {0.68344f, 0.99225f, 0.98439f},
       {0.33180f, 0.05859f, 0.03755f}, {0.13971f, 0.62001f, 0.78564f}}}},
};

struct BoardCase {
    float hue;
    float hueShift;
    Vec3 board;
};

// INK + ACCENT keeps the accent hue E on the base hue, so the hue alone picks
// where E falls: wrapped into 0..2 pi, 0.9 < E < 2.6 moves to 0.6 below 1.75
// and to 2.9 from there on.
const BoardCase BOARDS[] = {
    {0.50f, 0.00f, {0.99707f, 0.88608f, 0.86867f}},   // 0.5: outside the band, kept
    {0.95f, 0.00f, {0.99572f, 0.88762f, 0.86159f}},   // 0.95: becomes 0.6
    {1.70f, 0.00f, {0.99572f, 0.88762f, 0.86159f}},   // 1.7: becomes 0.6
    {1.80f, 0.00f, {0.72485f, 0.99321f, 0.86393f}},   // 1.8: becomes 2.9
    {2.55f, 0.00f, {0.72485f, 0.99321f, 0.86393f}},   // 2.55: becomes 2.9
    {2.70f, 0.00f, {0.73434f, 0.99766f, 0.80675f}},   // 2.7: outside the band, kept
    {6.90f, 0.00f, {0.99541f, 0.88790f, 0.86045f}},   // wraps to 0.617: kept
    {-4.50f, 0.00f, {0.72485f, 0.99321f, 0.86393f}},  // wraps to 1.783: becomes 2.9
    {1.20f, 0.40f, {0.99572f, 0.88762f, 0.86159f}},   // turned to 1.6: becomes 0.6
    {3.00f, -1.60f, {0.99572f, 0.88762f, 0.86159f}},  // turned to 1.4: becomes 0.6
};

Scene paletteScene(int palette, int mood, float hue, float chroma, float hueSpread, uint64_t seed) {
    Scene s;
    s.palette = palette;
    s.mood = static_cast<float>(mood);
    s.hue = hue;
    s.chroma = chroma;
    s.hueSpread = hueSpread;
    s.paletteSeed = seed;
    s.accentHueOffset = 0.4f;
    s.backgroundChroma = 0.05f;
    s.backgroundParams = {0.5f, 0.5f, 0.5f, 0.5f};
    return s;
}

} // namespace

TEST(PaletteTables, PieceColoursOfEveryScheme) {
    for (const SchemeCase& c : SCHEMES) {
        SCOPED_TRACE(testing::Message() << "palette " << c.palette << " mood " << c.mood);
        Scene s = paletteScene(c.palette, c.mood, c.hue, c.chroma, c.hueSpread, c.paletteSeed);
        buildPalette(s, 0.0f);
        const char* names[7] = {"I", "O", "T", "S", "Z", "J", "L"};
        for (int p = 0; p < 7; ++p) expectColour(s.pieces[p], c.pieces[p], names[p]);
    }
}

TEST(PaletteTables, MoodColoursShadowTintAndHighlight) {
    for (const MoodCase& c : MOODS) {
        SCOPED_TRACE(testing::Message() << "mood " << c.mood << " palette " << c.palette);
        Scene s = paletteScene(c.palette, c.mood, c.hue, c.chroma, c.hueSpread, c.paletteSeed);
        s.accentHueOffset = c.accentHueOffset;
        s.backgroundChroma = c.backgroundChroma;
        s.backgroundParams = c.backgroundParams;
        buildPalette(s, 0.0f);
        const Vec3 got[11] = {s.top,  s.bottom, s.glow,  s.accent,     s.text,     s.colA,
                              s.colB, s.colC,   s.board, s.shadowTint, s.highlight};
        const char* names[11] = {"top",  "bottom", "glow",  "accent",      "text",     "colA",
                                 "colB", "colC",   "board", "shadow tint", "highlight"};
        for (int k = 0; k < 11; ++k) expectColour(got[k], c.colours[k], names[k]);
        EXPECT_EQ(s.pale, c.pale);
    }
}

TEST(PaletteTables, BoardKeepsOffGreensAndYellows) {
    for (const BoardCase& c : BOARDS) {
        SCOPED_TRACE(testing::Message() << "hue " << c.hue << " shift " << c.hueShift);
        Scene s = paletteScene(7, MOOD_NIGHT, c.hue, 0.1f, 0.3f, 99);
        buildPalette(s, c.hueShift);
        expectColour(s.board, c.board, "board");
    }
}
