// Reading an .elf file: what is not a regular file, or is larger than
// ElfMaxFileBytes, is refused before a byte of it is read into memory; the
// text is then checked whole (CheckElfText) with the caller's stop request,
// so that a signal ends even a long check at once.
#pragma once

#include <cstddef>
#include <string>

#include "cli/ElfFile.h"

// 64 MiB: some thousand times the longest sequences exchanged today.
constexpr std::size_t ElfMaxFileBytes = std::size_t{64} << 20;

enum class TElfReadStatus { Ok, Refused, Interrupted };

struct TElfRead {
    TElfReadStatus Status = TElfReadStatus::Refused;
    std::string Message;  // when refused: "NAME: ..." or "NAME:LINE:COLUMN: ..."
    std::string Text;     // the file's bytes as read
    TElfCheck Check;      // valid when Status is Ok
};

// From an open descriptor (read from offset 0 on, its offset untouched).
// name is what messages call the file.
TElfRead ReadElfFile(int fd, const std::string& name, const TElfCheckOptions& options);

// Opens path for reading (without blocking on a FIFO), then as above.
TElfRead ReadElfPath(const std::string& path, const TElfCheckOptions& options);
