// Differential fuzz target for the integer unit: every operation of
// bigint/BigInt.h against GMP. The input is decoded into one operation, its
// operands and an aliasing form; a result that differs from GMP's, is not
// normalised, or an input that changes, aborts with the operands printed.
//
// Layout: byte 0 picks the operation, byte 1 the aliasing form, then each
// operand is a kind byte followed by its own bytes (missing bytes read as 0).
// The kinds are biased to the bounds of the size-based fast paths:
//   0  2^(64k) + d, |d| < 128          (limb bounds)
//   1  2^(31j) + d, |d| < 128          (digit bounds; d = -1 gives all-ones digits)
//   2  2^(64k) - 1 - small             (all-ones limbs)
//   3  2^(31(j-1)) + raw low bytes     (top digit 1; a two-byte count)
//   4  raw bytes, least significant first (a two-byte count)
//   5  one small byte
//   6  k limbs, each 0, 1, all ones, all ones - small or raw
//   7  2^(64k) - t with t in [1, 2x] for the operand x decoded before it
//      (dividends within 2B of a limb bound), else as kind 0
// Bit 7 of the kind byte is the sign, bit 6 forces the value odd.
#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bigint/BigInt.h"
#include "tests/support/MpzText.h"

namespace {

// ---- input decoding -----------------------------------------------------------

struct TReader {
    const std::uint8_t* p;
    std::size_t n;
    // Past the end the reader keeps returning 0 and does not move p, so an input of any length,
    // even an empty one, decodes to a complete operation.
    std::uint8_t Byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::size_t Count() { return std::size_t(Byte()) | std::size_t(Byte()) << 8; }   // two bytes
    std::uint64_t Word() {
        std::uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w |= std::uint64_t(Byte()) << (8 * i);
        return w;
    }
};

// Owns one GMP integer for the length of a scope. Copying is deleted because two owners of the
// same mpz_t would both clear it.
struct TMpz {
    mpz_t v;
    TMpz() { mpz_init(v); }
    ~TMpz() { mpz_clear(v); }
    TMpz(const TMpz&) = delete;
    TMpz& operator=(const TMpz&) = delete;
};

// Sign and magnitude are kept apart so that a zero can carry the negative sign, which an mpz_t
// cannot express but a TBigInt can.
struct TOperand {
    TMpz mag;   // the magnitude
    TBigSign sign = sgnPositive;
};

void Power(mpz_t out, std::size_t bit) {
    mpz_set_ui(out, 0);
    mpz_setbit(out, bit);
}

// out := |out + d|. d is split by its sign because the GMP calls take an unsigned word. The
// callers start from 2^31 or more and d is at least -128, so for them the sum stays positive.
void AddSmall(mpz_t out, int d) {
    if (d >= 0)
        mpz_add_ui(out, out, unsigned(d));
    else
        mpz_sub_ui(out, out, unsigned(-d));
    if (mpz_sgn(out) < 0) mpz_neg(out, out);
}

// out := count bytes read as an integer, least significant first; a count of 0 gives 0.
void RawBytes(TReader& in, std::size_t count, mpz_t out) {
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) b = in.Byte();
    mpz_import(out, count, -1, 1, 0, 0, bytes.data());
}

