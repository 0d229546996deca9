// What one run shares between the click handler, the sequence loop, the two
// factoring stages and the factor search: the run flag, the run's working
// record and the window operations through which the engine reaches the window.
//
// Everything here lives on the one user-interface thread; nothing is locked.
// The engine only ever reads Stopped; the click protocol writes it.
#pragma once

#include <cstdint>
#include <string>

#include "bigint/BigInt.h"

// True: no run is active, or the active run has been asked to end.
// False before the window exists; window creation sets it to True.
inline bool Stopped = false;

// The working state of one run. Created when the run starts, released when it
// ends (normally or through an error); a nested run has a record of its own.
struct TSequenceRun {
    TBigInt StartValue;      // magnitude of the parsed start text, never 0
    TBigInt Cofactor;        // current term at the start of a step; divided down by the step
    TBigInt TermCopy;        // the term as it was at the start of the step
    TBigInt SigmaProduct;    // product of the prime-power sums; s(n) at the end of a step
    std::string DivisorList; // "p, " per division, in the order of the divisions
    TBigInt Factor;          // the prime being divided out
    TBigInt RhoConstant;     // additive constant of the factor search; empty until first set
    std::int32_t TermNumber = 1;
    std::int32_t TermCount = 0;
    std::int32_t BatchCounter = 0;  // counted by the factor search, shown on Label2
};

// The window as the run logic sees it. The Qt window, the terminal front end
// and the test harness each implement it.
class TWindowOps {
public:
    virtual ~TWindowOps() = default;
    virtual std::string Edit1Text() = 0;            // whole text as typed, 8-bit
    virtual std::string Edit2Text() = 0;
    virtual bool CheckBox1Checked() = 0;            // state at the moment of the call
    virtual void SetButton1Caption(const std::string& caption) = 0;
    virtual void SetLabel2Caption(const std::string& caption) = 0;
    virtual void ClearMemo() = 0;
    virtual void AppendLine(const std::string& line) = 0;  // a tab stays a tab
    // Handle every message queued now; a queued click runs the click handler nested.
    virtual void ProcessMessages() = 0;
    // The platform's report of an error that left a handler; the program goes on.
    virtual void ReportError(const std::string& message) = 0;
};
