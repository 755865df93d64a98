// The interpolation kernels: pure single-precision functions of the distance between a tap and
// the sampling position. The Bessel family evaluates its rational approximations in double.
#include <cmath>

#include "lmimage.h"

namespace {

// Single-precision pi, used by every kernel that takes a sine or cosine; the Bessel path uses the
// double constant below.
constexpr float kPi = 3.14159274f;
constexpr double kPiDouble = 3.14159265358979323846;

// Horner's rule from the highest coefficient down; coefficients are stored lowest power first.
template <int N>
double Polynomial(const double (&coefficients)[N], double x)
{
    // Evaluates from the top coefficient down. For example, {1, 2, 3} at x = 2 gives 3, then 3*2+2
    // = 8, then 8*2+1 = 17, which is 1 + 2*2 + 3*4.
    double sum = coefficients[N - 1];
    for (int i = N - 2; i >= 0; i--) sum = sum * x + coefficients[i];
    return sum;
}

// The truncated cube (t)+^3, zero for t <= 0, so each B-spline term below switches on only to the
// right of its knot.
float CubeOfPositive(float t) { return t > 0.0f ? t * t * t : 0.0f; }

}  // namespace

float LmImage::KernelBSpline(float x)
{
    // The sum leaves out the (x-2)^3 term of the full fourth difference. Without this cut, every x
    // > 2 would give -(x-2)^3/6 instead of 0. For x < -2 all four cubes are already zero.
    if (x > 2.0f) return 0.0f;
    const float a = CubeOfPositive(x + 2.0f);
    const float b = CubeOfPositive(x + 1.0f);
    const float c = CubeOfPositive(x);
    const float d = CubeOfPositive(x - 1.0f);
    // At x = 0: a = 8, b = 1, c = d = 0, so (8-4)/6 = 2/3. At x = 1.5: 42.875 - 62.5 + 20.25 - 0.5
    // = 0.125, giving 0.0208.
    return 0.16666666666666666667f * (a - (4.0f * b) + (6.0f * c) - (4.0f * d));
}

float LmImage::KernelLinear(float x)
{
    if (x < -1.0f) return 0.0f;
    if (x < 0.0f) return 1.0f + x;
    if (x < 1.0f) return 1.0f - x;
    return 0.0f;
}

float LmImage::KernelCubic(float x)
{
    const float t = std::fabs(x);
    const float t2 = t * t;
    // Equals KernelGeneralizedCubic with a = -1: t^3 - 2t^2 + 1 and -t^3 + 5t^2 - 8t + 4.
    if (t < 1.0f) return 1.0f - 2.0f * t2 + t2 * t;
    if (t < 2.0f) return 4.0f - 8.0f * t + 5.0f * t2 - t2 * t;
    return 0.0f;
}

float LmImage::KernelGeneralizedCubic(float x, float a)
{
    const float t = std::fabs(x);
    const float t2 = t * t;
    // At t = 1 both pieces give 0: (a+2) - (a+3) + 1 and a - 5a + 8a - 4a. At t = 0 the result is
    // 1, for every a.
    if (t < 1.0f) return (a + 2.0f) * t2 * t - (a + 3.0f) * t2 + 1.0f;
    if (t < 2.0f) return a * t2 * t - 5.0f * a * t2 + 8.0f * a * t - 4.0f * a;
    return 0.0f;
}

float LmImage::KernelLanczosSinc(float x, float radius)
{
    if (std::fabs(x) > radius) return 0.0f;
    // Returns the limit 1 here, so 0/0 is never evaluated.
    if (x == 0.0f) return 1.0f;
    const float pix = kPi * x;
    const float pixr = pix / radius;
    return (std::sin(pix) / pix) * (std::sin(pixr) / pixr);
}

float LmImage::KernelBox(float x)
{
    // The interval is half-open, so a position exactly midway between two taps is counted once:
    // -0.5 gives 1 and 0.5 gives 0.
    return (x >= -0.5f && x < 0.5f) ? 1.0f : 0.0f;
}