// One operand of at most maxLimbs limbs (more only through kind 7).
void Decode(TReader& in, std::size_t maxLimbs, const TOperand* before, TOperand& x) {
    const std::uint8_t kind = in.Byte();
    mpz_ptr v = x.mag.v;
    // This byte is consumed for every kind, also those that do not use k, so the kind's own bytes
    // start at the same place. k runs from 1 to maxLimbs.
    const std::size_t k = 1 + in.Byte() % maxLimbs;
    switch (kind & 7) {
        case 0:
            Power(v, 64 * k);
            AddSmall(v, std::int8_t(in.Byte()));
            break;
        case 1: {
            const std::size_t j = 1 + in.Byte() % (2 * maxLimbs + 1);
            Power(v, 31 * j);
            // The byte is read as signed, so 0xFF is d = -1: with j = 2 the value is 2^62 - 1, two
            // digits with all 31 bits set.
            AddSmall(v, std::int8_t(in.Byte()));
            break;
        }
        case 2:
            Power(v, 64 * k);
            mpz_sub_ui(v, v, 1 + in.Byte() % 4);
            break;
        case 3: {
            const std::size_t j = 1 + in.Byte() % (2 * maxLimbs + 1);
            // The count is at most 4j - 1 bytes, or 32j - 8 bits, which is enough to fill the 31(j
            // - 1) bits below the top digit. The excess is cut off before the top digit is set to
            // 1, so the value has exactly j digits; for j = 1 it is 1.
            RawBytes(in, in.Count() % (4 * j), v);
            mpz_tdiv_r_2exp(v, v, 31 * (j - 1));
            mpz_setbit(v, 31 * (j - 1));
            break;
        }
        case 4: RawBytes(in, in.Count() % (8 * maxLimbs + 1), v); break;
        case 5: mpz_set_ui(v, in.Byte()); break;
        case 6:
            mpz_set_ui(v, 0);
            for (std::size_t i = 0; i < k; ++i) {
                std::uint64_t w;
                switch (in.Byte() % 5) {
                    case 0: w = 0; break;
                    case 1: w = 1; break;
                    case 2: w = ~std::uint64_t(0); break;
                    case 3: w = ~std::uint64_t(0) - in.Byte(); break;
                    default: w = in.Word();
                }
                // Shifting before adding makes the first limb decoded the most significant. If
                // that limb is 0 the value has fewer than k limbs. mpz_add_ui takes an unsigned
                // long, so a whole limb needs that type to have 64 bits.
                mpz_mul_2exp(v, v, 64);
                mpz_add_ui(v, v, w);
            }
            break;
        default: {
            Power(v, 64 * k);
            // Stands when there is no earlier operand or it is zero, where 2x would be a zero
            // modulus for t. Otherwise the value is built anew below.
            if (before && mpz_sgn(before->mag.v) != 0) {
                TMpz t, range;
                const std::size_t bl = (mpz_sizeinbase(before->mag.v, 2) + 63) / 64;
                Power(v, 64 * (bl + in.Byte() % 3));
                // Eight bytes more than x has limbs for, so that t can reach the whole range
                // before it is reduced modulo 2x and raised by 1. For x = 5 and no extra limb, t
                // is 1 to 10 and v lies from 2^64 - 10 to 2^64 - 1.
                RawBytes(in, 8 * bl + 8, t.v);
                mpz_mul_2exp(range.v, before->mag.v, 1);
                mpz_mod(t.v, t.v, range.v);
                mpz_add_ui(t.v, t.v, 1);
                mpz_sub(v, v, t.v);
                // With no extra limb, 2x may exceed 2^(64 bl), so t can be the larger one; the
                // magnitude must stay non-negative.
                if (mpz_sgn(v) < 0) mpz_neg(v, v);
            } else {
                AddSmall(v, std::int8_t(in.Byte()));
            }
        }
    }
    // Applied after the kind's own construction, so it can raise an even value by one: a zero
    // becomes 1.
    if (kind & 0x40) mpz_setbit(v, 0);
    // A zero takes the sign bit as well, so negative zeros reach the operations.
    x.sign = (kind & 0x80) ? sgnNegative : sgnPositive;
}

// ---- records and GMP ------------------------------------------------------------

TBigInt Make(const TOperand& x) {
    // Builds the record straight from GMP's value, without the unit under test. Digits[0] holds
    // the digit count and the 31-bit digits follow, least significant first.
    TBigInt r;
    r.Sign = x.sign;
    const std::size_t bits = mpz_sizeinbase(x.mag.v, 2);
    // Zero is one digit of value 0. Otherwise the bit count is rounded up to digits: 64 bits give
    // 94 / 31 = 3.
    const std::size_t n = mpz_sgn(x.mag.v) == 0 ? 1 : (bits + 30) / 31;
    // The zero fill matters for the value 0, for which mpz_export writes no words at all.
    r.Digits.assign(n + 1, 0);
    r.Digits[0] = std::uint32_t(n);
    // The one nail bit leaves the top bit of each 32-bit word clear, which makes the words 31-bit
    // digits.
    mpz_export(r.Digits.data() + 1, nullptr, -1, 4, 0, 1, x.mag.v);
    return r;
}

// A record to be overwritten: empty or a value of a length the input picks.
TBigInt Junk(std::uint8_t code) {
    // Stale contents show up an operation that reads its output or fails to resize it. Code 133,
    // for example, gives a negative record of 133 % 23 + 1 = 19 digits, while a multiple of 4
    // gives an empty one.
    TBigInt r;
    if (code % 4 == 0) return r;
    const std::uint32_t n = code % 23 + 1;
    r.Digits.assign(n + 1, 0x5A5A5A5Au & 0x7FFFFFFFu);
    r.Digits[0] = n;
    r.Sign = (code & 0x80) ? sgnNegative : sgnPositive;
    return r;
}

std::string Dec(const mpz_t v) { return MpzText(v); }

std::string Show(const TOperand& x) { return (x.sign == sgnNegative ? "-" : "") + Dec(x.mag.v); }

// The form each result must have: as many digits as the count says and no more, each below 2^31, a
// non-zero top digit unless the value is the single digit 0, and one of the two sign values. An
// empty record fails.
bool Normalised(const TBigInt& x) {
    if (x.Digits.empty()) return false;
    const std::uint32_t n = x.Digits[0];
    if (n < 1 || x.Digits.size() != std::size_t(n) + 1) return false;
    for (std::uint32_t i = 1; i <= n; ++i)
        if (x.Digits[i] >> 31) return false;
    return (n == 1 || x.Digits[n] != 0) && (x.Sign == sgnNegative || x.Sign == sgnPositive);
}

// The operation's name and operands, for the report.
struct TContext {
    // The pointers in args refer to operands on the stack of the running operation, so they hold
    // only until it returns. Being pointers, they also show later changes to an operand, such as a
    // modulus replaced after decoding.
    const char* op = "";
    int form = 0;
    std::vector<const TOperand*> args;
};
TContext g;

