#include "cli/ElfRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "aliquot/Sequence.h"
#include "cli/ConsoleWindow.h"
#include "cli/CycleMessage.h"
#include "cli/ElfFile.h"
#include "control/Latin1Text.h"
#include "control/RunControl.h"

namespace {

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

// The sequence loop's host for an .elf run: each completed step is the line
// of the term it factored; a checkpoint takes a pending signal (or a failed
// write) as the request to end; the only lines the engine writes itself, the
// abort lines, go to standard error so that the .elf output stays clean.
struct TElfHost : TSequenceHost {
    TElfHost(const TCliOptions& options, TLineSink& sink, std::FILE* err, volatile std::sig_atomic_t& pending)
        : options(options), sink(sink), err(err), pending(pending) {}
    const TCliOptions& options;
    TLineSink& sink;
    std::FILE* err;
    volatile std::sig_atomic_t& pending;
    int signalTaken = 0;
    int writeError = 0;

    bool Checkpoint() override {
        if (pending != 0) {
            signalTaken = pending;
            pending = 0;
        }
        return signalTaken != 0 || writeError != 0;
    }
    bool Checkpoint(std::int32_t value) override {
        if (options.progress) {
            std::fprintf(err, "Iterationen %d\n", static_cast<int>(value));
            std::fflush(err);
        }
        return Checkpoint();
    }
    bool StageCheckpoint(const TSplitProgress& progress) override {
        if (options.progress) stageLines.Show(err, progress);
        return Checkpoint();
    }
    TStageLines stageLines;
    void AppendLine(const std::string& line) override {
        std::fprintf(err, "%s\n", Utf8FromLatin1(line).c_str());
        std::fflush(err);
    }
    bool WantsDivisorLines() override { return false; }

    // Index = term number - 1.
    void TermDone(const TSequenceRun& run) override {
        if (writeError == 0) writeError = sink.Write(FormatElfLine(run.TermNumber - 2, run.TermCopy, run.Factors));
    }
    bool StopsOnCycle() override { return options.stopOnCycle; }
    void CycleFound(std::int64_t first, std::int64_t repeat) override {
        std::fprintf(err, "%s\n", CycleMessage(first - 1, repeat - 1, "index").c_str());
        std::fflush(err);
    }
};

int Refuse(std::FILE* err, const std::string& message) {
    std::fprintf(err, "aliquot-cli: %s\n", message.c_str());
    std::fflush(err);
    return CliExitConversionError;
}

bool ReadWhole(int fd, std::string& text) {
    text.clear();
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

}  // namespace

int RunElf(const TCliOptions& options, std::FILE* out, std::FILE* err,
           volatile std::sig_atomic_t& interruptPending, const TCofactorStage& stage) {
    const bool resume = !options.resumeFile.empty();
    std::int32_t count = 0;
    TBigInt start;
    try {
        count = CountFromText(Latin1FromUtf8(options.countText));
        // The start text read as the run reads it.
        if (options.hasStart) StartValueFromText(NormaliseStartText(Latin1FromUtf8(options.startText)), start);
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
        std::string text;
        if (!ReadWhole(fd, text)) {
            const int error = errno;
            close(fd);
            return Refuse(err, "cannot read " + name + ": " + std::strerror(error));
        }
        file = CheckElfText(text);
        if (!file.ok) {
            close(fd);
            return Refuse(err, name + ":" + std::to_string(file.badLine) + ": " + file.reason);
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

    TElfHost host(options, sink, err, interruptPending);
    TSequenceRun run;
    TCycleWatch seen;
    std::string decimal;
    // Where the sequence goes on: after the file's last line (a file whose
    // sequence has ended, or that repeats itself when cycles end a run, has
    // nothing to add), or at START.
    if (!file.terms.empty()) {
        BigCopy(file.terms.front().Value, run.StartValue);
        bool ended = false;
        for (const TElfTerm& term : file.terms) {
            BigToDecimal(term.Value, decimal);
            std::int64_t first = 0;
            if (seen.Add(decimal, term.Index + 1, first) && options.stopOnCycle) {
                host.CycleFound(first, term.Index + 1);
                ended = true;
            }
        }
        const TElfTerm& last = file.terms.back();
        if (ended || EndsSequence(last.Value, last.Index + 1, run.StartValue)) return 0;
        AliquotFromFactors(last, run.Cofactor);
        run.TermNumber = last.Index + 3;
    } else {
        BigCopy(start, run.StartValue);
        BigCopy(start, run.Cofactor);
        run.TermNumber = 2;
    }

    // Without --resume the memo's terms: at least two, numbered up to COUNT,
    // and the factors of the last; with it, COUNT new lines.
    TSequenceCourse course;
    course.FactorLastTerm = true;
    course.LastNumber = resume ? run.TermNumber - 1 + count - 1 : std::max<std::int64_t>(count, 2);
    if (!resume || count > 0) RunTerms(host, run, stage, course, seen);
    if (host.writeError != 0) return ReportWriteError(err, host.writeError);
    if (host.signalTaken != 0 || host.Checkpoint()) return CliExitSignalBase + host.signalTaken;
    return 0;
}
