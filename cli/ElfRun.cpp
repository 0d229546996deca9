#include "cli/ElfRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "aliquot/Sequence.h"
#include "cli/ConsoleWindow.h"
#include "cli/CycleMessage.h"
#include "cli/ElfFile.h"
#include "cli/ElfResume.h"
#include "cli/ProgressLine.h"
#include "cli/RunEnd.h"
#include "cli/TermInfo.h"
#include "control/Latin1Text.h"
#include "control/RunControl.h"

namespace {

// Where the lines go. Each line reaches its file in one write; a write that
// fails or stops short is undone again, so the file holds whole lines only.
// The resumed file is synced after every line: a line the run has reported
// is on the disk. New lines end as the file's first line does (CRLF or LF).
// The first line may replace the file's incomplete last line: it is written
// over that line's bytes and the file cut after it, and on a failed write
// the old bytes are put back.
class TLineSink {
public:
    explicit TLineSink(std::FILE* out) : out_(out) {}
    TLineSink(int fd, bool needsNewline, bool crlf) : fd_(fd), needsNewline_(needsNewline), eol_(crlf ? "\r\n" : "\n") {}

    // The first line written takes the place of the text from offset on,
    // which is oldTail.
    void ReplaceTail(std::size_t offset, std::string oldTail) {
        replacing_ = true;
        tailOffset_ = static_cast<off_t>(offset);
        oldTail_ = std::move(oldTail);
        needsNewline_ = false;
    }

    // 0, or the errno of the failure.
    int Write(const std::string& line) {
        std::string text = (needsNewline_ ? eol_ : "") + line + eol_;
        errno = 0;
        if (out_ != nullptr) {
            if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fflush(out_) != 0)
                return errno != 0 ? errno : EIO;
            return 0;
        }
        if (replacing_) return WriteOverTail(text);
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
    // Positioned writes need the descriptor without O_APPEND for a moment.
    int WriteOverTail(const std::string& text) {
        const int flags = fcntl(fd_, F_GETFL);
        if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_APPEND) != 0) return errno;
        int error = 0;
        const ssize_t n = pwrite(fd_, text.data(), text.size(), tailOffset_);
        if (n != static_cast<ssize_t>(text.size())) {
            error = n < 0 ? errno : ENOSPC;
            // Put the old line back as it was.
            if (pwrite(fd_, oldTail_.data(), oldTail_.size(), tailOffset_) != static_cast<ssize_t>(oldTail_.size()) ||
                ftruncate(fd_, tailOffset_ + static_cast<off_t>(oldTail_.size())) != 0)
                error = errno != 0 ? errno : error;
        } else if (ftruncate(fd_, tailOffset_ + static_cast<off_t>(text.size())) != 0 || fdatasync(fd_) != 0) {
            error = errno;
        }
        fcntl(fd_, F_SETFL, flags);
        if (error == 0) replacing_ = false;
        return error;
    }

    std::FILE* out_ = nullptr;
    int fd_ = -1;
    bool needsNewline_ = false;
    std::string eol_ = "\n";
    bool replacing_ = false;
    off_t tailOffset_ = 0;
    std::string oldTail_;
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
    bool memo = false;            // the memo's lines with --info columns, not .elf lines
    std::int64_t firstIndex = 0;  // the index of term number 1
    std::int64_t linesWritten = 0;
    TRunEnd end{options.elf ? "index" : "term"};
    std::string decimal;

    bool Checkpoint() override {
        if (options.progress) CliProgress().Refresh();
        if (pending != 0) {
            signalTaken = pending;
            pending = 0;
        }
        return signalTaken != 0 || writeError != 0;
    }
    bool Checkpoint(std::int32_t value) override {
        if (options.progress) CliProgress().Stage("rho batch " + std::to_string(value));
        return Checkpoint();
    }
    bool StageCheckpoint(const TSplitProgress& progress) override {
        if (options.progress) ShowStageProgress(progress);
        return Checkpoint();
    }
    void AppendLine(const std::string& line) override {
        CliProgress().Clear();
        if (memo) {
            if (writeError == 0) writeError = sink.Write(Utf8FromLatin1(line));
            return;
        }
        std::fprintf(err, "%s\n", Utf8FromLatin1(line).c_str());
        std::fflush(err);
    }
    bool WantsDivisorLines() override { return false; }

    // Index = term number - 1, the terms numbered from the first line's
    // index on.
    void TermDone(const TSequenceRun& run) override {
        if (writeError != 0) return;
        const std::int64_t index = run.TermNumber - 2 + firstIndex;
        BigToDecimal(run.TermCopy, decimal);
        CliProgress().Clear();
        if (memo) {  // the memo's term line with the info columns
            writeError = sink.Write(std::to_string(index + 1) + "\t" + decimal + "\t" +
                                    TermInfoColumns(run.TermCopy, run.Factors));
        } else {
            writeError = sink.Write(FormatElfLine(index, run.TermCopy, run.Factors));
        }
        if (writeError != 0) return;
        ++linesWritten;
        end.Add(decimal, memo ? index + 1 : index);
        if (options.info && !memo) ShowInfo(err, index, run.TermCopy, run.Factors);
        BigToDecimal(run.SigmaProduct, decimal);
        if (options.progress) CliProgress().TermStarted(memo ? "term" : "index", memo ? index + 2 : index + 1, decimal.size());
    }
    bool StopsOnCycle() override { return options.stopOnCycle; }
    void CycleFound(std::int64_t first, std::int64_t repeat) override {
        CliProgress().Clear();
        std::fprintf(err, "%s\n", CycleMessage(first - 1 + firstIndex, repeat - 1 + firstIndex, "index").c_str());
        std::fflush(err);
    }
};

