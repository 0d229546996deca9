// The sieve on one thread and PARI's factorint(N, 4) in alternation on the
// benchmark's semiprimes (bench/qs/QsBenchSupport.h): each round factors
// each number once by each, back to back, so a shared machine's drifting load
// falls on both alike. Prints per number the medians of processor time and
// the median of the rounds' ratios (sieve / PARI).
//
//   qs_vs_pari [DIGITS,DIGITS,... [ROUNDS [INDEX]]]   (default 45,50,55,60 and 5)
// INDEX (0 or 1) takes only that number of each size, so the two can run on
// two cores at once.
#include <pari/pari.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "bench/qs/QsBenchSupport.h"
#include "qs/QsSplit.h"

namespace {

double ProcessCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Processor seconds of one factorisation by the sieve on one thread; < 0 when it failed.
double Sieve(const TBigInt& n) {
    TQsRequest request;
    request.Threads = 1;
    TBigInt factor;
    TQsBenchHost host;
    const double c0 = ProcessCpu();
    const TSplitOutcome outcome = QsSplit(n, request, host, factor);
    const double t = ProcessCpu() - c0;
    return outcome == spFactor ? t : -1;
}

double Pari(const std::string& text) {
    const pari_sp top = avma;
    const double c0 = ProcessCpu();
    GEN f = factorint(strtoi(text.c_str()), 4);   // 4: no rho, so MPQS after the curves
    const double t = ProcessCpu() - c0;
    const bool two = lg(gel(f, 1)) == 3;
    set_avma(top);
    return two ? t : -1;
}

}  // namespace

int main(int argc, char** argv) {
    pari_init_opts(std::size_t{64} << 20, 1ul << 20, INIT_DFTm | INIT_noINTGMPm);
    paristack_setsize(std::size_t{64} << 20, std::size_t{1} << 31);
    std::vector<unsigned> sizes;
    std::stringstream list(argc > 1 ? argv[1] : "45,50,55,60");
    for (std::string d; std::getline(list, d, ',');) sizes.push_back(static_cast<unsigned>(std::atoi(d.c_str())));
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int only = argc > 3 ? std::atoi(argv[3]) : -1;
    std::printf("number   PARI cpu s   sieve cpu s   ratio (median of %d rounds)\n", rounds);
    for (unsigned digits : sizes)
        for (unsigned index = 0; index < 2; ++index) {
            if (only >= 0 && index != static_cast<unsigned>(only)) continue;
            const TBigInt n = BenchSemiprime(digits, index);
            std::string text;
            BigToDecimal(n, text);
            std::vector<double> ours, theirs, ratio;
            for (int r = 0; r < rounds; ++r) {
                const double a = Sieve(n), b = Pari(text);
                if (a < 0 || b < 0) {
                    std::printf("%ud/%u: no factor (%s)\n", digits, index, a < 0 ? "sieve" : "PARI");
                    return 1;
                }
                ours.push_back(a);
                theirs.push_back(b);
                ratio.push_back(a / b);
            }
            std::printf("%3ud/%u   %9.3f   %11.3f   %6.3f\n", digits, index, Median(theirs), Median(ours), Median(ratio));
            std::fflush(stdout);
        }
    pari_close();
    return 0;
}
