#include "cli/ElfRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "aliquot/SmallValue.h"
#include "cli/ConsoleWindow.h"
#include "cli/CycleWatch.h"
#include "cli/ElfFile.h"
#include "cli/ElfRead.h"
#include "control/Latin1Text.h"
#include "control/RunControl.h"

namespace {

// The engine's host for an .elf run: a checkpoint takes a pending signal as
// the request to end; the only lines the engine writes itself, the abort
// lines, go to standard error so that the .elf output stays clean.
struct TElfHost : TEngineHost {
    TElfHost(bool progress, std::FILE* err, volatile std::sig_atomic_t& pending)
        : progress(progress), err(err), pending(pending) {}
    bool progress;
    std::FILE* err;
    volatile std::sig_atomic_t& pending;
    int signalTaken = 0;

    bool Checkpoint() override {
        if (pending != 0) {
            signalTaken = pending;
            pending = 0;
        }
        return signalTaken != 0;
    }
    bool Checkpoint(std::int32_t value) override {
        if (progress) {
            std::fprintf(err, "Iterationen %d\n", static_cast<int>(value));
            std::fflush(err);
        }
        return Checkpoint();
    }
    void AppendLine(const std::string& line) override {
        std::fprintf(err, "%s\n", Utf8FromLatin1(line).c_str());
        std::fflush(err);
    }
    bool WantsDivisorLines() override { return false; }
};

// Where the lines go. Each line reaches its file in one write; a write that
// fails or stops short is cut off again, so the file holds whole lines only.
// The resumed file is synced after every line: a line the run has reported
// is on the disk.
class TLineSink {
public:
    explicit TLineSink(std::FILE* out) : out_(out) {}
    TLineSink(int fd, bool needsNewline) : fd_(fd), needsNewline_(needsNewline) {}

    // 0, or the errno of the failure.
    int Write(const std::string& line) {
        std::string text = (needsNewline_ ? "\n" : "") + line + "\n";
        errno = 0;
        if (out_ != nullptr) {
            if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fflush(out_) != 0)
                return errno != 0 ? errno : EIO;
            return 0;
        }
        struct stat before {};
        if (fstat(fd_, &before) != 0) return errno;
        const ssize_t n = write(fd_, text.data(), text.size());
        if (n != static_cast<ssize_t>(text.size())) {
            const int error = n < 0 ? errno : ENOSPC;
            if (ftruncate(fd_, before.st_size) != 0) return errno;
            return error;
        }
        if (fdatasync(fd_) != 0) return errno;
        needsNewline_ = false;
        return 0;
    }

private:
    std::FILE* out_ = nullptr;
    int fd_ = -1;
    bool needsNewline_ = false;
};

bool IsOne(const TBigInt& x) { return x.Digits[0] == 1 && x.Digits[1] == 1; }

int Refuse(std::FILE* err, const std::string& message) {
    std::fprintf(err, "aliquot-cli: %s\n", message.c_str());
    std::fflush(err);
    return CliExitConversionError;
}

// The start text read as the run reads it: normalised, then its magnitude,
// and 0 as 1.
void StartValueFromText(const std::string& utf8, TBigInt& value) {
    BigFromDecimal(NormaliseStartText(Latin1FromUtf8(utf8)), value);
    BigAbs(value);
    if (value.Digits[0] == 1 && value.Digits[1] == 0) value.Digits[1] = 1;
}

}  // namespace

