// The engine's whole algorithm written on GMP's mpz calls, as the yardstick
// for whole runs: trial division by 2 and the odd primes up to 10000, then
// until the cofactor is 1 a one-probe strong probable-prime test, else the
// Pollard-Brent search (three probes first; stages r = 1, 2, 4, ..., batches
// of min(1024, r) steps, one gcd per batch, c + 1 after an attempt that only
// finds N), a three-probe test of the factor, and a split of a composite
// factor by searches of its own. The constant follows the engine's rule: the
// largest odd trial prime dividing the term less 1, or 2^(k+1) - 1 for 2^k,
// and after every prime accounted for by the cofactor stage the divisor sum
// so far. Bases are drawn at random from the odd primes below 9973, as the
// engine draws them. The run yields the same terms, so the same searches run.
// Each step also keeps its divisor list as the "Primteiler " line shows it:
// one entry per division, the trial primes ascending (2 first), then the
// cofactor's primes in the order they are found (a prime cofactor once, a
// found prime once per division, the primes of a split factor ascending).
#pragma once

#include <gmp.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace mpzrun {

class TMpzAliquotRun {
public:
    TMpzAliquotRun() : rng_(std::random_device{}()) {
        for (std::uint32_t d = 3; d <= 10000; d += 2) {
            bool prime = true;
            for (std::uint32_t f = 3; f * f <= d; f += 2)
                if (d % f == 0) {
                    prime = false;
                    break;
                }
            if (prime) trialPrimes_.push_back(d);
        }
        mpz_inits(term_, cof_, sigma_, rho_, sum_, g_, x_, y_, q_, t_, nm1_, d_, a_, nullptr);
    }
    ~TMpzAliquotRun() { mpz_clears(term_, cof_, sigma_, rho_, sum_, g_, x_, y_, q_, t_, nm1_, d_, a_, nullptr); }
    TMpzAliquotRun(const TMpzAliquotRun&) = delete;
    TMpzAliquotRun& operator=(const TMpzAliquotRun&) = delete;

    // The terms from `start`, at most `count`, as decimal texts (term 1 first).
    std::vector<std::string> Run(const char* start, int count) {
        std::vector<std::string> terms{start};
        lists_.clear();
        mpz_t startValue;
        mpz_init_set_str(startValue, start, 10);
        mpz_set(cof_, startValue);
        rhoSet_ = false;
        while (static_cast<int>(terms.size()) < count) {
            mpz_set(term_, cof_);
            mpz_set_ui(sigma_, 1);
            list_.clear();
            TrialDivision();
            CompleteCofactor();
            lists_.push_back(list_);
            mpz_sub(cof_, sigma_, term_);
            terms.push_back(Text(cof_));
            if (mpz_cmp_ui(cof_, 1) == 0 || mpz_sgn(cof_) == 0 || mpz_cmp(cof_, startValue) == 0) break;
        }
        mpz_clear(startValue);
        return terms;
    }

    // The divisor lists of the last Run, one per step: entry i belongs to the
    // step from term i + 1 to term i + 2.
    const std::vector<std::string>& DivisorLists() const { return lists_; }

    // The lines a window shows for the run with "Teiler" ticked: "1\t<start>",
    // then per step "Primteiler <list>" and "<n>\t<term>".
    std::vector<std::string> Lines(const char* start, int count) {
        const std::vector<std::string> terms = Run(start, count);
        std::vector<std::string> lines{"1\t" + terms[0]};
        for (std::size_t i = 1; i < terms.size(); ++i) {
            lines.push_back("Primteiler " + lists_[i - 1]);
            lines.push_back(std::to_string(i + 1) + "\t" + terms[i]);
        }
        return lines;
    }

private:
    void Entry(const mpz_t p) { list_ += Text(p) + ", "; }
    void Entry(unsigned long p) { list_ += std::to_string(p) + ", "; }

    static std::string Text(const mpz_t v) {
        std::string s(mpz_sizeinbase(v, 10) + 2, '\0');
        mpz_get_str(s.data(), 10, v);
        s.resize(std::char_traits<char>::length(s.c_str()));
        return s;
    }

    // sigma *= 1 + p + ... + p^e.
    void Account(const mpz_t p, unsigned long e) {
        mpz_pow_ui(sum_, p, e + 1);
        mpz_sub_ui(sum_, sum_, 1);
        mpz_sub_ui(t_, p, 1);
        mpz_divexact(sum_, sum_, t_);
        mpz_mul(sigma_, sigma_, sum_);
    }

    void TrialDivision() {
        const unsigned long k = mpz_scan1(cof_, 0);
        if (k > 0) {
            for (unsigned long i = 0; i < k; ++i) Entry(2);
            mpz_fdiv_q_2exp(cof_, cof_, k);
            mpz_set_ui(rho_, 0);
            mpz_setbit(rho_, k + 1);
            mpz_sub_ui(rho_, rho_, 1);
            mpz_mul(sigma_, sigma_, rho_);
            rhoSet_ = true;
        }
        for (std::uint32_t d : trialPrimes_) {
            if (!mpz_divisible_ui_p(cof_, d)) continue;
            unsigned long e = 0;
            while (mpz_divisible_ui_p(cof_, d)) {
                mpz_divexact_ui(cof_, cof_, d);
                Entry(d);
                ++e;
            }
            mpz_set_ui(t_, d);
            mpz_set(a_, t_);
            Account(a_, e);
            mpz_set_ui(rho_, d - 1);
            rhoSet_ = true;
        }
    }

