// The file a --resume run goes on from: opened for appending and locked, so
// that two runs never append to one sequence at once, then read and checked
// whole, and held against START.
#pragma once

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "bigint/BigInt.h"
#include "cli/ElfFile.h"

// The open, locked and checked file (fd -1 and no terms without --resume).
// Its descriptor is closed, and the lock let go, when the record goes.
struct TResumeFile {
    int fd = -1;
    TElfCheck check;
    std::string text;  // the file as read

    TResumeFile() = default;
    TResumeFile(const TResumeFile&) = delete;
    TResumeFile& operator=(const TResumeFile&) = delete;
    ~TResumeFile() { Close(); }
    void Close();

    // A last line whose factorisation stops short is the term to go on
    // from: its line is written again, complete, in its place.
    bool Completing() const { return !check.terms.empty() && !check.lastComplete; }
};

// "aliquot-cli: MESSAGE" on err; the exit status of a refused run.
int RefuseRun(std::FILE* err, const std::string& message);

// Opens, locks, reads and checks the file name into file. A file without terms
// needs START; a file with terms must begin at START when it is given. Returns
// nothing when the run may go on, or, when it may not, the exit status after
// the reason on err (the file closed before the reason is given). A pending
// signal ends the check.
std::optional<int> OpenResumeFile(const std::string& name, bool hasStart, const TBigInt& start, std::FILE* err,
                                  volatile std::sig_atomic_t& interruptPending, TResumeFile& file);
