#pragma once
#include <cstdint>
#include <string>

#include "ui/RunState.h"

// One run: the start line, then one term line (and, when ticked, a divisor
// line) per term until the count, a term 1, 0 or the start value, or Stopped.
// A start text that does not convert raises EConvertError after the start line.
void RunSequence(TWindowOps& ui, const std::string& StartText, std::int32_t TermCount);
