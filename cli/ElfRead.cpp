/*
 * Turns a descriptor or a path into a TElfRead holding the text, the result of its check and a
 * status. ReadElfPath only opens and closes around ReadElfFile, which tests the file's type and
 * size, collects the bytes and hands them to CheckElfText. Status starts as Refused, so a path
 * that succeeds or is interrupted has to set it.
 */
#include "cli/ElfRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

TElfRead Refused(const std::string& message) {
    TElfRead read;
    read.Message = message;
    return read;
}

}  // namespace

TElfRead ReadElfFile(int fd, const std::string& name, const TElfCheckOptions& options) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return Refused("cannot read " + name + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return Refused(name + ": not a regular file (" + KindOf(info.st_mode) + "); only .elf files are read");
    const std::string tooLarge = ": .elf files above " + std::to_string(ElfMaxFileBytes) + " bytes (" +
                                 std::to_string(ElfMaxFileBytes >> 20) + " MiB) are refused";
    if (static_cast<std::size_t>(info.st_size) > ElfMaxFileBytes)
        return Refused(name + ": " + std::to_string(info.st_size) + " bytes" + tooLarge);

    // The size can change while the file is read: the bound holds for what
    // is read, not for what fstat said.
    TElfRead read;
    read.Text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (off_t offset = 0;;) {
        // Asked before each pread, also after EINTR, so a signal that breaks off a read is seen
        // before the next one.
        if (options.stop && options.stop()) {
            read.Status = TElfReadStatus::Interrupted;
            return read;
        }
        const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Refused("cannot read " + name + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        read.Text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
        // Tested after the append, so Text can pass the bound by at most one buffer; a file of
        // exactly 67108864 bytes still gets through.
        if (read.Text.size() > ElfMaxFileBytes) return Refused(name + ": more than " + std::to_string(ElfMaxFileBytes) + " bytes" + tooLarge);
    }
    read.Check = CheckElfText(read.Text, options);
    if (read.Check.interrupted) {
        read.Status = TElfReadStatus::Interrupted;
    } else if (!read.Check.ok) {
        // Status keeps its default, Refused; Text and Check stay filled.
        read.Message = ElfCheckMessage(name, read.Check);
    } else {
        read.Status = TElfReadStatus::Ok;
    }
    return read;
}

TElfRead ReadElfPath(const std::string& path, const TElfCheckOptions& options) {
    // With O_NONBLOCK a FIFO without a writer opens at once, and the fstat test then refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Refused("cannot open " + path + ": " + std::strerror(errno));
    TElfRead read = ReadElfFile(fd, path, options);
    close(fd);
    return read;
}
