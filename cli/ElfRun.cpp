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
#include "cli/ElfRead.h"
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

int Refuse(std::FILE* err, const std::string& message) {
    std::fprintf(err, "aliquot-cli: %s\n", message.c_str());
    std::fflush(err);
    return CliExitConversionError;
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
    std::string text;  // the file as read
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
        text = std::move(read.Text);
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
    // A last line whose factorisation stops short is the term to go on
    // from: its line is written again, complete, in its place.
    const bool completing = !file.terms.empty() && !file.lastComplete;
    TLineSink sink = resume ? TLineSink(fd, !file.endsWithNewline, file.crlf) : TLineSink(out);
    if (completing) sink.ReplaceTail(file.lastLineOffset, text.substr(file.lastLineOffset));
    struct TCloser {
        int fd;
        ~TCloser() {
            if (fd >= 0) close(fd);
        }
    } closer{fd};

    TElfHost host(options, sink, err, interruptPending);
    host.memo = !options.elf;
    TSequenceRun run;
    TCycleWatch seen;
    std::string decimal;
    // After the run: the end line, and for a resumed file what was done to it.
    auto finish = [&](TRunStop stop) {
        CliProgress().Clear();
        std::fprintf(err, "aliquot-cli: %s\n", host.end.Message(stop).c_str());
        if (resume) {
            const std::int64_t added = host.linesWritten - (completing && host.linesWritten > 0 ? 1 : 0);
            std::fprintf(err, "aliquot-cli: %s: %zu %s checked, %s%lld %s added\n", options.resumeFile.c_str(),
                         file.terms.size(), file.terms.size() == 1 ? "line" : "lines",
                         completing && host.linesWritten > 0 ? "the last completed, " : "",
                         static_cast<long long>(added), added == 1 ? "line" : "lines");
        }
        std::fflush(err);
    };
    // Where the sequence goes on: after the file's last line (a file whose
    // sequence has ended, or that repeats itself when cycles end a run, has
    // nothing to add), at its incomplete last line, or at START. Terms are
    // numbered from the file's first line, whatever its index.
    if (!file.terms.empty()) {
        BigCopy(file.terms.front().Value, run.StartValue);
        const std::int64_t offset = file.terms.front().Index;
        host.firstIndex = offset;
        bool ended = false;
        const std::size_t known = file.terms.size() - (completing ? 1 : 0);
        for (std::size_t i = 0; i < known; ++i) {
            const TElfTerm& term = file.terms[i];
            BigToDecimal(term.Value, decimal);
            host.end.Add(decimal, term.Index);
            std::int64_t first = 0;
            if (seen.Add(decimal, term.Index - offset + 1, first) && options.stopOnCycle) {
                host.CycleFound(first, term.Index - offset + 1);
                ended = true;
            }
        }
        const TElfTerm& last = file.terms.back();
        if (!completing && (ended || EndsSequence(last.Value, last.Index - offset + 1, run.StartValue))) {
            finish(TRunStop::ByItself);
            return 0;
        }
        if (completing) {
            BigCopy(last.Value, run.Cofactor);
            run.TermNumber = last.Index - offset + 2;
        } else {
            AliquotFromFactors(last, run.Cofactor);
            run.TermNumber = last.Index - offset + 3;
        }
    } else {
        BigCopy(start, run.StartValue);
        BigCopy(start, run.Cofactor);
        run.TermNumber = 2;
    }

    // Without --resume the memo's terms: at least two, numbered up to COUNT,
    // and the factors of the last; with it, COUNT new lines (after the
    // completed one).
    TSequenceCourse course;
    course.FactorLastTerm = true;
    course.LastNumber =
        resume ? run.TermNumber - 1 + count - 1 + (completing ? 1 : 0) : std::max<std::int64_t>(count, 2);
    if (options.progress) {
        BigToDecimal(run.Cofactor, decimal);
        CliProgress().TermStarted(host.memo ? "term" : "index", run.TermNumber - 1 + (host.memo ? 0 : host.firstIndex - 1),
                                  decimal.size());
    }
    if (!resume || count > 0) RunTerms(host, run, stage, course, seen);
    // A run from the start 1 goes on to 0, which the memo shows and the .elf
    // lines, ending at 1, do not; the end line counts it either way.
    if (host.writeError == 0 && host.signalTaken == 0 && host.linesWritten == 1 && file.terms.empty() &&
        BigIsOne(run.StartValue)) {
        if (host.memo) host.writeError = sink.Write(std::to_string(run.TermNumber - 1) + "\t0\t1\tnone");
        if (host.writeError == 0) host.end.Add("0", host.memo ? run.TermNumber - 1 : run.TermNumber - 2 + host.firstIndex);
    }
    if (host.writeError != 0) {
        const int status = ReportWriteError(err, host.writeError);
        finish(TRunStop::WriteError);
        return status;
    }
    if (host.signalTaken != 0 || host.Checkpoint()) {
        finish(TRunStop::Aborted);
        return CliExitSignalBase + host.signalTaken;
    }
    finish(TRunStop::ByItself);
    return 0;
}