float LmImage::KernelHermite(float x)
{
    if (x < -1.0f) return 0.0f;
    // Mirrors the x >= 0 branch, so the kernel is 2|x|^3 - 3|x|^2 + 1 on both sides.
    if (x < 0.0f) return (-2.0f * x - 3.0f) * x * x + 1.0f;
    if (x < 1.0f) return (2.0f * x - 3.0f) * x * x + 1.0f;
    return 0.0f;
}

float LmImage::KernelHamming(float x)
{
    if (x < -1.0f) return 0.0f;
    // The Hermite curve with its cubic part scaled by 0.92. At |x| = 1 it gives 1 - 0.92 = 0.08,
    // and from 1 on it gives 0.
    if (x < 0.0f) return (-2.0f * x - 3.0f) * x * x * 0.92f + 1.0f;
    if (x < 1.0f) return (2.0f * x - 3.0f) * x * x * 0.92f + 1.0f;
    return 0.0f;
}

float LmImage::KernelSinc(float x)
{
    if (x == 0.0f) return 1.0f;
    // There is no support limit here, so every x gives a value.
    return std::sin(kPi * x) / (kPi * x);
}

float LmImage::KernelBlackman(float x)
{
    // There is no range check here. The result is 0.42 + 0.5 + 0.08 = 1 at x = 0 and 0.42 - 0.5 +
    // 0.08 = 0 at x = 1, and it repeats with period 2.
    return 0.42f + 0.5f * std::cos(kPi * x) + 0.08f * std::cos(2.0f * kPi * x);
}

float LmImage::KernelBessel_J1(float x)
{
    static const double p[] = {5.8119935400160612e+20,  -6.6721065689249161e+19,
                               2.3164335806340024e+18,  -3.5888175699101060e+16,
                               2.9087952638347756e+14,  -1.3229834803321265e+12,
                               3.4132341823017006e+09,  -4.6957535306429956e+06,
                               2.7011227108923235e+03};
    static const double q[] = {1.1623987080032122e+21, 1.1857707121903210e+19,
                               6.0920613989175216e+16, 2.0816612213076075e+14,
                               5.2437102621676495e+11, 1.0138635143586740e+09,
                               1.5017935949985855e+06, 1.6069315734814877e+03,
                               1.0};
    const double x2 = static_cast<double>(x) * x;
    // A rational function of x^2 that returns J1(x)/x. Near 0 it is p[0]/q[0], about 0.5.
    // KernelBessel_Order1 multiplies by x and calls this only for |x| < 8.
    return static_cast<float>(Polynomial(p, x2) / Polynomial(q, x2));
}

float LmImage::KernelBessel_P1(float x)
{
    static const double p[] = {3.5224664913367982e+04, 6.2758845247161284e+04,
                               3.1353963110915956e+04, 4.9854832060594335e+03,
                               2.1115291828539623e+02, 1.2571716929145342};
    static const double q[] = {3.5224664913367982e+04, 6.2694346959356051e+04,
                               3.1240406381904104e+04, 4.9303964901810887e+03,
                               2.0307751891347593e+02, 1.0};
    // Called only with t >= 8, so z lies in (0, 1].
    const double z = 8.0 / x;
    const double z2 = z * z;
    return static_cast<float>(Polynomial(p, z2) / Polynomial(q, z2));
}

float LmImage::KernelBessel_Q1(float x)
{
    static const double p[] = {3.5117519143035526e+02, 7.2103918049044751e+02,
                               4.2598730116544425e+02, 8.3189895767385082e+01,
                               4.5681716295512267,     3.5328400527401237e-02};
    static const double q[] = {7.4917374171809124e+03, 1.5414177339265098e+04,
                               9.1522317015169920e+03, 1.8111867005523513e+03,
                               1.0381875854621337e+02, 1.0};
    const double z = 8.0 / x;
    const double z2 = z * z;
    return static_cast<float>(Polynomial(p, z2) / Polynomial(q, z2));
}