// Ends the process with abort, which the fuzzer records as a failing input; hence callers need no
// path for the time after a mismatch.
[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "integer unit differs from GMP: %s, aliasing form %d: %s\n", g.op, g.form, what.c_str());
    for (const TOperand* a : g.args) std::fprintf(stderr, "  operand %s\n", Show(*a).c_str());
    std::abort();
}

// x must be normalised, hold |want| and (unless anySignOfZero and want = 0)
// carry the sign byte `sign`.
void Expect(const TBigInt& x, const mpz_t want, TBigSign sign, const char* what, bool anySignOfZero = false) {
    // Comes first because the import below trusts Digits[0] for the number of digits to read.
    if (!Normalised(x)) Fault(std::string(what) + ": output not normalised");
    TMpz got, w;
    mpz_import(got.v, x.Digits[0], -1, 4, 0, 1, x.Digits.data() + 1);
    // The sign of want is dropped here; the sign byte is judged separately against `sign`, so a
    // wrong sign on a right magnitude gets its own message.
    mpz_abs(w.v, want);
    if (mpz_cmp(got.v, w.v) != 0) Fault(std::string(what) + ": got " + Dec(got.v) + ", want " + Dec(w.v));
    if (x.Sign != sign && !(anySignOfZero && mpz_sgn(w.v) == 0))
        Fault(std::string(what) + ": wrong sign byte for " + Dec(w.v));
}

// The signed value of an operand.
void Signed(const TOperand& x, mpz_t out) {
    // A negative zero becomes plain 0 here, so signs expected of zero results have to come from
    // the operands' sign fields.
    mpz_set(out, x.mag.v);
    if (x.sign == sgnNegative) mpz_neg(out, out);
}

TBigSign SignOf(const mpz_t v) { return mpz_sgn(v) < 0 ? sgnNegative : sgnPositive; }

// Compares the stored form and not just the value: a changed sign on a zero or a digit appended
// counts as a change.
void Unchanged(const TBigInt& now, const TBigInt& before, const char* what) {
    if (now.Sign != before.Sign || now.Digits != before.Digits) Fault(std::string(what) + ": an input changed");
}

// ---- the operations ----------------------------------------------------------------

void AddSub(TReader& in, int form) {
    TOperand a, b;
    Decode(in, 12, nullptr, a);
    // Passing a lets kind 7 place b close below a limb bound, within twice a.
    Decode(in, 12, &a, b);
    g.args = {&a, &b};
    const TBigInt A = Make(a), B = Make(b);
    TMpz sa, sb, sum, diff;
    Signed(a, sa.v);
    Signed(b, sb.v);
    mpz_add(sum.v, sa.v, sb.v);
    mpz_sub(diff.v, sa.v, sb.v);
    // x and y are copies that the aliasing forms may overwrite, while A and B keep the inputs for
    // later calls. The result is moved to c so that one check serves the four forms.
    TBigInt x = A, y = B, c = Junk(in.Byte());
    switch (form % 4) {   // c fresh, c = a, c = b, c = a = b
        case 0: BigAdd(A, B, c); break;
        case 1: BigAdd(x, B, x); c = x; break;
        case 2: BigAdd(A, y, y); c = y; break;
        default:
            BigAdd(x, x, x);
            // b takes no part in this form, so the expected sum becomes 2a.
            mpz_add(sum.v, sa.v, sa.v);
            c = x;
    }
    Expect(c, sum.v, SignOf(sum.v), "BigAdd", true);
    x = A;
    y = B;
    c = Junk(in.Byte());
    switch (form % 4) {
        case 0:
            BigSub(A, y, c);
            Unchanged(y, B, "BigSub");
            break;
        case 1: BigSub(x, y, x); c = x; Unchanged(y, B, "BigSub"); break;
        case 2: BigSub(x, y, y); c = y; break;
        default:
            BigSub(x, x, x);
            mpz_set_ui(diff.v, 0);
            c = x;
    }
    Expect(c, diff.v, SignOf(diff.v), "BigSub", true);
    // |x| -= |y| for |x| >= |y|, x keeps its sign; y may be x.
    const bool aBig = mpz_cmp(a.mag.v, b.mag.v) >= 0;
    // Swaps the operands where needed to meet the precondition |big| >= |small|; equal magnitudes
    // are allowed and must give zero.
    TBigInt big = aBig ? A : B;
    const TBigInt small = aBig ? B : A;
    const TBigSign keep = big.Sign;
    TMpz d;
    mpz_sub(d.v, aBig ? a.mag.v : b.mag.v, aBig ? b.mag.v : a.mag.v);
    BigSubAbsInPlace(big, small);
    // No leeway for zero here: when the magnitudes are equal the result must still carry big's
    // sign.
    Expect(big, d.v, keep, "BigSubAbsInPlace");
    x = A;
    BigSubAbsInPlace(x, x);
    mpz_set_ui(d.v, 0);
    Expect(x, d.v, A.Sign, "BigSubAbsInPlace(x, x)");
    const int cmp = mpz_cmp(a.mag.v, b.mag.v);
    const TCompareResult want = cmp > 0 ? crGreater : cmp < 0 ? crLess : crEqual;
    if (BigCompareAbs(A, B) != want) Fault("BigCompareAbs");
}

