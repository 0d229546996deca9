// aliquot-cli --elf and --resume: the sequence as .elf lines, driven term by
// term by the engine's own sequence loop with the chosen cofactor stage.
#pragma once

#include <csignal>
#include <cstdio>

#include "aliquot/Sequence.h"
#include "cli/CliArguments.h"

// --elf prints the same terms the memo lines would show, each with its
// factorisation, index = term number - 1 (a term 0, which has none, is left
// out: the line of 1 ends the sequence). --resume checks the file, then
// appends COUNT new lines to it. Returns the exit status.
int RunElf(const TCliOptions& options, std::FILE* out, std::FILE* err,
           volatile std::sig_atomic_t& interruptPending, const TCofactorStage& stage);
