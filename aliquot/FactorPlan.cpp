#include "aliquot/FactorPlan.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <typeinfo>

#include "aliquot/PerfectPower.h"
#include "aliquot/SmallValue.h"
#include "ecm/EcmLaneArith.h"
#include "ecm/EcmLanes.h"
#include "ecm/EcmSchedule.h"
#include "ecm/EcmSplit.h"
#include "factor/FactorRho.h"
#include "qs/QsSplit.h"

namespace {

// Measured on this machine (15 cores): whole runs traced per stage and piece
// size (bench/aliquot/plan_trace) give how often each stage splits the pieces
// a sequence really has, bench/aliquot/plan_table the sieve's time beside the
// curve levels' and the threads that pay at each size. Below 30 digits a few
// curves at a small B1 split a piece in a millisecond or two where the
// sieve's setup alone takes several. From 30 digits the 15-digit curves come
// first: the short search leaves factors of 8 digits and more, and on the
// pieces of 276's first 570 terms those curves split 60 of 69 of 30 to 44
// digits and 23 of 31 of 45 to 54 digits, each call costing a fraction of a
// sieve. The sieve pays for no more than 4 threads below 40 digits and 8
// below 55; the 20-digit curves pay from 55 digits on one thread and on 15,
// the 25-digit ones from 65 digits on 15 threads and past 70 on one.
//
// The short search's budget (plan_table rho, balanced semiprimes, one
// thread): up to 19 digits a piece fits one 64-bit word, a step costs about
// 10 ns and the search splits a balanced piece of 18 digits in a median of
// 26 000 steps (0.27 ms), where the quick curves and the sieve behind them
// take 0.34 ms; from 20 digits steps cost more and the search needs 100 000
// and more (1.8 ms), the curves 0.4 ms. So a piece below 20 digits (each
// fits one word) keeps the search for 2^16 steps, a larger one for 2^14
// before the curves.
const std::vector<TPlanRow> Table = {
    {0, 1u << 16, 300, 400, 0, 1, 1, 0},
    {20, 1u << 14, 300, 400, 0, 1, 1, 0},
    {30, 1u << 14, 0, 0, 15, 0, 4, 0},
    {40, 1u << 15, 0, 0, 15, 0, 8, 0},
    {55, 1u << 15, 0, 0, 20, 0, 0, 0},
    {60, 1u << 16, 0, 0, 20, 0, 0, 0},
    {65, 1u << 16, 0, 0, 20, 0, 0, 25},
    {75, 1u << 16, 0, 0, 25, 0, 0, 0},
};

// Curves run in groups of eight vector lanes where the processor has them:
// a level of fewer curves than the threads' lanes takes as long as one that
// fills them, so the plan fills them.
std::uint64_t WideCurves(std::uint64_t curves, std::uint32_t threads) {
    const std::uint64_t perThread = elliptic::EcmHasIfma() ? elliptic::kLanes : 1;
    return std::max<std::uint64_t>(curves, perThread * threads);
}

// A splitter's host seen through the plan: every checkpoint gets the piece's
// digits and the elapsed time, and a budget of search steps ends the short
// search at its first checkpoint past it (which then is no abort).
class TPlanHost : public TSplitHost {
public:
    TPlanHost(TSplitHost& host, std::uint32_t digits) : host_(host), digits_(digits) {}
    bool Checkpoint(const TSplitProgress& progress) override {
        TSplitProgress shown = progress;
        shown.Digits = digits_;
        shown.Elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        if (host_.Checkpoint(shown)) {
            aborted_ = true;
            return true;
        }
        return trace_ != nullptr && trace_->steps >= stepBudget_;
    }
    void Budget(TRhoTrace* trace, std::uint64_t steps) {
        trace_ = trace;
        stepBudget_ = std::int64_t(steps);
    }
    bool Aborted() const { return aborted_; }

private:
    using Clock = std::chrono::steady_clock;
    TSplitHost& host_;
    std::uint32_t digits_;
    Clock::time_point start_ = Clock::now();
    TRhoTrace* trace_ = nullptr;
    std::int64_t stepBudget_ = 0;
    bool aborted_ = false;
};

TSplitOutcome ShortRho(const TBigInt& n, std::uint64_t steps, TPlanHost& host, TBigInt& factor, TBigInt* constant) {
    TRhoTrace trace;
    host.Budget(&trace, steps);
    TRhoHost rhoHost(host);
    std::int32_t counter = 0;
    TBigInt one;
    if (constant == nullptr) {
        SetSmall(one, 1);
        constant = &one;
    }
    const TRhoOutcome outcome = SearchFactorRho(n, counter, *constant, factor, rhoHost, trace);
    host.Budget(nullptr, 0);
    if (outcome == roFactor) return spFactor;
    if (outcome == roAborted && host.Aborted()) return spAborted;
    return spNothing;   // past the budget, or judged prime (the worklist tests afresh)
}

}  // namespace

const std::vector<TPlanRow>& PlanTable() { return Table; }

const TPlanRow& PlanRowFor(std::uint32_t digits, const std::vector<TPlanRow>& table) {
    const TPlanRow* row = &table.front();
    for (const TPlanRow& r : table)
        if (r.Digits <= digits) row = &r;
    return *row;
}

namespace {

// Runs one stage, and traces it when the options ask for it.
template <class Stage>
TSplitOutcome Traced(const TPlanOptions& options, TPlanStep::TKind kind, std::uint32_t digits,
                     std::uint32_t threads, Stage&& stage) {
    if (options.Trace == nullptr) return stage();
    const auto start = std::chrono::steady_clock::now();
    const TSplitOutcome outcome = stage();
    TPlanStep step;
    step.Kind = kind;
    step.Digits = digits;
    step.Threads = threads;
    step.Outcome = outcome;
    step.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    options.Trace->push_back(step);
    return outcome;
}

}  // namespace