// COUNT, and START read as the run reads it. Returns nothing when both read,
// or the exit status after the reason on err.
std::optional<int> ReadCountAndStart(const TCliOptions& options, std::FILE* err, std::int32_t& count, TBigInt& start) {
    try {
        count = CountFromText(Latin1FromUtf8(options.countText));
        if (options.hasStart) StartValueFromText(NormaliseStartText(Latin1FromUtf8(options.startText)), start);
    } catch (const EConvertError& error) {
        return RefuseRun(err, Utf8FromLatin1(error.what()));
    }
    return std::nullopt;
}

// The end tracker and the cycle watch take the file's complete terms, each
// numbered from the file's first line. True when they repeat themselves and
// cycles end the run (the cycle's message given).
bool ReplayFileTerms(const TElfCheck& file, std::size_t known, TElfHost& host, TCycleWatch& seen) {
    const std::int64_t offset = file.terms.front().Index;
    bool cycled = false;
    std::string decimal;
    for (std::size_t i = 0; i < known; ++i) {
        const TElfTerm& term = file.terms[i];
        BigToDecimal(term.Value, decimal);
        host.end.Add(decimal, term.Index);
        std::int64_t first = 0;
        if (seen.Add(decimal, term.Index - offset + 1, first) && host.options.stopOnCycle) {
            host.CycleFound(first, term.Index - offset + 1);
            cycled = true;
        }
    }
    return cycled;
}

// Where the sequence goes on: after the file's last line, at its incomplete
// last line, or at START. Terms are numbered from the file's first line,
// whatever its index. False when there is nothing to add: the file's sequence
// has ended, or repeats itself when cycles end a run.
bool PlaceRun(const TResumeFile& file, const TBigInt& start, TElfHost& host, TSequenceRun& run, TCycleWatch& seen) {
    const std::vector<TElfTerm>& terms = file.check.terms;
    if (terms.empty()) {
        BigCopy(start, run.StartValue);
        BigCopy(start, run.Cofactor);
        run.TermNumber = 2;
        return true;
    }
    BigCopy(terms.front().Value, run.StartValue);
    const std::int64_t offset = terms.front().Index;
    host.firstIndex = offset;
    const bool completing = file.Completing();
    const bool cycled = ReplayFileTerms(file.check, terms.size() - (completing ? 1 : 0), host, seen);
    const TElfTerm& last = terms.back();
    if (completing) {
        BigCopy(last.Value, run.Cofactor);
        run.TermNumber = last.Index - offset + 2;
        return true;
    }
    if (cycled || EndsSequence(last.Value, last.Index - offset + 1, run.StartValue)) return false;
    AliquotFromFactors(last, run.Cofactor);
    run.TermNumber = last.Index - offset + 3;
    return true;
}

