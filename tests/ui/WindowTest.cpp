// The window under the offscreen platform: its controls, and runs started,
// aborted and closed through real clicks and key presses.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <utility>

#include "run/RunState.h"
#include "tests/ui/RecordingForm.h"
#include "ui/FormControls.h"
#include "ui/MainForm.h"

namespace {

// Product of two 15-digit primes: no small factors and a factor search of
// thousands of batches, so a run of it is still searching when clicked.
const QString HardStart = "30000000000018200000000002759";

// Runs action once, from inside the first pump after the factor search has
// shown its first batch count; seen keeps that count.
struct TAtFirstProgress : TAtLabel {
    TAtFirstProgress(TForm1& form, std::function<void()> action)
        : TAtLabel(form, [](const QString& label) { return label != "-"; }, std::move(action)) {}
};

}  // namespace

class TWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { Stopped = false; }

    void ControlsAsDesigned() {
        TRecordingForm form;
        QVERIFY(Stopped);  // creation ran FormCreate
        QCOMPARE(form.objectName(), QString("Form1"));
        QCOMPARE(form.windowTitle(), QString("Teilersummenfolge"));
        QCOMPARE(form.size(), QSize(760, 419));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(form.font().pixelSize(), 13);

        // Every control of the table, by name, with its caption and geometry.
        QWidgetList tabWant;
        for (const TFormControl& entry : Form1Controls) {
            auto* widget = form.findChild<QWidget*>(entry.name, Qt::FindDirectChildrenOnly);
            QVERIFY2(widget != nullptr, entry.name);
            const QRect geometry(entry.left, entry.top, entry.width, entry.height);
            QString text;
            if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
            if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
            if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) text = memo->toPlainText();
            QCOMPARE(text, QString::fromLatin1(entry.caption));
            // A label may grow to fit its text where Verdana is missing.
            if (qobject_cast<QLabel*>(widget)) {
                QCOMPARE(widget->pos(), geometry.topLeft());
                QCOMPARE(widget->height(), geometry.height());
                QVERIFY(widget->width() >= geometry.width());
                QVERIFY(widget->width() >= widget->sizeHint().width());
            } else {
                QCOMPARE(widget->geometry(), geometry);
            }
            if (entry.tabOrder >= 0) {
                if (tabWant.size() <= entry.tabOrder) tabWant.resize(entry.tabOrder + 1);
                tabWant[entry.tabOrder] = widget;
            }
        }
        // The named members are the table's controls.
        QCOMPARE(QWidgetList({form.Edit1, form.Label1, form.Button1, form.CheckBox1, form.Label2, form.Memo1,
                              form.Label3, form.Edit2, form.Label4}),
                 QWidgetList({form.findChild<QWidget*>("Edit1"), form.findChild<QWidget*>("Label1"),
                              form.findChild<QWidget*>("Button1"), form.findChild<QWidget*>("CheckBox1"),
                              form.findChild<QWidget*>("Label2"), form.findChild<QWidget*>("Memo1"),
                              form.findChild<QWidget*>("Label3"), form.findChild<QWidget*>("Edit2"),
                              form.findChild<QWidget*>("Label4")}));
        QCOMPARE(tabWant, QWidgetList({form.Edit1, form.Button1, form.CheckBox1, form.Memo1, form.Edit2}));
        QVERIFY(!form.CheckBox1->isChecked());
        QVERIFY(form.Button1->isDefault());
        QVERIFY(!form.Memo1->isReadOnly());
        QCOMPARE(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);

        // The focus chain also holds the labels, which take no focus.
        QWidgetList tabOrder;
        QWidget* w = form.Edit1;
        do {
            if (w->focusPolicy() & Qt::TabFocus) tabOrder << w;
            w = w->nextInFocusChain();
        } while (w != form.Edit1);
        QCOMPARE(tabOrder, QWidgetList({form.Edit1, form.Button1, form.CheckBox1, form.Memo1, form.Edit2}));
    }

    void ClickRunsAndFillsTheMemo() {
        TRecordingForm form;
        form.show();
        form.Edit2->setText("3");
        form.CheckBox1->setChecked(true);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(MemoLines(form), QStringList({"1\t276", "Primteiler 2, 2, 3, 23, ", "2\t396",
                                                "Primteiler 2, 2, 3, 3, 11, ", "3\t696"}));
        QCOMPARE(form.Button1->text(), QString("Berechnung"));
        QVERIFY(Stopped);
        QVERIFY(form.errors.isEmpty());
    }

    void EnterInEitherEditRuns() {
        TRecordingForm form;
        form.show();
        form.Edit2->setText("4");
        for (QLineEdit* edit : {form.Edit1, form.Edit2}) {
            form.Memo1->clear();
            QTest::keyClick(edit, Qt::Key_Return);
            QCOMPARE(MemoLines(form), QStringList({"1\t276", "2\t396", "3\t696", "4\t1104"}));
        }
        // Return in the memo is text, not a click.
        form.Memo1->clear();
        QTest::keyClick(form.Memo1, Qt::Key_Return);
        QCOMPARE(form.Memo1->toPlainText(), QString("\n"));
    }

    void BadCountIsReportedAndLeavesTheWindowIdle() {
        TRecordingForm form;
        form.show();
        form.Edit2->setText("abc");
        form.Memo1->setPlainText("before");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(form.errors, QStringList({"'abc' is not a valid integer value"}));
        QVERIFY(form.Memo1->toPlainText().isEmpty());
        QCOMPARE(form.Button1->text(), QString("Berechnung"));
        QVERIFY(Stopped);

        form.Edit2->setText("2");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(MemoLines(form), QStringList({"1\t276", "2\t396"}));
    }

    void AnyTypedCharacterGivesANumberOrALegibleError() {
        // Characters outside Latin-1 reach the engine as one '?' each.
        const struct {
            const char* typed;  // UTF-8
            const char* startLine;
            const char* error;
        } cases[] = {
            {"27\u00e46", "1\t27\u00e46", "'27\u00e46' is not a valid integer value"},
            {"1\u20ac2", "1\t1?2", "'1?2' is not a valid integer value"},
            {"1\U0001F600" "2", "1\t1?2", "'1?2' is not a valid integer value"},
            // Four characters to a chunk, whatever their UTF-8 length.
            {"1\u00e9\u00e9\u00e9\u00e9" "234", "1\t1\u00e9\u00e9\u00e9\u00e9" "234",
             "'\u00e9" "234' is not a valid integer value"},
        };
        TRecordingForm form;
        form.show();
        form.Edit2->setText("2");
        for (const auto& c : cases) {
            form.errors.clear();
            form.Edit1->setText(QString::fromUtf8(c.typed));
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QCOMPARE(form.errors, QStringList({QString::fromUtf8(c.error)}));
            QCOMPARE(MemoLines(form), QStringList({QString::fromUtf8(c.startLine)}));
        }
        form.Edit1->setText(QString::fromUtf8("\u00a0276"));  // a no-break space is skipped like a blank
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(MemoLines(form), QStringList({QString::fromUtf8("1\t\u00a0276"), "2\t396"}));
    }

    void ClickDuringFactorSearchAborts() {
        TRecordingForm form;
        form.show();
        form.Edit1->setText(HardStart);
        TAtFirstProgress click(form, [&] {
            QCOMPARE(form.Button1->text(), QString("Abbruch"));
            QTest::mouseClick(form.Button1, Qt::LeftButton);
        });
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(!click.seen.isEmpty());
        // The click lands in the pump before the next count is shown; the
        // search returns at that same progress point.
        QCOMPARE(form.Label2->text().toInt(), click.seen.toInt() + 8);
        QCOMPARE(MemoLines(form), QStringList({"1\t" + HardStart, "Abbruch", "Restzahl = " + HardStart}));
        QCOMPARE(form.Button1->text(), QString("Berechnung"));
        QVERIFY(Stopped);
    }

    void DoubleClickOnAbbruchStartsNoNestedRun() {
        TRecordingForm form;
        form.show();
        form.Edit1->setText(HardStart);
        TAtFirstProgress doubleClick(form, [&] {
            form.Edit1->setText("6");  // what a nested run would compute
            // A double click is two clicks delivered in the same pump.
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QTest::mouseClick(form.Button1, Qt::LeftButton);
        });
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(!doubleClick.seen.isEmpty());
        QCOMPARE(MemoLines(form), QStringList({"1\t" + HardStart, "Abbruch", "Restzahl = " + HardStart}));
        QCOMPARE(form.Button1->text(), QString("Berechnung"));

        // After the run has returned a click runs as usual.
        form.Edit2->setText("2");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(MemoLines(form), QStringList({"1\t6", "2\t6"}));
    }

    void ClosingDuringARunEndsItThenTheLoopEnds() {
        TRecordingForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Edit1->setText(HardStart);
        TAtFirstProgress close(form, [&] {
            form.close();
            QVERIFY(form.isVisible());  // not while the run is on the stack
        });
        // As in the program: the click arrives through the message loop,
        // which must end once the window has closed.
        QTimer::singleShot(0, form.Button1, [&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(120000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!close.seen.isEmpty());
        QVERIFY(!form.isVisible());
        QCOMPARE(MemoLines(form), QStringList({"1\t" + HardStart, "Abbruch", "Restzahl = " + HardStart}));
        QVERIFY(Stopped);
    }
};

QTEST_MAIN(TWindowTest)
#include "WindowTest.moc"
