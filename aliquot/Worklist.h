// One routine works a term's cofactor (what trial division left) down to
// confirmed primes, whichever splitters it is given: the engine's own stage
// (Pollard-Brent's search) and the fast stage (a factoriser, the search as
// its fallback) are two plans for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bigint/BigInt.h"
#include "run/EngineHost.h"
#include "run/RunState.h"
#include "run/Splitter.h"

// A splitter as the worklist calls it, with the contract of run/Splitter.h:
// n odd, composite, free of primes up to 10000; on spFactor, factor is a
// proper divisor, not known to be prime.
using TSplitter = std::function<TSplitOutcome(const TBigInt& n, TSplitHost& host, TBigInt& factor)>;

struct TWorkPlan {
    // Splits the whole cofactor once per round; the primes of its factor are
    // found with `pieces`, and what is left of the cofactor waits for the next
    // round. Empty: the whole cofactor is a piece like any other, all in one
    // round.
    TSplitter whole;
    // Tried in turn on each composite piece; spNothing hands the piece to the
    // next. When every one passes, the piece is tested afresh and tried again,
    // so the last must not give up on a composite (the search does not).
    std::vector<TSplitter> pieces;
    // After every round: RhoConstant := SigmaProduct (the search's rule for
    // its constant).
    bool constantFollowsSigma = false;
    // The cofactor's primes entered in ascending order, each at its place
    // among those of the rounds before (and so also when the run ends
    // midway); otherwise each round's ascending after the round before's.
    bool primesAscending = false;
    // Every checkpoint of the splitters goes to the host as a stage
    // checkpoint (the fast mode's display); otherwise a rho progress point
    // shows its batch count and every other checkpoint shows nothing.
    bool showsStages = false;
};

// Until run.Cofactor is 1: a cofactor confirmed prime is the last prime
// (entered as it is; the cofactor keeps that value); otherwise a round splits
// it and finds the distinct primes of what it split off, each piece confirmed
// with ConfirmPrime or handed to the splitters, and enters them in ascending
// order (primesAscending: at their places among all the cofactor's), each
// divided out of the cofactor with its full multiplicity, into run.Factors
// and run.SigmaProduct. Returns false when a checkpoint asked the
// run to end: then "Abbruch" and "Restzahl = <cofactor>" are written, the
// cofactor holding everything not yet entered.
bool WorkCofactor(TSequenceRun& run, TEngineHost& host, const TWorkPlan& plan);

// A splitter's host as the search's host: the search only asks checkpoints,
// each shown as a rho stage with its batch count.
class TRhoHost : public TEngineHost {
public:
    explicit TRhoHost(TSplitHost& host) : host_(host) {}
    bool Checkpoint() override { return Checkpoint(0); }
    bool Checkpoint(std::int32_t batches) override {
        TSplitProgress progress;
        progress.Stage = TSplitProgress::stRho;
        progress.Batches = batches;
        return host_.Checkpoint(progress);
    }
    void AppendLine(const std::string&) override {}
    bool WantsDivisorLines() override { return false; }

private:
    TSplitHost& host_;
};

// Pollard-Brent's search (factor/FactorRho.h) on the batch counter and the
// constant it is given, both updated as the search updates them. The search
// never gives up on a composite; a piece it finds prime gives spNothing.
TSplitOutcome SplitByRho(const TBigInt& n, TSplitHost& host, TBigInt& factor, std::int32_t& counter,
                         TBigInt& constant);