void MulSquare(TReader& in, int form) {
    TOperand a, b;
    Decode(in, 40, nullptr, a);
    Decode(in, 40, nullptr, b);
    g.args = {&a, &b};
    const TBigInt A = Make(a), B = Make(b);
    TMpz p, sq;
    mpz_mul(p.v, a.mag.v, b.mag.v);
    mpz_mul(sq.v, a.mag.v, a.mag.v);
    // The rule of signs is expected of zero products as well: 0 times -5 must come out as a zero
    // with the negative sign.
    const TBigSign sp = a.sign == b.sign ? sgnPositive : sgnNegative;
    TBigInt x = A, y = B, c = Junk(in.Byte());
    switch (form % 4) {
        case 0: BigMul(A, B, c); Expect(c, p.v, sp, "BigMul"); break;
        case 1: BigMul(x, B, x); Expect(x, p.v, sp, "BigMul(a, b, a)"); break;
        case 2: BigMul(A, y, y); Expect(y, p.v, sp, "BigMul(a, b, b)"); break;
        default: BigMul(x, x, x); Expect(x, sq.v, sgnPositive, "BigMul(a, a, a)");
    }
    x = A;
    c = Junk(in.Byte());
    // Bit 2 is independent of the product's aliasing form, which uses bits 0 and 1, so the two
    // vary freely.
    if (form & 4) {
        BigSquare(x, x);
        Expect(x, sq.v, sgnPositive, "BigSquare(a, a)");
    } else {
        BigSquare(A, c);
        Expect(c, sq.v, sgnPositive, "BigSquare");
    }
    // A and B were passed directly as inputs above; rebuilding them from the operands shows
    // whether a call wrote through its const reference.
    Unchanged(A, Make(a), "BigMul");
    Unchanged(B, Make(b), "BigMul");
}

void Division(TReader& in, int form) {
    TOperand a, b;
    Decode(in, 100, nullptr, b);   // the divisor first, so the dividend can sit within 2B of 2^(64k)
    Decode(in, 100, &b, a);
    g.args = {&a, &b};
    const TBigInt A = Make(a), B = Make(b);
    TBigInt q = Junk(in.Byte()), r = Junk(in.Byte());
    if (mpz_sgn(b.mag.v) == 0) {
        // Each call has its own try block so that one throw does not hide the next; the count must
        // reach five. Preparing the zero divisor fails first, and using the divisor left by that
        // failure must throw too.
        int thrown = 0;
        TBigDivisor d;
        try { BigDivMod(A, B, q, r); } catch (const EBigArgument&) { ++thrown; }
        try { BigDiv(A, B, q); } catch (const EBigArgument&) { ++thrown; }
        try { BigMod(A, B, r); } catch (const EBigArgument&) { ++thrown; }
        try { BigPrepareDivisor(B, d); } catch (const EBigArgument&) { ++thrown; }
        try { BigModPrepared(A, d, r); } catch (const EBigArgument&) { ++thrown; }   // left unprepared
        if (thrown != 5) Fault("a division by zero did not throw");
        return;
    }
    TMpz sa, wq, wr;
    Signed(a, sa.v);
    // Floor division by |b| gives the expected remainder in [0, |b|) whatever the signs, and the
    // quotient's magnitude; its sign then follows the operands. For a = -7, b = 2 this is -4
    // remainder 1; for a = -7, b = -2 it is 4 remainder 1, and 4 * -2 + 1 = -7.
    mpz_fdiv_qr(wq.v, wr.v, sa.v, b.mag.v);
    mpz_abs(wq.v, wq.v);
    const TBigSign qs = a.sign == b.sign ? sgnPositive : sgnNegative;
    TBigInt x = A, y = B;
    // Covers each output falling on each input, singly and both at once, with the quotient and
    // remainder also crossed over in case 6.
    switch (form % 8) {
        case 0: BigDivMod(A, B, q, r); break;
        case 1: BigDivMod(x, B, x, r); q = x; break;
        case 2: BigDivMod(x, B, q, x); r = x; break;
        case 3: BigDivMod(A, y, y, r); q = y; break;
        case 4: BigDivMod(A, y, q, y); r = y; break;
        case 5: BigDivMod(x, y, x, y); q = x; r = y; break;
        case 6: BigDivMod(x, y, y, x); q = y; r = x; break;
        default:   // a and b one record
            // b / b is 1 with remainder 0 for either sign of b. This form returns at once, since
            // the expected values no longer belong to a.
            BigDivMod(y, y, q, r);
            mpz_set_ui(wq.v, 1);
            mpz_set_ui(wr.v, 0);
            Expect(q, wq.v, sgnPositive, "BigDivMod(b, b)");
            Expect(r, wr.v, sgnPositive, "BigDivMod(b, b)");
            return;
    }
    Expect(q, wq.v, qs, "BigDivMod quotient");
    Expect(r, wr.v, sgnPositive, "BigDivMod remainder");
    x = A;
    y = B;
    TBigInt o = Junk(in.Byte());
    switch ((form >> 3) % 3) {
        case 0: BigDiv(A, B, o); break;
        case 1: BigDiv(x, B, x); o = x; break;
        default: BigDiv(A, y, y); o = y;
    }
    Expect(o, wq.v, qs, "BigDiv");
    x = A;
    y = B;
    o = Junk(in.Byte());
    switch ((form >> 3) % 3) {
        case 0: BigMod(A, B, o); break;
        case 1: BigMod(x, B, x); o = x; break;
        default: BigMod(A, y, y); o = y;
    }
    Expect(o, wr.v, sgnPositive, "BigMod");
    TBigDivisor d;
    // One prepared divisor serves both calls below. The quotient is still expected to follow b's
    // sign, so d has to carry that sign as well as the magnitude.
    BigPrepareDivisor(B, d);
    x = A;
    q = Junk(in.Byte());
    r = Junk(in.Byte());
    switch ((form >> 5) % 3) {
        case 0: BigDivModPrepared(A, d, q, r); break;
        case 1: BigDivModPrepared(x, d, x, r); q = x; break;
        default: BigDivModPrepared(x, d, q, x); r = x;
    }
    Expect(q, wq.v, qs, "BigDivModPrepared quotient");
    Expect(r, wr.v, sgnPositive, "BigDivModPrepared remainder");
    x = A;
    if (form & 0x80) {
        BigModPrepared(x, d, x);
        Expect(x, wr.v, sgnPositive, "BigModPrepared(a, d, a)");
    } else {
        o = Junk(in.Byte());
        BigModPrepared(A, d, o);
        Expect(o, wr.v, sgnPositive, "BigModPrepared");
    }
    Unchanged(A, Make(a), "division");
    Unchanged(B, Make(b), "division");
}

