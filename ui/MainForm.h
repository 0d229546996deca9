// The one window of the program: nine controls at fixed places, and the
// binding of the window operations that the click protocol and the engine
// use onto Qt Widgets.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>
#include <QWidget>

#include "aliquot/Sequence.h"
#include "control/WindowOps.h"

class QCheckBox;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TForm1 : public QWidget, public TWindowOps {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // Owned by the form through Qt's parent links; in the form's order.
    QLineEdit* Edit1;
    QLabel* Label1;
    QPushButton* Button1;
    QCheckBox* CheckBox1;
    QLabel* Label2;
    QPlainTextEdit* Memo1;
    QLabel* Label3;
    QLineEdit* Edit2;
    QLabel* Label4;

    // Window operations. Texts cross as Latin-1 in both directions.
    std::string Edit1Text() override;
    std::string Edit2Text() override;
    bool CheckBox1Checked() override;
    void SetButton1Caption(const std::string& caption) override;
    void SetLabel2Caption(const std::string& caption) override;
    void ClearMemo() override;
    void AppendLine(const std::string& line) override;
    void ProcessMessages() override;
    // The fast mode: notes whether the stage is new (see below).
    void ShowStage(const TSplitProgress& progress) override;
    // The error's text, back from Latin-1, in ShowErrorBox.
    void ReportError(const std::string& message) override;

    // A modal error box; the program goes on after it is closed. Virtual so
    // that a test can take the text instead of showing a box.
    virtual void ShowErrorBox(const QString& text);

    // Button1's click: the whole run happens inside this call.
    void Button1Click();

    // The fast mode: runs factor with the fast mode's plan on `threads`
    // threads (0: every core), the title says so and Label2 shows the plan's
    // stage instead of the batch count. Called before the first click.
    void UseFastMode(unsigned threads = 0);

protected:
    // Enter or Return that no control used is the default button's click.
    void keyPressEvent(QKeyEvent* event) override;
    // Closing while a run is on the stack asks the run to end and closes the
    // window once the click that runs it has returned.
    void closeEvent(QCloseEvent* event) override;

private:
    void SetUpWindow();
    void CreateControls();
    void SetTabOrder();
    void FormCreate();

    // The fast mode paints about once a frame: a run writes hundreds of terms
    // and passes thousands of checkpoints a second, and each memo line laid
    // out and each repaint on its own costs the run's thread more than the
    // factoring of a small term. Memo lines wait in pendingLines_, Label2's
    // caption in pendingCaption_, and a pump handles messages only once a
    // frame has passed since the last, or at once for a new stage on a large
    // piece; memo lines go in a few times a second. Everything waiting is
    // shown at the end of a click.
    void ShowPendingLines();
    void ShowPendingCaption();

    bool closePending_ = false;
    bool fast_ = false;
    QStringList pendingLines_;
    std::string pendingCaption_;
    bool captionPending_ = false;
    bool newStage_ = false;
    TSplitProgress::TStage shownStage_ = TSplitProgress::stWaiting;
    QElapsedTimer sincePump_;
    QElapsedTimer sinceLines_;
    QHash<QString, int> fittedWidths_;   // Label2's width per caption
    TCofactorStage stage_ = CompleteCofactor;
};
