#include "ecm/EcmSchedule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace elliptic {

std::uint64_t EcmDefaultB2(std::uint64_t B1) {
    return B1 < 3 ? 100 * B1 : std::uint64_t(25.0 * double(B1) * std::log(double(B1)));
}

const std::vector<TEcmLevel>& EcmLevels() {
    static const std::vector<TEcmLevel> levels = {
        {15, 2000, EcmDefaultB2(2000), 30},
        {20, 11000, EcmDefaultB2(11000), 74},
        {25, 50000, EcmDefaultB2(50000), 221},
        {30, 250000, EcmDefaultB2(250000), 453},
        {35, 1000000, EcmDefaultB2(1000000), 984},
    };
    return levels;
}

std::vector<TEcmLevel> EcmScheduleFor(std::uint32_t digits) {
    std::vector<TEcmLevel> out;
    for (const TEcmLevel& level : EcmLevels()) {
        out.push_back(level);
        if (level.Digits >= digits) break;
    }
    return out;
}

namespace {

// rho on a grid of step h = 1/kRhoSteps to kRhoTop, from u rho(u) = the
// integral of rho over [u - 1, u] by the trapezoid rule: every term is
// positive, so the far tail (rho(40) is about 1e-70) keeps its relative
// accuracy (about 1e-6), where stepping u rho'(u) = -rho(u - 1) would
// subtract it away.
constexpr int kRhoSteps = 512;
constexpr int kRhoTop = 40;

struct TRhoTable {
    std::array<double, kRhoSteps * kRhoTop + 1> v{};
    TRhoTable() {
        const double h = 1.0 / kRhoSteps;
        for (int i = 0; i <= kRhoSteps; ++i) v[i] = 1.0;
        for (int i = kRhoSteps + 1; i <= kRhoSteps * kRhoTop; ++i) {
            // summed afresh each time: a running sum would keep the rounding
            // of its first, large terms
            double inner = 0;
            for (int j = i - kRhoSteps + 1; j < i; ++j) inner += v[j];
            v[i] = h * (v[i - kRhoSteps] / 2 + inner) / (i * h - h / 2);
        }
    }
};

// pi(b) - pi(a) by the first terms of li's expansion.
double PrimesBetween(double a, double b) {
    auto pi = [](double x) {
        if (x < 3) return 0.0;
        const double l = std::log(x);
        return x / l * (1 + 1 / l + 2 / (l * l));
    };
    return std::max(0.0, pi(b) - pi(a));
}

// Stage 2's products per prime of (B1, B2]: a difference and a product per
// pair (the pairing leaves fewer pairs than primes) and the lanes' share of
// the chunks' inversions, fitted to the stages' times measured in bench/ecm
// (stage 2 at B2 = 25 B1 ln B1 takes 1.3-1.45 times stage 1 at 40-60 digits).
constexpr double kStage2PerPrime = 1.1;

// The minimum of a unimodal cost on [lo, hi] by golden-section search (used
// on ln B1).
template <class Cost>
double Golden(double lo, double hi, Cost&& cost, int rounds) {
    const double g = 0.6180339887498949;
    double a = lo, b = hi, c = b - g * (b - a), d = a + g * (b - a);
    double fc = cost(c), fd = cost(d);
    for (int i = 0; i < rounds; ++i) {
        if (fc <= fd) {
            b = d, d = c, fd = fc;
            c = b - g * (b - a);
            fc = cost(c);
        } else {
            a = c, c = d, fc = fd;
            d = a + g * (b - a);
            fd = cost(d);
        }
    }
    return fc <= fd ? c : d;
}

// The default B2 for B1 as a real number, for the search.
double DefaultB2(double B1) { return 25.0 * B1 * std::log(B1); }

}  // namespace

double EcmDickmanRho(double u) {
    static const TRhoTable table;
    if (u < 0) return 0;
    if (u <= 1) return 1;
    const double x = u * kRhoSteps;
    const int i = int(x);
    if (i >= kRhoSteps * kRhoTop) return 0;
    const double f = x - i;
    return table.v[i] * (1 - f) + table.v[i + 1] * f;
}

double EcmSmoothChance(double lnX, double B1, double B2) {
    const double a = std::log(B1);
    if (lnX <= a) return 1;
    double chance = EcmDickmanRho(lnX / a);
    // Exactly one prime t of (B1, B2], the rest B1-smooth: the integral of
    // rho((ln x - ln t) / ln B1) / (t ln t) dt, by Simpson's rule in s = ln t.
    if (B2 > B1) {
        const double b = std::min(std::log(B2), lnX);
        constexpr int n = 48;
        const double h = (b - a) / n;
        double sum = 0;
        for (int i = 0; i <= n; ++i) {
            const double s = a + i * h;
            const double w = i == 0 || i == n ? 1 : (i % 2 ? 4 : 2);
            sum += w * EcmDickmanRho((lnX - s) / a) / s;
        }
        chance += sum * h / 3;
    }
    return std::min(1.0, chance);
}