void Reduced(TReader& in, int form) {
    TOperand m, a, b;
    Decode(in, 40, nullptr, m);
    Decode(in, 40, &m, a);
    Decode(in, 40, &m, b);
    g.args = {&a, &b, &m};
    // Avoids a zero modulus, which GMP's division does not accept; the sign field stays as
    // decoded.
    if (mpz_sgn(m.mag.v) == 0) mpz_set_ui(m.mag.v, 1);
    const TBigInt A = Make(a), B = Make(b), M = Make(m);
    TMpz sa, sb, t, want, wantSq;
    Signed(a, sa.v);
    Signed(b, sb.v);
    mpz_mul(t.v, sa.v, sb.v);
    // The residue is expected in [0, |m|) for a modulus of either sign: a = -3, b = 5, m = -7
    // gives -15 mod 7 = 6.
    mpz_fdiv_r(want.v, t.v, m.mag.v);
    mpz_mul(t.v, sa.v, sa.v);
    mpz_fdiv_r(wantSq.v, t.v, m.mag.v);
    TBigInt x = A, y = B, z = M, r = Junk(in.Byte());
    switch (form % 4) {
        case 0: BigMulMod(A, B, M, r); break;
        case 1: BigMulMod(x, B, M, x); r = x; break;
        case 2: BigMulMod(A, y, M, y); r = y; break;
        default: BigMulMod(A, B, z, z); r = z;
    }
    Expect(r, want.v, sgnPositive, "BigMulMod");
    x = A;
    z = M;
    r = Junk(in.Byte());
    switch ((form >> 2) % 3) {
        case 0: BigSquareMod(A, M, r); break;
        case 1: BigSquareMod(x, M, x); r = x; break;
        default: BigSquareMod(A, z, z); r = z;
    }
    Expect(r, wantSq.v, sgnPositive, "BigSquareMod");
}

