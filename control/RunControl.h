#pragma once
#include <cstdint>
#include <string>

#include "aliquot/Sequence.h"
#include "control/WindowOps.h"

// The window has been created: the program is idle.
void FormCreate();

// The start/abort button. Idle: runs one sequence inside this call, with the
// given cofactor stage (the engine's own when none is named). While a run is
// on the stack: only asks it to end. An error that leaves the click restores
// the idle state before it propagates to the caller, which reports it.
void Button1Click(TWindowOps& ui);
void Button1Click(TWindowOps& ui, const TCofactorStage& stage);

// Whether a click is running a sequence right now (possibly asked to end).
// The window refuses to close while it is.
bool RunOnStack();

// The term count as the edit holds it: leading blanks, an optional sign,
// decimal digits within the signed 32-bit range, nothing after. Throws EConvertError.
std::int32_t CountFromText(const std::string& text);

// "" and "0" become "1", then a leading '-' makes the whole text "1"; nothing else changes.
std::string NormaliseStartText(const std::string& text);

// How the platform delivers a click: runs Button1Click and reports an error
// that leaves it through ui.ReportError, after which the program goes on.
void DeliverButton1Click(TWindowOps& ui);
void DeliverButton1Click(TWindowOps& ui, const TCofactorStage& stage);
