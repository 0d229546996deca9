// The window in the fast mode under the offscreen platform: its title, a run
// against the reference sequence, the stage on Label2 during a sieve, and a
// click, a double click and closing the window while the sieve runs, each
// ending the run the way the engine's own mode does.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <functional>
#include <utility>

#include "run/RunState.h"
#include "tests/ui/RecordingForm.h"
#include "ui/MainForm.h"

namespace {

// 300000000000000000000000000007 * 700000000000000000000000000033 (the next primes
// after 3 * 10^29 and 7 * 10^29): past the short search and the curves, so
// the sieve splits it, and large enough that the sieve lasts several
// checkpoints even on many cores (at 52 digits it could finish before its
// first, and no caption showed it).
const QString SieveStart = "210000000000000000000000000014800000000000000000000000000231";

// Runs action once, from inside the first pump after Label2 has shown the
// sieve with some of its relations.
struct TAtSieve : TAtLabel {
    TAtSieve(TForm1& form, std::function<void()> action)
        : TAtLabel(form, [](const QString& label) { return label.startsWith("Sieb 60 ") && label != "Sieb 60 0 %"; },
                   std::move(action)) {}
};

QStringList ReferenceLines(int count) {
    std::ifstream in(std::string(ALIQUOT_DATA_DIR) + "/aliquot-276.tsv");
    QStringList lines;
    for (std::string line; lines.size() < count && std::getline(in, line);)
        if (!line.empty()) lines << QString::fromStdString(line);
    return lines;
}

const QStringList AbortLines = {"1\t" + SieveStart, "Abbruch", "Restzahl = " + SieveStart};

// The memo as it stood when each error box was shown.
class TMemoAtErrorForm : public TRecordingForm {
public:
    QList<QStringList> memoAtError;
    void ShowErrorBox(const QString& text) override {
        memoAtError << MemoLines(*this);
        TRecordingForm::ShowErrorBox(text);
    }
};

}  // namespace

class TWindowFastTest : public QObject {
    Q_OBJECT

private slots:
    void init() { Stopped = false; }

    void TitleSaysFastAndARunGivesTheReferenceTerms() {
        TRecordingForm form;
        QCOMPARE(form.windowTitle(), QString("Teilersummenfolge"));
        form.UseFastMode(2);
        QCOMPARE(form.windowTitle(), QString("Teilersummenfolge (schnell)"));
        form.show();
        form.Edit2->setText("300");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(MemoLines(form), ReferenceLines(300));
        QCOMPARE(form.Button1->text(), QString("Berechnung"));
        QVERIFY(form.errors.isEmpty());
        QVERIFY(Stopped);
    }

    // The stage reaches Label2 while the sieve runs; the run then ends by
    // itself with the product's next term.
    void Label2ShowsTheStage() {
        TRecordingForm form;
        form.UseFastMode();
        form.show();
        form.Edit1->setText(SieveStart);
        form.Edit2->setText("2");
        QStringList labels;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (labels.isEmpty() || labels.back() != form.Label2->text()) labels << form.Label2->text();
        });
        poll.start();
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        // s(p q) = 1 + p + q
        QCOMPARE(MemoLines(form), QStringList({"1\t" + SieveStart, "2\t1000000000000000000000000000041"}));
        QVERIFY2(labels.contains("ECM 60"), qPrintable(labels.join(" | ")));
        bool sieve = false;
        for (const QString& label : labels) sieve = sieve || (label.startsWith("Sieb 60 ") && label.endsWith(" %"));
        QVERIFY2(sieve, qPrintable(labels.join(" | ")));
    }

    // The fast mode's memo lines wait for a pump; an error box still comes
    // after the lines written before it, and a refused count leaves the memo
    // empty, as in the engine's own mode.
    void ErrorBoxesComeAfterTheLinesBeforeThem() {
        const struct {
            const char* start;
            const char* count;
            QStringList lines;
            QString error;
        } cases[] = {
            {"27x6", "2", {"1\t27x6"}, "'27x6' is not a valid integer value"},
            {"276", "abc", {}, "'abc' is not a valid integer value"},
        };
        TMemoAtErrorForm form;
        form.UseFastMode(2);
        form.show();
        for (const auto& c : cases) {
            form.errors.clear();
            form.memoAtError.clear();
            form.Memo1->setPlainText("before");
            form.Edit1->setText(c.start);
            form.Edit2->setText(c.count);
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QCOMPARE(form.errors, QStringList({c.error}));
            QCOMPARE(form.memoAtError, QList<QStringList>({c.lines}));
            QCOMPARE(MemoLines(form), c.lines);
            QCOMPARE(form.Button1->text(), QString("Berechnung"));
        }
        form.Edit1->setText("276");
        form.Edit2->setText("2");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(MemoLines(form), QStringList({"1\t276", "2\t396"}));
    }

    void ClickDuringTheSieveAborts() {
        TRecordingForm form;
        form.UseFastMode();
        form.show();
        form.Edit1->setText(SieveStart);
        TAtSieve click(form, [&] {
            QCOMPARE(form.Button1->text(), QString("Abbruch"));
            QTest::mouseClick(form.Button1, Qt::LeftButton);
        });
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(!click.seen.isEmpty());
        QCOMPARE(MemoLines(form), AbortLines);
        QCOMPARE(form.Button1->text(), QString("Berechnung"));
        QVERIFY(Stopped);
    }

    void DoubleClickDuringTheSieveStartsNoNestedRun() {
        TRecordingForm form;
        form.UseFastMode();
        form.show();
        form.Edit1->setText(SieveStart);
        TAtSieve doubleClick(form, [&] {
            form.Edit1->setText("6");
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QTest::mouseClick(form.Button1, Qt::LeftButton);
        });
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(!doubleClick.seen.isEmpty());
        QCOMPARE(MemoLines(form), AbortLines);
        form.Edit2->setText("2");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(MemoLines(form), QStringList({"1\t6", "2\t6"}));
    }

    void ClosingDuringTheSieveEndsTheRunThenTheLoop() {
        TRecordingForm form;
        form.UseFastMode();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Edit1->setText(SieveStart);
        TAtSieve close(form, [&] {
            form.close();
            QVERIFY(form.isVisible());
        });
        QTimer::singleShot(0, form.Button1, [&] { QTest::mouseClick(form.Button1, Qt::LeftButton); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(120000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!close.seen.isEmpty());
        QVERIFY(!form.isVisible());
        QCOMPARE(MemoLines(form), AbortLines);
        QVERIFY(Stopped);
    }
};

QTEST_MAIN(TWindowFastTest)
#include "WindowFastTest.moc"