void GcdInverse(TReader& in, int form) {
    TOperand a, b;
    Decode(in, 70, nullptr, a);
    Decode(in, 70, &a, b);
    // Large operands decoded separately may share little, so a common factor of a few limbs is
    // multiplied in. A factor of zero makes both operands zero, which falls under equal magnitudes
    // below.
    if (form & 8) {   // a shared factor
        TOperand f;
        Decode(in, 3, nullptr, f);
        mpz_mul(a.mag.v, a.mag.v, f.mag.v);
        mpz_mul(b.mag.v, b.mag.v, f.mag.v);
    }
    g.args = {&a, &b};
    const TBigInt A = Make(a), B = Make(b);
    TMpz want;
    mpz_gcd(want.v, a.mag.v, b.mag.v);
    // Works out the sign expected of the gcd. It is a's sign for equal magnitudes, the other
    // operand's sign when one is zero, the smaller operand's sign when that divides the larger,
    // and positive otherwise: gcd(-4, 12) is -4, but gcd(-4, 6) is 2.
    const int c = mpz_cmp(a.mag.v, b.mag.v);
    TBigSign sign = sgnPositive;
    if (c == 0) {
        sign = a.sign;
    } else {
        const TOperand& small = c > 0 ? b : a;
        const TOperand& big = c > 0 ? a : b;
        if (mpz_sgn(small.mag.v) == 0)
            sign = big.sign;
        else if (mpz_divisible_p(big.mag.v, small.mag.v))
            sign = small.sign;
    }
    TBigInt x = A, y = B, o = Junk(in.Byte());
    switch (form % 4) {
        case 0: BigGcd(A, B, o); break;
        case 1: BigGcd(x, B, x); o = x; break;
        case 2: BigGcd(A, y, y); o = y; break;
        default:
            BigGcd(x, x, x);
            Expect(x, a.mag.v, a.sign, "BigGcd(a, a, a)");
            return;
    }
    Expect(o, want.v, sign, "BigGcd");
    // The inverse of |a| modulo |b|, both positive.
    if (mpz_sgn(a.mag.v) == 0 || mpz_sgn(b.mag.v) == 0) return;
    // The sign field starts positive and is left so, which is what the inverse is tested on.
    TOperand pa, pm;
    mpz_set(pa.mag.v, a.mag.v);
    mpz_set(pm.mag.v, b.mag.v);
    const TBigInt Ap = Make(pa), Mp = Make(pm);
    const TBigInt before = Junk(in.Byte());
    TBigInt inv = before;
    // Points at whatever the output record held before the call: the junk, or the operand it
    // shares storage with.
    const TBigInt* untouched = &before;   // what the output must still hold when no inverse exists
    switch ((form >> 2) % 3) {
        case 0: BigModInverse(Ap, Mp, inv); break;
        case 1:
            inv = Ap;
            untouched = &Ap;
            BigModInverse(inv, Mp, inv);
            break;
        default:
            inv = Mp;
            untouched = &Mp;
            BigModInverse(Ap, inv, inv);
    }
    const TBigInt* out = &inv;
    TMpz w;
    // Modulo 1 the expected answer is fixed as 0 instead of being taken from mpz_invert. Otherwise
    // 3 modulo 7 gives 5, while 4 modulo 6 has no inverse and must leave the output as it was.
    if (mpz_cmp_ui(pm.mag.v, 1) == 0) {
        mpz_set_ui(w.v, 0);
        Expect(*out, w.v, sgnPositive, "BigModInverse mod 1");
    } else if (mpz_invert(w.v, pa.mag.v, pm.mag.v) != 0) {
        Expect(*out, w.v, sgnPositive, "BigModInverse");
    } else {
        Unchanged(*out, *untouched, "BigModInverse without an inverse");
    }
}

void ModExp(TReader& in, int form) {
    TOperand base, e, m;
    Decode(in, 12, nullptr, m);
    Decode(in, 12, &m, base);
    Decode(in, 3, nullptr, e);
    g.args = {&base, &e, &m};
    const TBigInt B = Make(base), E = Make(e), M = Make(m);
    TBigInt out = Junk(in.Byte());
    // Zero is even, so this also covers a zero modulus, and mpz_powm below is reached only with an
    // odd positive one.
    if (m.sign == sgnNegative || mpz_even_p(m.mag.v)) {
        try {
            BigModExp(B, E, M, out);
        } catch (const EBigArgument&) {
            return;
        }
        Fault("BigModExp took an even or negative modulus");
    }
    TMpz sb, want;
    Signed(base, sb.v);
    // The exponent enters by its magnitude alone; its sign is not part of the expected value.
    mpz_powm(want.v, sb.v, e.mag.v, m.mag.v);
    // For base 15, exponent 0 and modulus 5, mpz_powm gives 1 while BigModExp is expected to give
    // 0.
    if (mpz_divisible_p(base.mag.v, m.mag.v)) mpz_set_ui(want.v, 0);   // also for e = 0
    TBigInt x = B, y = E, z = M;
    switch (form % 5) {
        case 0: BigModExp(B, E, M, out); break;
        case 1: BigModExp(x, E, M, x); out = x; break;
        case 2: BigModExp(B, y, M, y); out = y; break;
        case 3: BigModExp(B, E, z, z); out = z; break;
        default:   // the base as the exponent as well
            BigModExp(x, x, M, x);
            // The exponent is now |base|, so the expected power has to be computed again, with the
            // same rule for a base divisible by m.
            mpz_powm(want.v, sb.v, base.mag.v, m.mag.v);
            if (mpz_divisible_p(base.mag.v, m.mag.v)) mpz_set_ui(want.v, 0);
            out = x;
    }
    Expect(out, want.v, sgnPositive, "BigModExp");
}