float LmImage::KernelBessel_Order1(float x)
{
    if (x == 0.0f) return 0.0f;
    const double t = std::fabs(static_cast<double>(x));
    // Multiplying J1(t)/t by the signed x keeps the result odd.
    if (t < 8.0) return static_cast<float>(x * static_cast<double>(KernelBessel_J1(static_cast<float>(t))));
    const double root2 = std::sqrt(2.0);
    const double sine = std::sin(t);
    const double cosine = std::cos(t);
    const float tf = static_cast<float>(t);
    // The asymptotic form for t >= 8. (sine - cosine)/sqrt 2 is cos(t - 3pi/4), and (sine +
    // cosine)/sqrt 2 is -sin(t - 3pi/4).
    double value = std::sqrt(2.0 / (kPiDouble * t)) *
                   (KernelBessel_P1(tf) * (sine - cosine) / root2 +
                    (8.0 / t) * KernelBessel_Q1(tf) * (sine + cosine) / root2);
    // J1 is odd, so a negative argument takes the negated value.
    if (x < 0.0f) value = -value;
    return static_cast<float>(value);
}

float LmImage::KernelBessel(float x)
{
    // As x goes to 0, J1(pi x) is close to pi x/2, so J1(pi x)/(2x) tends to pi/4.
    if (x == 0.0f) return kPi / 4.0f;
    return KernelBessel_Order1(kPi * x) / (2.0f * x);
}

float LmImage::KernelGaussian(float x)
{
    // The integral of exp(-2x^2) is sqrt(pi/2), about 1.2533, and 1.2533 * 0.79788 is about 1, so
    // the weights integrate to 1.
    return std::exp(-2.0f * x * x) * 0.7978845834732056f;
}

float LmImage::KernelQuadratic(float x)
{
    if (x < -1.5f) return 0.0f;
    if (x < -0.5f) return 0.5f * (x + 1.5f) * (x + 1.5f);
    // The pieces meet at ±0.5, where both give 0.5, and at ±1.5, where both give 0.
    if (x < 0.5f) return 0.75f - x * x;
    if (x < 1.5f) return 0.5f * (x - 1.5f) * (x - 1.5f);
    return 0.0f;
}

float LmImage::KernelMitchell(float x)
{
    constexpr float c16_9 = 16.0f / 9.0f;
    constexpr float c10_3 = 10.0f / 3.0f;
    constexpr float c7_18 = 7.0f / 18.0f;
    constexpr float c8_9 = 8.0f / 9.0f;
    constexpr float c7_6 = 7.0f / 6.0f;
    if (x < -2.0f) return 0.0f;
    const float x2 = x * x;
    const float x3 = x2 * x;
    if (x < -1.0f) return c16_9 + c10_3 * x + 2.0f * x2 + c7_18 * x3;
    if (x < 0.0f) return c8_9 - 2.0f * x2 - c7_6 * x3;
    // The Mitchell-Netravali cubic with B = C = 1/3. Both pieces give 1/18 at x = 1, and x = 0
    // gives 8/9.
    if (x < 1.0f) return c8_9 - 2.0f * x2 + c7_6 * x3;
    if (x < 2.0f) return c16_9 - c10_3 * x + 2.0f * x2 - c7_18 * x3;
    return 0.0f;
}

float LmImage::KernelCatrom(float x)
{
    if (x < -2.0f) return 0.0f;
    const float x2 = x * x;
    const float x3 = x2 * x;
    if (x < -1.0f) return 0.5f * (x3 + 5.0f * x2 + 8.0f * x + 4.0f);
    if (x < 0.0f) return 0.5f * (2.0f - 5.0f * x2 - 3.0f * x3);
    // Equals KernelGeneralizedCubic(x, -0.5), that is 1.5t^3 - 2.5t^2 + 1, which is 1 at 0 and 0
    // at ±1.
    if (x < 1.0f) return 0.5f * (2.0f - 5.0f * x2 + 3.0f * x3);
    if (x < 2.0f) return 0.5f * (-x3 + 5.0f * x2 - 8.0f * x + 4.0f);
    return 0.0f;
}