// Without --resume the memo's terms: at least two, numbered up to COUNT, and
// the factors of the last; with it, COUNT new lines (after the completed one).
TSequenceCourse CourseOf(bool resume, std::int32_t count, bool completing, const TSequenceRun& run) {
    TSequenceCourse course;
    course.FactorLastTerm = true;
    course.LastNumber =
        resume ? run.TermNumber - 1 + count - 1 + (completing ? 1 : 0) : std::max<std::int64_t>(count, 2);
    return course;
}

void ShowFirstTerm(const TElfHost& host, const TSequenceRun& run) {
    std::string decimal;
    BigToDecimal(run.Cofactor, decimal);
    CliProgress().TermStarted(host.memo ? "term" : "index", run.TermNumber - 1 + (host.memo ? 0 : host.firstIndex - 1),
                              decimal.size());
}

// A run from the start 1 goes on to 0, which the memo shows and the .elf
// lines, ending at 1, do not; the end line counts it either way.
void AddZeroAfterOne(TElfHost& host, const TResumeFile& file, const TSequenceRun& run) {
    if (host.writeError != 0 || host.signalTaken != 0 || host.linesWritten != 1 || !file.check.terms.empty() ||
        !BigIsOne(run.StartValue))
        return;
    if (host.memo) host.writeError = host.sink.Write(std::to_string(run.TermNumber - 1) + "\t0\t1\tnone");
    if (host.writeError == 0) host.end.Add("0", host.memo ? run.TermNumber - 1 : run.TermNumber - 2 + host.firstIndex);
}

// The end line, and for a resumed file what was done to it.
void ShowEnd(std::FILE* err, TElfHost& host, TRunStop stop, const TResumeFile& file) {
    CliProgress().Clear();
    std::fprintf(err, "aliquot-cli: %s\n", host.end.Message(stop).c_str());
    if (!host.options.resumeFile.empty()) {
        const std::size_t checked = file.check.terms.size();
        const bool completed = file.Completing() && host.linesWritten > 0;
        const std::int64_t added = host.linesWritten - (completed ? 1 : 0);
        std::fprintf(err, "aliquot-cli: %s: %zu %s checked, %s%lld %s added\n", host.options.resumeFile.c_str(),
                     checked, checked == 1 ? "line" : "lines", completed ? "the last completed, " : "",
                     static_cast<long long>(added), added == 1 ? "line" : "lines");
    }
    std::fflush(err);
}

// After the loop: a failed write, then an abort, outranks the sequence's own
// end. Returns the exit status.
int EndRun(std::FILE* err, TElfHost& host, const TResumeFile& file) {
    if (host.writeError != 0) {
        const int status = ReportWriteError(err, host.writeError);
        ShowEnd(err, host, TRunStop::WriteError, file);
        return status;
    }
    if (host.signalTaken != 0 || host.Checkpoint()) {
        ShowEnd(err, host, TRunStop::Aborted, file);
        return CliExitSignalBase + host.signalTaken;
    }
    ShowEnd(err, host, TRunStop::ByItself, file);
    return 0;
}

}  // namespace

int RunElf(const TCliOptions& options, std::FILE* out, std::FILE* err,
           volatile std::sig_atomic_t& interruptPending, const TCofactorStage& stage) {
    std::int32_t count = 0;
    TBigInt start;
    if (const auto refused = ReadCountAndStart(options, err, count, start)) return *refused;
    const bool resume = !options.resumeFile.empty();
    TResumeFile file;
    if (resume) {
        if (const auto refused = OpenResumeFile(options.resumeFile, options.hasStart, start, err, interruptPending, file))
            return *refused;
    }
    TLineSink sink = resume ? TLineSink(file.fd, !file.check.endsWithNewline, file.check.crlf) : TLineSink(out);
    if (file.Completing()) sink.ReplaceTail(file.check.lastLineOffset, file.text.substr(file.check.lastLineOffset));

    TElfHost host(options, sink, err, interruptPending);
    host.memo = !options.elf;
    TSequenceRun run;
    TCycleWatch seen;
    if (!PlaceRun(file, start, host, run, seen)) {
        ShowEnd(err, host, TRunStop::ByItself, file);
        return 0;
    }
    if (options.progress) ShowFirstTerm(host, run);
    if (!resume || count > 0) RunTerms(host, run, stage, CourseOf(resume, count, file.Completing(), run), seen);
    AddZeroAfterOne(host, file, run);
    return EndRun(err, host, file);
}