TPlanRun& PlanRunOf(TSequenceRun& run) {
    // Asked once per term: the exact type's test is cheaper than a cast
    // through the hierarchy.
    if (TStageState* state = run.StageState.get(); state != nullptr && typeid(*state) == typeid(TPlanRun))
        return static_cast<TPlanRun&>(*state);
    auto made = std::make_unique<TPlanRun>();
    TPlanRun& kept = *made;
    run.StageState = std::move(made);
    return kept;
}

TSplitOutcome SplitByPlan(const TBigInt& n, TSplitHost& host, TBigInt& factor, const TPlanOptions& options,
                          TPlanRun* shared, TBigInt* constant) {
    const std::uint32_t digits = BigDecimalDigits(n);
    const TPlanRow& row = PlanRowFor(digits, options.Table != nullptr ? *options.Table : Table);
    TPlanHost planHost(host, digits);

    TSplitOutcome outcome = Traced(options, TPlanStep::skRho, digits, 1,
                                   [&] { return ShortRho(n, row.RhoSteps, planHost, factor, constant); });
    if (outcome != spNothing) return outcome;
    outcome = Traced(options, TPlanStep::skRoot, digits, 1,
                     [&] { return PerfectPowerRoot(n, factor) ? spFactor : spNothing; });
    if (outcome != spNothing) return outcome;
    const std::uint32_t threads =
        options.Threads != 0 ? options.Threads : std::max(1u, std::thread::hardware_concurrency());
    const auto limit = [threads](std::uint32_t most) { return most != 0 ? std::min(threads, most) : threads; };
    const std::uint32_t curveThreads = limit(row.CurveThreads);
    TWorkerPool* pool = nullptr;
    TEcmPlanCache* plans = nullptr;
    if (shared) {
        if (!shared->Pool) shared->Pool = std::make_unique<TWorkerPool>(threads);
        pool = shared->Pool.get();
        plans = &shared->Plans;
    }
    const auto curves = [&](std::uint64_t count, std::uint64_t B1) {
        TEcmRequest request = EcmRequestCurves(count, B1, curveThreads);
        request.Pool = pool;
        request.Plans = plans;
        // the run's cache holds its plans and frees them with the run; none
        // stays in the process after it (the window runs again and again)
        request.KeptPlans = false;
        return request;
    };
    if (row.QuickCurves > 0) {
        outcome = Traced(options, TPlanStep::skQuickCurves, digits, curveThreads,
                         [&] { return EcmSplit(n, curves(row.QuickCurves, row.QuickB1), planHost, factor); });
        if (outcome != spNothing) return outcome;
    }
    const std::uint32_t ecmDigits =
        curveThreads >= PoolThreads && row.PoolEcmDigits != 0 ? row.PoolEcmDigits : row.EcmDigits;
    if (ecmDigits > 0) {
        for (const elliptic::TEcmLevel& level : elliptic::EcmScheduleFor(ecmDigits)) {
            TEcmRequest request = curves(WideCurves(level.Curves, curveThreads), level.B1);
            request.B2 = level.B2;
            outcome = Traced(options, TPlanStep::skCurves, digits, curveThreads,
                             [&] { return EcmSplit(n, request, planHost, factor); });
            if (outcome != spNothing) return outcome;
        }
    }
    const std::uint32_t sieveThreads = limit(row.SieveThreads);
    TQsRequest request;
    request.Threads = sieveThreads;
    request.Pool = pool;
    return Traced(options, TPlanStep::skSieve, digits, sieveThreads,
                  [&] { return QsSplit(n, request, planHost, factor); });
}

namespace {

// The engine's rounds and constants (EngineRounds): a term whose pieces all
// fall to the short search is then worked exactly as the engine's own stage
// works it, step for step. The cofactor's primes are entered ascending. Made
// once per run and kept in the run's record, which outlives it: the
// splitters hold the run and the plan's record by reference.
TWorkPlan FastWorkPlan(const TPlanOptions& options, TSequenceRun& run, TPlanRun& kept) {
    const auto whole = [options, &run, &kept](const TBigInt& n, TSplitHost& h, TBigInt& factor, TBigInt& constant) {
        const TSplitOutcome outcome = SplitByPlan(n, h, factor, options, &kept, &constant);
        if (outcome != spNothing) return outcome;
        // The last resort never gives up on a composite, should the sieve
        // ever end without a factor.
        TBigInt copy;
        BigCopy(constant, copy);
        return SplitByRho(n, h, factor, run.BatchCounter, copy);
    };
    const auto piece = [options, &kept](const TBigInt& n, TSplitHost& h, TBigInt& factor, TBigInt& constant) {
        return SplitByPlan(n, h, factor, options, &kept, &constant);
    };
    TWorkPlan plan = EngineRounds(run, whole, piece);
    plan.showsStages = true;
    plan.primesAscending = true;
    plan.pieces.push_back([&run](const TBigInt& n, TSplitHost& h, TBigInt& factor) {
        TBigInt constant;
        SetSmall(constant, 1);
        return SplitByRho(n, h, factor, run.BatchCounter, constant);
    });
    return plan;
}

}  // namespace

TCofactorStage FastPlanStage(const TPlanOptions& options) {
    return [options](TSequenceRun& run, TEngineHost& host) {
        TPlanRun& kept = PlanRunOf(run);
        if (!kept.Work.whole) kept.Work = FastWorkPlan(options, run, kept);
        return WorkCofactor(run, host, kept.Work);
    };
}
