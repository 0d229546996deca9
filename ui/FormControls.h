// The window's nine controls as one table: name, kind, caption, designed
// geometry and place in the tab order. The form is built from it and the
// window test checks the built form against it.
#pragma once

enum class TControlKind { ckEdit, ckLabel, ckButton, ckCheckBox, ckMemo };

struct TFormControl {
    const char* name;
    TControlKind kind;
    const char* caption;  // Latin-1; the edit's text, the memo's empty text
    int left, top, width, height;
    int tabOrder;  // position in the tab order, -1 for a control that takes no focus
};

// In the form's order, which is also the order of creation.
inline constexpr TFormControl Form1Controls[] = {
    {"Edit1", TControlKind::ckEdit, "276", 72, 20, 65, 24, 0},
    {"Label1", TControlKind::ckLabel, "Zahl", 24, 24, 28, 16, -1},
    {"Button1", TControlKind::ckButton, "Folge berechnen", 152, 18, 147, 25, 1},
    {"CheckBox1", TControlKind::ckCheckBox, "Teiler", 312, 22, 65, 17, 2},
    {"Label2", TControlKind::ckLabel, "-", 680, 22, 7, 16, -1},
    {"Memo1", TControlKind::ckMemo, "", 16, 56, 729, 345, 3},
    {"Label3", TControlKind::ckLabel, "Iterationen", 600, 22, 73, 16, -1},
    {"Edit2", TControlKind::ckEdit, "120", 400, 20, 49, 24, 4},
    {"Label4", TControlKind::ckLabel, "Glieder", 464, 22, 44, 16, -1},
};
