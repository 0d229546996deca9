// aliquot-cli --elf, --resume and --info: the sequence as .elf lines (or the
// memo's lines with info columns), driven term by term by the engine's own
// sequence loop with the chosen cofactor stage.
#pragma once

#include <csignal>
#include <cstdio>

#include "aliquot/Sequence.h"
#include "cli/CliArguments.h"

// --elf prints the same terms the memo lines would show, each with its
// factorisation, index = term number - 1 (a term 0, which has none, is left
// out: the line of 1 ends the sequence). --resume checks the file, completes
// an incomplete last line in place, then appends COUNT new lines to it, and
// says what it did. Without --elf (--info on the memo's lines) each term line
// gets the info columns. Every run ends with its end line on err. Returns the
// exit status.
int RunElf(const TCliOptions& options, std::FILE* out, std::FILE* err,
           volatile std::sig_atomic_t& interruptPending, const TCofactorStage& stage);
