// Every operation of BigInt.h in each aliasing form its comment allows, on
// random and edge values, against the same call on distinct records.
//
// A form is one letter per operand slot, inputs first, then outputs; slots
// with the same letter are one record. forms[0] is the plain call (in-place
// operations share their one record there too), the rest are the aliased
// forms. An output that is also an input starts with that input's value; any
// other output starts with an unrelated value, and the plain call gets the
// same starting values, so "left untouched" (BigModInverse without an inverse)
// compares equal as well. Each output must match the plain call's record word
// for word, Sign included, and be normalised; an input that is no output's
// record must be unchanged.
//
// Operations on one record only, or on a record and words or text (the word
// operations, shifts, BigFree, BigAbs, BigNegate, decimal and binary text,
// BigIsProbablePrime), have no aliasing form and are not listed.
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/bigint/ModTestSupport.h"

namespace {

// What an input slot needs; the needs of slots sharing a record combine.
enum : unsigned { kAny = 0, kNonZero = 1, kPositive = 2, kOdd = 4 };

using TSlots = TBigInt* const*;

struct TOp {
    std::string name;
    std::vector<unsigned> needs;      // one per input slot
    std::size_t outputs;              // slots after the inputs
    std::function<void(TSlots)> run;
    std::vector<std::string> forms;   // forms[0]: the plain call
    // Inputs drawn together (values with a relation between them); nullptr
    // draws each record on its own. The needs are met afterwards either way.
    std::function<void(std::mt19937_64&, std::vector<TBigInt>&)> make = nullptr;
};

const char* const kEdges[] = {"0",          "-0",          "1",          "-1",
                              "2147483647", "2147483648",  "-4611686018427387904",
                              "4611686018427387903",       "18446744073709551616",
                              "-340282366920938463463374607431768211455",
                              "10000000000000000000000000000000000000000"};

TBigInt Draw(std::mt19937_64& rng, std::uint32_t maxDigits = 33) {
    if (rng() % 4 == 0) return Big(kEdges[rng() % (sizeof kEdges / sizeof kEdges[0])]);
    static const std::uint32_t sizes[] = {1, 2, 3, 4, 5, 8, 9, 16, 17, 32, 33};
    std::uint32_t n;
    do n = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
    while (n > maxDigits);
    Mpz v;
    RandomMagnitude(rng, n, v.v);
    return ToBig(v.v, rng() & 1 ? sgnNegative : sgnPositive);
}

void Meet(TBigInt& x, unsigned need) {
    if (need & kPositive) x.Sign = sgnPositive;
    if ((need & kNonZero) && x.Digits[0] == 1 && x.Digits[1] == 0) x.Digits[1] = 1;
    if (need & kOdd) x.Digits[1] |= 1;
}

// The value a record of `form` holds before the call when slot s is its first slot.
TBigInt Initial(const TOp& op, const std::string& form, std::size_t s, const std::vector<TBigInt>& in) {
    const std::size_t nIn = op.needs.size();
    for (std::size_t i = 0; i < nIn; ++i)
        if (form[i] == form[s]) return in[i];
    return Big("-98765432109876543210987654321098765432109876543210");
}

// Runs op in `form` and in its plain form on one draw and compares.
void CheckForm(const TOp& op, const std::string& form, std::mt19937_64& rng) {
    const std::size_t nIn = op.needs.size(), nSlots = nIn + op.outputs;
    const std::string& plain = op.forms[0];
    ASSERT_EQ(form.size(), nSlots);
    std::vector<TBigInt> in(nIn);
    if (op.make) {
        op.make(rng, in);
    } else {
        for (std::size_t i = 0; i < nIn; ++i) in[i] = Draw(rng);
    }
    // Inputs that are one record in either form get one value, under all their needs.
    for (std::size_t i = 0; i < nIn; ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (form[k] == form[i] || plain[k] == plain[i]) {
                in[i] = in[k];
                break;
            }
    {
        for (std::size_t i = 0; i < nIn; ++i) {
            unsigned need = 0;
            for (std::size_t k = 0; k < nIn; ++k)
                if (form[k] == form[i] || plain[k] == plain[i]) need |= op.needs[k];
            Meet(in[i], need);
        }
    }
    std::string trace = op.name;
    trace.append(" form ").append(form).append(", inputs");
    for (const TBigInt& v : in) trace.append(" ").append(Text(v));
    SCOPED_TRACE(trace);

    std::map<char, TBigInt> ref, got;
    std::vector<TBigInt*> refSlots(nSlots), gotSlots(nSlots);
    for (std::size_t s = 0; s < nSlots; ++s) {
        // The plain call's outputs start as the aliased form's records do.
        if (!ref.count(plain[s])) ref[plain[s]] = s < nIn ? in[s] : Initial(op, form, s, in);
        if (!got.count(form[s])) got[form[s]] = Initial(op, form, s, in);
        refSlots[s] = &ref[plain[s]];
        gotSlots[s] = &got[form[s]];
    }
    op.run(refSlots.data());
    op.run(gotSlots.data());
    for (std::size_t s = nIn; s < nSlots; ++s) {
        EXPECT_TRUE(Unchanged(*gotSlots[s], *refSlots[s])) << "output slot " << s - nIn;
        EXPECT_TRUE(IsNormalised(*gotSlots[s])) << "output slot " << s - nIn;
    }
    for (std::size_t i = 0; i < nIn; ++i) {
        if (form.find(form[i], nIn) == std::string::npos) {
            EXPECT_TRUE(Unchanged(*gotSlots[i], in[i])) << "input " << i;
        }
    }
}

// R for the Montgomery helpers, from m: the digit count and top-digit mask.
void Radix(const TBigInt& m, std::uint32_t& L, std::uint32_t& mask) {
    L = m.Digits[0];
    const std::uint32_t top = m.Digits[L];
    mask = top == 0 ? 1 : (top >= (1u << 30) ? 0x7FFFFFFFu : (2u << (31 - __builtin_clz(top))) - 1);
}

std::vector<TOp> Ops() {
    std::vector<TOp> ops;
    ops.push_back({"BigCompareAbs", {kAny, kAny}, 1,
                   [](TSlots x) {
                       const TCompareResult c = BigCompareAbs(*x[0], *x[1]);
                       BigFromDecimal(std::to_string(int(c)), *x[2]);
                   },
                   {"abc", "aac"}});
    ops.push_back({"BigCopy", {kAny}, 1, [](TSlots x) { BigCopy(*x[0], *x[1]); }, {"ad", "aa"}});
    const std::vector<std::string> binary = {"abc", "aba", "abb", "aac", "aaa"};
    ops.push_back({"BigAdd", {kAny, kAny}, 1, [](TSlots x) { BigAdd(*x[0], *x[1], *x[2]); }, binary});
    ops.push_back({"BigSub", {kAny, kAny}, 1, [](TSlots x) { BigSub(*x[0], *x[1], *x[2]); }, binary});
    ops.push_back({"BigSubAbsInPlace", {kAny, kAny}, 1, [](TSlots x) { BigSubAbsInPlace(*x[0], *x[1]); },
                   {"xyx", "xxx"},
                   [](std::mt19937_64& rng, std::vector<TBigInt>& in) {
                       in[0] = Draw(rng);
                       in[1] = Draw(rng);
                       if (BigCompareAbs(in[0], in[1]) == crLess) std::swap(in[0], in[1]);
                   }});
    ops.push_back({"BigMul", {kAny, kAny}, 1, [](TSlots x) { BigMul(*x[0], *x[1], *x[2]); }, binary});
    ops.push_back({"BigSquare", {kAny}, 1, [](TSlots x) { BigSquare(*x[0], *x[1]); }, {"ac", "aa"}});

    ops.push_back({"BigDivMod", {kAny, kNonZero}, 2, [](TSlots x) { BigDivMod(*x[0], *x[1], *x[2], *x[3]); },
                   {"abqr", "abar", "abbr", "abqa", "abqb", "abab", "abba", "aaqr", "aaar", "aaqa"}});
    ops.push_back({"BigDiv", {kAny, kNonZero}, 1, [](TSlots x) { BigDiv(*x[0], *x[1], *x[2]); }, binary});
    ops.push_back({"BigMod", {kAny, kNonZero}, 1, [](TSlots x) { BigMod(*x[0], *x[1], *x[2]); }, binary});
    ops.push_back({"BigDivModPrepared", {kAny, kNonZero}, 2,
                   [](TSlots x) {
                       TBigDivisor d;
                       BigPrepareDivisor(*x[1], d);
                       BigDivModPrepared(*x[0], d, *x[2], *x[3]);
                   },
                   {"abqr", "abar", "abqa", "aaqr"}});
    ops.push_back({"BigModPrepared", {kAny, kNonZero}, 1,
                   [](TSlots x) {
                       TBigDivisor d;
                       BigPrepareDivisor(*x[1], d);
                       BigModPrepared(*x[0], d, *x[2]);
                   },
                   {"abr", "aba", "aar"}});

    ops.push_back({"BigMulMod", {kAny, kAny, kNonZero}, 1,
                   [](TSlots x) { BigMulMod(*x[0], *x[1], *x[2], *x[3]); },
                   {"abmr", "abma", "abmb", "abmm", "aamr", "abar", "abbr", "aama", "abaa", "aaar", "aaaa"}});
    ops.push_back({"BigSquareMod", {kAny, kNonZero}, 1, [](TSlots x) { BigSquareMod(*x[0], *x[1], *x[2]); },
                   {"amr", "ama", "amm", "aar", "aaa"}});
    ops.push_back({"BigGcd", {kAny, kAny}, 1, [](TSlots x) { BigGcd(*x[0], *x[1], *x[2]); }, binary});
    ops.push_back({"BigModInverse", {kPositive | kNonZero, kPositive | kNonZero}, 1,
                   [](TSlots x) { BigModInverse(*x[0], *x[1], *x[2]); }, {"ami", "ama", "amm", "aai", "aaa"}});

    // L and the mask of R from the inputs' values, so both calls get the same.
    ops.push_back({"BigLowBits", {kAny}, 1,
                   [](TSlots x) {
                       const std::uint32_t L = (x[0]->Digits[0] + 1) / 2;
                       const std::uint32_t mask = (2u << (x[0]->Digits[1] % 31)) - 1;
                       BigLowBits(*x[0], *x[1], L, mask);
                   },
                   {"xo", "xx"}});
    ops.push_back({"BigMulLow", {kAny, kAny}, 1,
                   [](TSlots x) {
                       const std::uint32_t L = (x[0]->Digits[0] + x[1]->Digits[0] + 1) / 2;
                       const std::uint32_t mask = (2u << ((x[0]->Digits[1] ^ x[1]->Digits[1]) % 31)) - 1;
                       BigMulLow(*x[0], *x[1], *x[2], L, mask);
                   },
                   binary});
    ops.push_back({"BigMontReduce", {kAny, kAny, kAny}, 1,
                   [](TSlots x) {
                       std::uint32_t L, mask;
                       Radix(*x[1], L, mask);
                       BigMontReduce(*x[0], *x[1], *x[2], *x[3], L, mask);
                   },
                   {"tmpo", "tmpt", "tmpm", "tmpp"},
                   [](std::mt19937_64& rng, std::vector<TBigInt>& in) {
                       // m odd and positive, mPrime = -m^-1 mod R, 0 <= T < m R.
                       Mpz m, R, mp, t, bound;
                       RandomMagnitude(rng, 1 + rng() % 9, m.v);
                       mpz_setbit(m.v, 0);
                       mpz_setbit(R.v, mpz_sizeinbase(m.v, 2));
                       mpz_invert(mp.v, m.v, R.v);
                       mpz_sub(mp.v, R.v, mp.v);
                       mpz_mod(mp.v, mp.v, R.v);
                       mpz_mul(bound.v, m.v, R.v);
                       RandomMagnitude(rng, 1 + rng() % (2 * std::uint32_t(mpz_sizeinbase(m.v, 2) / 31 + 1)), t.v);
                       mpz_mod(t.v, t.v, bound.v);
                       in[0] = ToBig(t.v);
                       in[1] = ToBig(m.v);
                       in[2] = ToBig(mp.v);
                   }});
    ops.push_back({"BigModExp", {kAny, kAny, kPositive | kOdd}, 1,
                   [](TSlots x) { BigModExp(*x[0], *x[1], *x[2], *x[3]); },
                   {"bemo", "bemb", "beme", "bemm", "bbmo", "bbmb", "bmmo", "bmmm", "bmbo", "bmbb", "bbbb"},
                   [](std::mt19937_64& rng, std::vector<TBigInt>& in) {
                       in[0] = Draw(rng);
                       in[1] = Draw(rng, 3);
                       in[2] = Draw(rng, 17);
                   }});
    return ops;
}

void PrintTo(const TOp& op, std::ostream* os) { *os << op.name; }

class BigAliasing : public ::testing::TestWithParam<TOp> {};

TEST_P(BigAliasing, EveryAllowedFormMatchesThePlainCall) {
    const TOp& op = GetParam();
    std::mt19937_64 rng(std::hash<std::string>()(op.name));
    for (std::size_t f = 1; f < op.forms.size(); ++f)
        for (int round = 0; round < 80; ++round) {
            CheckForm(op, op.forms[f], rng);
            if (HasFatalFailure()) return;
        }
}

INSTANTIATE_TEST_SUITE_P(Operations, BigAliasing, ::testing::ValuesIn(Ops()),
                         [](const ::testing::TestParamInfo<TOp>& info) { return info.param.name; });

}  // namespace