    // Strong probable-prime test with `count` random bases (n odd, > 9967).
    bool ProbablePrime(const mpz_t n, int count) {
        if (mpz_cmp_ui(n, 9967) <= 0) return std::binary_search(trialPrimes_.begin(), trialPrimes_.end(), mpz_get_ui(n));
        mpz_sub_ui(nm1_, n, 1);
        const unsigned long s = mpz_scan1(nm1_, 0);
        mpz_fdiv_q_2exp(d_, nm1_, s);
        std::uniform_int_distribution<std::size_t> index(0, trialPrimes_.size() - 2);  // 3 .. 9967
        for (int probe = 0; probe < count; ++probe) {
            mpz_set_ui(a_, trialPrimes_[index(rng_)]);
            mpz_powm(x_, a_, d_, n);
            if (mpz_cmp_ui(x_, 1) == 0 || mpz_cmp(x_, nm1_) == 0) continue;
            bool passed = false;
            for (unsigned long j = 1; j < s; ++j) {
                mpz_mul(x_, x_, x_);
                mpz_mod(x_, x_, n);
                if (mpz_cmp(x_, nm1_) == 0) {
                    passed = true;
                    break;
                }
                if (mpz_cmp_ui(x_, 1) == 0) break;
            }
            if (!passed) return false;
        }
        return true;
    }

    // One factor g of n (1 < g < n) into g_; false for the search's own prime verdict.
    bool Search(const mpz_t n, mpz_t c) {
        if (ProbablePrime(n, 3)) return false;
        mpz_set_ui(x_, 0);
        mpz_set_ui(q_, 1);
        mpz_set_ui(g_, 1);
        for (;;) {
            for (std::int64_t r = 1; mpz_cmp_ui(g_, 1) == 0; r = r < (std::int64_t{1} << 30) ? 2 * r : r) {
                mpz_set(y_, x_);
                for (std::int64_t i = 0; i < r; ++i) Step(n, c);
                const std::int64_t L = r < 1024 ? r : 1024;
                for (std::int64_t k = 0; k < r && mpz_cmp_ui(g_, 1) == 0; k += 1024) {
                    for (std::int64_t i = 0; i < L; ++i) {
                        Step(n, c);
                        mpz_sub(t_, y_, x_);
                        mpz_abs(t_, t_);
                        mpz_mul(q_, q_, t_);
                        mpz_mod(q_, q_, n);
                    }
                    mpz_gcd(g_, q_, n);
                }
            }
            if (mpz_cmp(g_, n) != 0) return true;
            mpz_add_ui(c, c, 1);
            mpz_set_ui(q_, 1);
            mpz_set_ui(g_, 1);
        }
    }
    void Step(const mpz_t n, const mpz_t c) {
        mpz_mul(x_, x_, x_);
        mpz_add(x_, x_, c);
        mpz_mod(x_, x_, n);
    }

    // The exponent of p in cof_, dividing it out.
    unsigned long DivideOut(const mpz_t p) {
        unsigned long e = 0;
        while (mpz_divisible_p(cof_, p)) {
            mpz_divexact(cof_, cof_, p);
            Entry(p);
            ++e;
        }
        return e;
    }

    void CompleteCofactor() {
        for (;;) {
            if (mpz_cmp_ui(cof_, 1) == 0) return;
            if (ProbablePrime(cof_, 1)) {
                Entry(cof_);
                Account(cof_, 1);
                mpz_set(rho_, sigma_);
                rhoSet_ = true;
                return;
            }
            if (!rhoSet_) {
                mpz_set_ui(rho_, 1);
                rhoSet_ = true;
            }
            if (!Search(cof_, rho_)) continue;
            std::vector<Mpz> primes;
            primes.emplace_back(g_);
            if (!ProbablePrime(g_, 3)) {
                // A batch caught several primes: split g with searches of their own,
                // from one above the constant that caught it.
                primes.clear();
                Mpz constant(rho_);
                mpz_add_ui(constant.v, constant.v, 1);
                std::vector<Mpz> pending{Mpz(g_)};
                while (!pending.empty()) {
                    Mpz m = pending.back();
                    pending.pop_back();
                    if (ProbablePrime(m.v, 3)) {
                        primes.push_back(m);
                        continue;
                    }
                    Mpz c(constant.v);
                    if (Search(m.v, c.v)) {
                        pending.emplace_back(g_);
                        mpz_divexact(m.v, m.v, g_);
                    }
                    pending.push_back(m);
                }
                std::sort(primes.begin(), primes.end(), [](const Mpz& u, const Mpz& v) { return mpz_cmp(u.v, v.v) < 0; });
                primes.erase(std::unique(primes.begin(), primes.end(),
                                         [](const Mpz& u, const Mpz& v) { return mpz_cmp(u.v, v.v) == 0; }),
                             primes.end());
            }
            for (const Mpz& p : primes) Account(p.v, DivideOut(p.v));
            mpz_set(rho_, sigma_);
        }
    }

    struct Mpz {
        mpz_t v;
        explicit Mpz(const mpz_t x) { mpz_init_set(v, x); }
        Mpz(const Mpz& o) { mpz_init_set(v, o.v); }
        Mpz& operator=(const Mpz& o) {
            mpz_set(v, o.v);
            return *this;
        }
        ~Mpz() { mpz_clear(v); }
    };

    std::mt19937_64 rng_;
    std::vector<std::uint32_t> trialPrimes_;
    std::string list_;                 // the current step's divisor list
    std::vector<std::string> lists_;   // every step's, for DivisorLists
    bool rhoSet_ = false;
    mpz_t term_, cof_, sigma_, rho_, sum_, g_, x_, y_, q_, t_, nm1_, d_, a_;
};

}  // namespace mpzrun