// The Montgomery helpers for an odd modulus m > 1 with R = 2^k, k = bits of m.
void MontgomeryHelpers(TReader& in, int form) {
    TOperand m, a, b;
    Decode(in, 12, nullptr, m);
    mpz_setbit(m.mag.v, 0);
    if (mpz_cmp_ui(m.mag.v, 1) == 0) mpz_set_ui(m.mag.v, 3);
    m.sign = sgnPositive;
    // L is the modulus's digit count and t the number of bits used in its top digit, from 1 to 31.
    // For m = 2^40 + 1, k is 41, L is 2, t is 10 and topMask is 0x3FF.
    const std::size_t k = mpz_sizeinbase(m.mag.v, 2);
    const std::uint32_t L = std::uint32_t((k + 30) / 31);
    const std::uint32_t t = std::uint32_t(k - 31 * (L - 1));
    const std::uint32_t topMask = t >= 32 ? ~0u : (1u << t) - 1;
    Decode(in, 12, nullptr, a);
    Decode(in, 12, &m, b);
    mpz_tdiv_r_2exp(a.mag.v, a.mag.v, 31 * L);   // the helpers take values below 2^(31 L)
    mpz_tdiv_r_2exp(b.mag.v, b.mag.v, 31 * L);
    g.args = {&a, &b, &m};
    const TBigInt A = Make(a), B = Make(b), M = Make(m);
    TMpz R, w, mp, T;
    Power(R.v, k);
    // BigLowBits: |x| mod R, or a copy of a record shorter than L digits.
    TBigInt out = Junk(in.Byte()), x = A;
    if (form & 1) {
        BigLowBits(x, x, L, topMask);
        out = x;
    } else {
        BigLowBits(A, out, L, topMask);
    }
    // A record of fewer than L digits is below R already and must come back as it is, sign
    // included: -5 stays -5. With L digits the result is the magnitude's low k bits, positive.
    if (A.Digits[0] < L) {
        if (out.Sign != A.Sign || out.Digits != A.Digits) Fault("BigLowBits: a short record not copied");
    } else {
        mpz_tdiv_r_2exp(w.v, a.mag.v, k);
        Expect(out, w.v, sgnPositive, "BigLowBits");
    }
    // BigMulLow: |a b| mod R with the product's sign.
    mpz_mul(w.v, a.mag.v, b.mag.v);
    mpz_tdiv_r_2exp(w.v, w.v, k);
    x = A;
    TBigInt y = B;
    out = Junk(in.Byte());
    switch ((form >> 1) % 3) {
        case 0: BigMulLow(A, B, out, L, topMask); break;
        case 1: BigMulLow(x, B, x, L, topMask); out = x; break;
        default: BigMulLow(A, y, y, L, topMask); out = y;
    }
    // The sign is that of the full product even when its low k bits are zero.
    Expect(out, w.v, a.sign == b.sign ? sgnPositive : sgnNegative, "BigMulLow");
    // BigMontReduce: T R^-1 mod m for T = a b mod m R (below m R).
    mpz_invert(mp.v, m.mag.v, R.v);
    mpz_sub(mp.v, R.v, mp.v);
    // T first holds the bound m R and is then replaced by the product reduced modulo it, which
    // keeps the input within the range the reduction takes.
    mpz_mul(T.v, m.mag.v, R.v);
    mpz_mul(w.v, a.mag.v, b.mag.v);
    mpz_mod(T.v, w.v, T.v);
    TOperand tOp, mpOp;
    mpz_set(tOp.mag.v, T.v);
    mpz_set(mpOp.mag.v, mp.v);
    const TBigInt TT = Make(tOp), MP = Make(mpOp);
    // The expected value comes from an explicit inverse of R and not from a second reduction
    // routine. With m = 5, R = 8 and T = 9, R^-1 is 2 and the result is 18 mod 5 = 3.
    mpz_invert(w.v, R.v, m.mag.v);
    mpz_mul(w.v, w.v, T.v);
    mpz_mod(w.v, w.v, m.mag.v);
    x = TT;
    out = Junk(in.Byte());
    if (form & 8) {
        BigMontReduce(x, M, MP, x, L, topMask);
        out = x;
    } else {
        BigMontReduce(TT, M, MP, out, L, topMask);
    }
    Expect(out, w.v, sgnPositive, "BigMontReduce");
}

void Words(TReader& in, int form) {
    TOperand a;
    Decode(in, 12, nullptr, a);
    g.args = {&a};
    const TBigInt A = Make(a);
    std::uint32_t w = std::uint32_t(in.Word());
    // Form 0 gives 0 to 255, which reaches the division by zero; form 1 gives 2^31 - 8 to 2^31 +
    // 7, on both sides of the digit bound; form 2 gives the top 16 words; form 3 keeps the word as
    // read.
    switch (form % 4) {   // the word near its own bounds
        case 0: w &= 0xFF; break;
        case 1: w = 0x80000000u + (w & 0xF) - 8; break;
        case 2: w = ~0u - (w & 0xF); break;
        default: break;
    }
    TMpz want;
    TBigInt x = A;
    BigMulWordInPlace(x, w);
    mpz_mul_ui(want.v, a.mag.v, w);
    Expect(x, want.v, A.Sign, "BigMulWordInPlace", true);
    std::uint32_t r = 0;
    x = A;
    if (w == 0) {
        // Returning from the catch ends the whole operation for a zero word, as BigModWord below
        // needs a divisor too.
        try {
            BigDivWordInPlace(x, w, r);
        } catch (const EBigArgument&) {
            return;
        }
        Fault("BigDivWordInPlace by 0 did not throw");
    }
    BigDivWordInPlace(x, w, r);
    // The in-place division works on the magnitude, whereas BigModWord gives the residue of the
    // signed value. For a = -7 and w = 3 the division leaves -2 with remainder 1, and BigModWord
    // gives 2.
    const unsigned long rr = mpz_fdiv_q_ui(want.v, a.mag.v, w);
    Expect(x, want.v, A.Sign, "BigDivWordInPlace", true);
    if (r != rr) Fault("BigDivWordInPlace remainder");
    TMpz s;
    Signed(a, s.v);
    BigModWord(A, w, r);
    if (r != mpz_fdiv_ui(s.v, w)) Fault("BigModWord");
    x = A;
    // The shifts act on the magnitude and keep the sign, so -5 becomes -2 and not the floor -3.
    BigShiftRightBit(x);
    mpz_fdiv_q_2exp(want.v, a.mag.v, 1);
    Expect(x, want.v, A.Sign, "BigShiftRightBit", true);
    x = A;
    BigShiftRightDigit(x);
    mpz_fdiv_q_2exp(want.v, a.mag.v, 31);
    Expect(x, want.v, A.Sign, "BigShiftRightDigit", true);
    x = A;
    BigShiftLeftDigit(x);
    mpz_mul_2exp(want.v, a.mag.v, 31);
    Expect(x, want.v, A.Sign, "BigShiftLeftDigit", true);
    x = A;
    BigNegate(x);
    // Checked strictly, so negating a zero has to flip its sign byte too.
    Expect(x, a.mag.v, A.Sign == sgnNegative ? sgnPositive : sgnNegative, "BigNegate");
    BigAbs(x);
    Expect(x, a.mag.v, sgnPositive, "BigAbs");
    TBigInt c = Junk(in.Byte());
    BigCopy(A, c);
    Expect(c, a.mag.v, A.Sign, "BigCopy");
    BigCopy(c, c);
    Expect(c, a.mag.v, A.Sign, "BigCopy(x, x)");
    BigFree(c);
    // Freeing must empty the digits but leave the sign byte as it was.
    if (!c.Digits.empty() || c.Sign != A.Sign) Fault("BigFree");
}

