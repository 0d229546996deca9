#include "ui/MainForm.h"

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include "aliquot/FactorPlan.h"
#include "control/Latin1Text.h"
#include "control/RunControl.h"
#include "run/RunState.h"
#include "ui/FormControls.h"

namespace {

// How long the fast mode's window may wait to be painted: about one frame.
constexpr qint64 PaintEveryMs = 20;
// Memo lines, each painted line costing more, a few times a second.
constexpr qint64 LinesEveryMs = 100;
// From this size on, the curves, the sieve and its linear algebra each take
// longer than a frame.
constexpr std::uint32_t LongStageDigits = 45;

QString FromLatin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToLatin1(const QString& text) { return Latin1FromUtf8(text.toStdString()); }

// Labels size themselves to their text, as auto-sized labels do: the
// designed width is what the text takes in Verdana, and a fallback face that
// runs wider would otherwise cut the text off.
void FitLabel(QLabel* label, int designedWidth, int height) {
    label->resize(std::max(designedWidth, label->sizeHint().width()), height);
}

// One control of the table, created on the form with its name, caption and
// designed geometry.
QWidget* MakeControl(QWidget* form, const TFormControl& entry) {
    const QString caption = QString::fromLatin1(entry.caption);
    QWidget* control = nullptr;
    switch (entry.kind) {
        case TControlKind::ckEdit: control = new QLineEdit(caption, form); break;
        case TControlKind::ckLabel: control = new QLabel(caption, form); break;
        case TControlKind::ckButton: control = new QPushButton(caption, form); break;
        case TControlKind::ckCheckBox: control = new QCheckBox(caption, form); break;
        case TControlKind::ckMemo: control = new QPlainTextEdit(caption, form); break;
    }
    control->setObjectName(entry.name);
    control->setGeometry(entry.left, entry.top, entry.width, entry.height);
    if (auto* label = qobject_cast<QLabel*>(control)) FitLabel(label, entry.width, entry.height);
    return control;
}

template <typename T>
T* Control(QWidget* form, const char* name) {
    return form->findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    SetUpWindow();
    CreateControls();
    SetTabOrder();
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    FormCreate();
}

// Fixed size, white, Verdana 13 px where installed (otherwise the font
// matcher picks the closest sans-serif face); children inherit the font.
void TForm1::SetUpWindow() {
    setObjectName("Form1");
    setWindowTitle("Teilersummenfolge");
    move(290, 223);
    setFixedSize(760, 419);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    QFont font("Verdana");
    font.setPixelSize(13);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
}

void TForm1::CreateControls() {
    for (const TFormControl& entry : Form1Controls) MakeControl(this, entry);
    Edit1 = Control<QLineEdit>(this, "Edit1");
    Label1 = Control<QLabel>(this, "Label1");
    Button1 = Control<QPushButton>(this, "Button1");
    CheckBox1 = Control<QCheckBox>(this, "CheckBox1");
    Label2 = Control<QLabel>(this, "Label2");
    Memo1 = Control<QPlainTextEdit>(this, "Memo1");
    Label3 = Control<QLabel>(this, "Label3");
    Edit2 = Control<QLineEdit>(this, "Edit2");
    Label4 = Control<QLabel>(this, "Label4");

    Button1->setDefault(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
}

// The table's tab positions, in ascending order; focus starts in the first.
void TForm1::SetTabOrder() {
    std::vector<QWidget*> order;
    for (const TFormControl& entry : Form1Controls) {
        if (entry.tabOrder < 0) continue;
        if (order.size() <= static_cast<std::size_t>(entry.tabOrder)) order.resize(entry.tabOrder + 1);
        order[entry.tabOrder] = Control<QWidget>(this, entry.name);
    }
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    if (!order.empty()) order.front()->setFocus();
}

void TForm1::FormCreate() { ::FormCreate(); }

void TForm1::UseFastMode(unsigned threads) {
    setWindowTitle("Teilersummenfolge (schnell)");
    fast_ = true;
    TPlanOptions options;
    options.Threads = threads;
    stage_ = FastPlanStage(options);
}

void TForm1::Button1Click() {
    DeliverButton1Click(*this, stage_);
    ShowPendingLines();
    ShowPendingCaption();
    if (!RunOnStack() && closePending_) {
        closePending_ = false;
        close();
    }
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Button1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (RunOnStack()) {
        Stopped = true;
        closePending_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

std::string TForm1::Edit1Text() { return ToLatin1(Edit1->text()); }
std::string TForm1::Edit2Text() { return ToLatin1(Edit2->text()); }
bool TForm1::CheckBox1Checked() { return CheckBox1->isChecked(); }

void TForm1::SetButton1Caption(const std::string& caption) { Button1->setText(FromLatin1(caption)); }

void TForm1::SetLabel2Caption(const std::string& caption) {
    pendingCaption_ = caption;
    captionPending_ = true;
    if (!fast_) ShowPendingCaption();
}

void TForm1::ClearMemo() {
    pendingLines_.clear();
    Memo1->clear();
}

void TForm1::AppendLine(const std::string& line) {
    if (fast_) pendingLines_ << FromLatin1(line);
    else Memo1->appendPlainText(FromLatin1(line));
}

void TForm1::ShowStage(const TSplitProgress& progress) {
    // Only on large pieces does a stage last longer than a frame; on the
    // others it waits for the next frame like any progress.
    if (progress.Stage != shownStage_ && progress.Digits >= LongStageDigits) newStage_ = true;
    shownStage_ = progress.Stage;
    TWindowOps::ShowStage(progress);
}

// One paragraph per memo line: the memo turns each '\n' into a paragraph break.
void TForm1::ShowPendingLines() {
    if (pendingLines_.isEmpty()) return;
    Memo1->appendPlainText(pendingLines_.join(QChar('\n')));
    pendingLines_.clear();
}

void TForm1::ShowPendingCaption() {
    if (!captionPending_) return;
    captionPending_ = false;
    const QString caption = FromLatin1(pendingCaption_);
    Label2->setText(caption);
    if (!fast_) {
        FitLabel(Label2, 7, 16);
        return;
    }
    // The fast mode's captions repeat ("ECM 52", "Sieb 52 61 %"); measuring
    // one costs more than the rest of a pump.
    auto width = fittedWidths_.constFind(caption);
    if (width == fittedWidths_.constEnd()) {
        FitLabel(Label2, 7, 16);
        fittedWidths_.insert(caption, Label2->width());
    } else {
        Label2->resize(*width, 16);
    }
}

void TForm1::ProcessMessages() {
    if (fast_) {
        const bool due = !sincePump_.isValid() || sincePump_.elapsed() >= PaintEveryMs;
        if (!due && !newStage_) return;
        newStage_ = false;
        if (due) sincePump_.start();
        if (!sinceLines_.isValid() || sinceLines_.elapsed() >= LinesEveryMs) {
            sinceLines_.start();
            ShowPendingLines();
        }
        ShowPendingCaption();
    }
    QCoreApplication::processEvents();
}

void TForm1::ReportError(const std::string& message) {
    ShowPendingLines();
    ShowErrorBox(FromLatin1(message));
}

void TForm1::ShowErrorBox(const QString& text) { QMessageBox::critical(this, windowTitle(), text); }