int RunElf(const TCliOptions& options, std::FILE* out, std::FILE* err,
           volatile std::sig_atomic_t& interruptPending, const TCofactorStage& stage) {
    const bool resume = !options.resumeFile.empty();
    std::int32_t count = 0;
    TBigInt start;
    try {
        count = CountFromText(Latin1FromUtf8(options.countText));
        if (options.hasStart) StartValueFromText(options.startText, start);
    } catch (const EConvertError& error) {
        return Refuse(err, Utf8FromLatin1(error.what()));
    }

    // The file: opened for appending and locked, so that two runs never
    // append to one sequence at once; then checked whole.
    int fd = -1;
    TElfCheck file;
    file.ok = true;
    if (resume) {
        const std::string& name = options.resumeFile;
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return Refuse(err, "cannot open " + name + ": " + std::strerror(errno));
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return Refuse(err, name + " is in use by another run");
        }
        TElfCheckOptions check;
        check.stop = [&interruptPending] { return interruptPending != 0; };
        TElfRead read = ReadElfFile(fd, name, check);
        if (read.Status == TElfReadStatus::Interrupted) {
            close(fd);
            const int signal = interruptPending;
            std::fprintf(err, "aliquot-cli: the check of %s was interrupted\n", name.c_str());
            std::fflush(err);
            return CliExitSignalBase + signal;
        }
        if (read.Status != TElfReadStatus::Ok) {
            close(fd);
            return Refuse(err, read.Message);
        }
        file = std::move(read.Check);
        if (!file.lastComplete) {
            close(fd);
            return Refuse(err, name + ":" + std::to_string(file.terms.size()) +
                                   ": the last line's factorisation is incomplete; this version resumes only "
                                   "from a complete last line");
        }
        if (file.terms.empty() && !options.hasStart) {
            close(fd);
            return Refuse(err, name + " holds no terms yet: give START to begin it");
        }
        if (!file.terms.empty() && options.hasStart &&
            BigCompareAbs(file.terms.front().Value, start) != crEqual) {
            std::string first, given;
            BigToDecimal(file.terms.front().Value, first);
            BigToDecimal(start, given);
            close(fd);
            return Refuse(err, name + " is the sequence of " + first + ", not of " + given);
        }
    }
    TLineSink sink = resume ? TLineSink(fd, !file.endsWithNewline) : TLineSink(out);
    struct TCloser {
        int fd;
        ~TCloser() {
            if (fd >= 0) close(fd);
        }
    } closer{fd};

    TElfHost host(options.progress, err, interruptPending);
    TCycleWatch cycles;
    std::string decimal;
    auto repeats = [&](const TElfTerm& term) {
        BigToDecimal(term.Value, decimal);
        std::int64_t first = 0;
        if (!cycles.Add(decimal, term.Index, first) || !options.stopOnCycle) return false;
        std::fprintf(err, "%s\n", CycleMessage(first, term.Index, "index").c_str());
        std::fflush(err);
        return true;
    };

    // Where the sequence goes on: after the file's last line, or at START.
    TBigInt value;
    std::int64_t index = 0;
    if (!file.terms.empty()) {
        BigCopy(file.terms.front().Value, start);
        bool ended = false;
        for (const TElfTerm& term : file.terms) ended = repeats(term) || ended;
        const TElfTerm& last = file.terms.back();
        ended = ended || IsOne(last.Value) ||
                (last.Index > 0 && BigCompareAbs(last.Value, start) == crEqual);
        if (ended) return 0;  // the sequence is complete: nothing to add
        AliquotFromFactors(last, value);
        index = last.Index + 1;
    } else {
        BigCopy(start, value);
    }

    // Without --resume the memo's terms: at least two, numbered up to COUNT.
    const std::int64_t limit = resume ? count : std::max<std::int64_t>(count, 2);
    TSequenceRun run;
    TElfTerm term;
    for (std::int64_t written = 0; written < limit; ++written, ++index) {
        BigCopy(value, run.Cofactor);
        if (!ComputeNextTerm(run, host, stage)) break;  // the abort lines are out
        term.Index = index;
        BigCopy(value, term.Value);
        FactorsFromDivisorList(run.DivisorList, term.Factors);
        if (const int error = sink.Write(FormatElfLine(term)); error != 0) return ReportWriteError(err, error);

        if (repeats(term) || IsOne(value) || (index > 0 && BigCompareAbs(value, start) == crEqual)) break;
        if (host.Checkpoint()) break;
        BigCopy(run.SigmaProduct, value);
    }
    if (host.signalTaken != 0 || host.Checkpoint()) return CliExitSignalBase + host.signalTaken;
    return 0;
}