// ln of the size of a curve's order that must be smooth for a factor of
// `digits` digits (p about 10^(digits - 0.32), the torsion's gain taken off).
double OrderLn(double digits) { return (digits - 0.32) * std::log(10.0) - std::log(kEcmTorsionGain); }

double EcmCurveChance(double digits, double B1, double B2) { return EcmSmoothChance(OrderLn(digits), B1, B2); }

double EcmStage1Cost(double B1) {
    // the ladder, the setup's inversion and gcds, and an inversion per block
    return 10 * 1.4427 * B1 + 3000 + 0.2 * B1;
}

double EcmCurveCost(double B1, double B2) {
    double stage2 = 0;
    if (B2 > B1) {
        // the pairs, and the giant and baby steps for the best D (about sqrt of
        // 13.5 (B2 - B1) each)
        stage2 = kStage2PerPrime * PrimesBetween(B1, B2) + 2 * std::sqrt(13.5 * (B2 - B1));
    }
    return EcmStage1Cost(B1) + stage2;
}

namespace {

// (1 - c)^W without the loss of 1 - c for small c.
double NoneOf(double c, double W) { return std::exp(W * std::log1p(-std::min(c, 1 - 1e-16))); }

}  // namespace

double EcmExpectedCost(double digits, double B1, double B2, double inFlight) {
    const double lnX = OrderLn(digits);
    const double p = EcmSmoothChance(lnX, B1, B2);
    const double miss = NoneOf(p, inFlight), round = 1 - miss;
    const double T1 = EcmStage1Cost(B1), T = EcmCurveCost(B1, B2), T2 = T - T1;
    // Rounds that find nothing cost T each: (1 - round) / round of them. In
    // the round that finds, the search ends at the first find, x into the
    // curves: the expected x is the integral over [0, T] of the chance that
    // no curve has found by x, given that one will, i.e.
    // ((1 - c(x))^W - (1 - p)^W) / round with c(x) one curve's chance by x.
    // No curve finds before the end of stage 1 (c = 0 there: the term is 1);
    // in stage 2, c(x) is the chance of a B1-smooth order but for one prime
    // up to where the giant steps have reached, (B1, B1 + f (B2 - B1)] at
    // x = T1 + f T2 (Simpson's rule in f).
    double last = T1;
    if (B2 > B1 && round > 0) {
        constexpr int n = 16;
        double sum = 0;
        for (int i = 0; i <= n; ++i) {
            const double f = double(i) / n;
            const double c = i == n ? p : EcmSmoothChance(lnX, B1, B1 + f * (B2 - B1));
            const double w = i == 0 || i == n ? 1 : (i % 2 ? 4 : 2);
            sum += w * std::max(0.0, NoneOf(c, inFlight) - miss) / round;
        }
        last += T2 * sum / (3 * n);
    } else {
        last = T;
    }
    return T * miss / round + last;
}

namespace {

TEcmLevel ChooseLevel(std::uint32_t digits, std::uint32_t inFlight) {
    const double W = inFlight;
    auto at = [&](double lb) { return EcmExpectedCost(digits, std::exp(lb), DefaultB2(std::exp(lb)), W); };
    // A coarse grid over ln B1 finds the valley, golden-section search in
    // the two grid steps around its lowest point refines it.
    constexpr int kGrid = 24;
    const double lo = std::log(kEcmMinB1), hi = std::log(kEcmMaxB1), step = (hi - lo) / kGrid;
    int best = 0;
    double bestCost = 0;
    for (int i = 0; i <= kGrid; ++i) {
        const double cost = at(lo + i * step);
        if (i == 0 || cost < bestCost) best = i, bestCost = cost;
    }
    const double lb = Golden(std::max(lo, lo + (best - 1) * step), std::min(hi, lo + (best + 1) * step), at, 30);
    TEcmLevel level;
    level.Digits = digits;
    level.B1 = std::uint64_t(std::round(std::exp(lb)));
    level.B2 = EcmDefaultB2(level.B1);
    const double curves = std::ceil(1 / EcmCurveChance(digits, double(level.B1), double(level.B2)));
    const std::uint64_t w = inFlight;
    level.Curves = (std::uint64_t(curves) + w - 1) / w * w;
    return level;
}

}  // namespace

TEcmLevel EcmLevelFor(std::uint32_t digits, std::uint32_t inFlight) {
    // A choice takes a millisecond or two and every digits request asks for
    // a few: each is made once per process.
    static std::mutex lock;
    static std::map<std::pair<std::uint32_t, std::uint32_t>, TEcmLevel> made;
    const std::pair<std::uint32_t, std::uint32_t> key(digits, std::max<std::uint32_t>(1, inFlight));
    std::lock_guard<std::mutex> guard(lock);
    const auto it = made.find(key);
    if (it != made.end()) return it->second;
    return made[key] = ChooseLevel(key.first, key.second);
}

std::vector<TEcmLevel> EcmScheduleFor(std::uint32_t digits, std::uint32_t inFlight) {
    std::vector<TEcmLevel> out;
    for (const TEcmLevel& level : EcmScheduleFor(digits)) out.push_back(EcmLevelFor(level.Digits, inFlight));
    return out;
}

}  // namespace elliptic