void Texts(TReader& in, int) {
    TOperand a;
    Decode(in, 40, nullptr, a);
    g.args = {&a};
    const TBigInt A = Make(a);
    std::string s;
    BigToDecimal(A, s);
    // The minus follows the sign byte and not the value, so a negative zero keeps it in the text
    // and must read back with the negative sign.
    const std::string want = (A.Sign == sgnNegative ? "-" : "") + Dec(a.mag.v);
    if (s != want) Fault("BigToDecimal gave " + s);
    TBigInt x = Junk(in.Byte());
    BigFromDecimal(s, x);
    Expect(x, a.mag.v, A.Sign, "BigFromDecimal");
    // The binary text is that of the magnitude without a sign, so the value read back is expected
    // to be positive.
    BigToBinary(A, s);
    char* bin = mpz_get_str(nullptr, 2, a.mag.v);
    const std::string wantBin(bin);
    // Given a null buffer, mpz_get_str allocates with GMP's own allocator. The string must go back
    // through the matching free function with its full size, the terminator included, after
    // wantBin has copied it.
    void (*freefunc)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &freefunc);
    freefunc(bin, wantBin.size() + 1);
    if (s != wantBin) Fault("BigToBinary gave " + s);
    x = Junk(in.Byte());
    BigFromBinary(s, x);
    Expect(x, a.mag.v, sgnPositive, "BigFromBinary");
}

// A prime of GMP's certain or probable verdict must pass the strong probes.
void Primes(TReader& in, int form) {
    TOperand n;
    Decode(in, 4, nullptr, n);
    mpz_setbit(n.mag.v, 0);
    // mpz_nextprime returns a prime strictly above its argument, so after this step the prime
    // tested is above 9967.
    if (mpz_cmp_ui(n.mag.v, 9967) <= 0) mpz_add_ui(n.mag.v, n.mag.v, 10000);
    mpz_nextprime(n.mag.v, n.mag.v);
    n.sign = sgnPositive;
    g.args = {&n};
    bool prime = false;
    // The second argument varies from 1 to 8 with the form byte; a prime has to be accepted at
    // each setting.
    BigIsProbablePrime(Make(n), 1 + std::uint32_t(form % 8), prime);
    if (!prime) Fault("BigIsProbablePrime called a prime composite");
}

struct TOp {
    const char* name;
    void (*run)(TReader&, int);
};
// Byte 0 modulo the table's length picks the entry, so division gets three of the twelve places.
// Adding or moving an entry changes which operation a stored input runs.
const TOp kOps[] = {
    {"add/sub/compare", AddSub},  {"mul/square", MulSquare}, {"division", Division},     {"division", Division},
    {"division", Division},       {"mulmod/squaremod", Reduced}, {"gcd/inverse", GcdInverse}, {"modexp", ModExp},
    {"montgomery helpers", MontgomeryHelpers}, {"word ops", Words}, {"texts", Texts}, {"probable prime", Primes},
};

}  // namespace

// Runs one input: the first two bytes select the operation and its form, and the rest feeds the
// operands. A mismatch does not return here, so reaching the end means that the checks made
// agreed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TReader in{data, size};
    const TOp& op = kOps[in.Byte() % (sizeof kOps / sizeof kOps[0])];
    const int form = in.Byte();
    g.op = op.name;
    g.form = form;
    // The pointers left by the previous input refer to operands that no longer exist; a fault
    // raised before the new ones are set must not print them.
    g.args.clear();
    op.run(in, form);
    return 0;
}
