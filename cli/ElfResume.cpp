/*
 * Prepares the file of a resumed run and turns each reason not to go on into an exit status.
 * OpenResumeFile takes the lock before it reads, so the text checked is the text the run extends.
 * After a successful return the descriptor stays open in the TResumeFile, and the lock with it.
 */
#include "cli/ElfResume.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "cli/CliArguments.h"
#include "cli/ElfRead.h"

void TResumeFile::Close() {
    if (fd >= 0) close(fd);
    // Makes a further call do nothing: the destructor calls Close again after a refusal has closed
    // the file.
    fd = -1;
}

int RefuseRun(std::FILE* err, const std::string& message) {
    std::fprintf(err, "aliquot-cli: %s\n", message.c_str());
    std::fflush(err);
    return CliExitConversionError;
}

std::optional<int> OpenResumeFile(const std::string& name, bool hasStart, const TBigInt& start, std::FILE* err,
                                  volatile std::sig_atomic_t& interruptPending, TResumeFile& file) {
    file.fd = open(name.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file.fd < 0) return RefuseRun(err, "cannot open " + name + ": " + std::strerror(errno));
    if (flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
        file.Close();
        return RefuseRun(err, name + " is in use by another run");
    }
    TElfCheckOptions check;
    check.stop = [&interruptPending] { return interruptPending != 0; };
    TElfRead read = ReadElfFile(file.fd, name, check);
    if (read.Status == TElfReadStatus::Interrupted) {
        file.Close();
        // The flag itself stays set; SIGINT, which is 2, gives CliExitSignalBase + 2.
        const int signal = interruptPending;
        std::fprintf(err, "aliquot-cli: the check of %s was interrupted\n", name.c_str());
        std::fflush(err);
        return CliExitSignalBase + signal;
    }
    if (read.Status != TElfReadStatus::Ok) {
        file.Close();
        return RefuseRun(err, read.Message);
    }
    file.check = std::move(read.Check);
    file.text = std::move(read.Text);
    const std::vector<TElfTerm>& terms = file.check.terms;
    if (terms.empty() && !hasStart) {
        file.Close();
        return RefuseRun(err, name + " holds no terms yet: give START to begin it");
    }
    // A file beginning at 276 goes on with START 276 or with none; START 138 is refused.
    if (!terms.empty() && hasStart && BigCompareAbs(terms.front().Value, start) != crEqual) {
        std::string first, given;
        BigToDecimal(terms.front().Value, first);
        BigToDecimal(start, given);
        file.Close();
        return RefuseRun(err, name + " is the sequence of " + first + ", not of " + given);
    }
    return std::nullopt;
}
