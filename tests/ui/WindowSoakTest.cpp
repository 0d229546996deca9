// The window under load: many runs started and aborted by clicks at random
// moments during their factor searches, then an ordinary run that must print
// the reference sequence, with the heap no larger than before but for the
// memo's text.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <random>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface (its header ships with clang only).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "run/RunState.h"
#include "tests/ui/RecordingForm.h"
#include "ui/MainForm.h"

namespace {

// Bytes of the heap in use: the sanitizer's allocator when it owns the heap,
// glibc's arenas and mapped chunks otherwise.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

QStringList ReferenceLines(const char* name) {
    std::ifstream in(std::string(ALIQUOT_DATA_DIR) + "/" + name);
    QStringList lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines << QString::fromStdString(line);
    }
    return lines;
}

// Starts whose first term needs a factor search of many seconds: products of
// two primes of 19 or 20 digits, alone or beside small factors.
const QString HardStarts[] = {
    "3000000000000000046000000000000000111",     // 1000000000000000003 * 3000000000000000037
    "6000000000000000092000000000000000222",     // 2 * the above
    "28000000000000000311000000000000000481",    // 4000000000000000037 * 7000000000000000013
    "12193263113702179870522785545927451643",    // 1234567890123456817 * 9876543210987654379
    "100000100000000000740000510000000001173",   // 10000000000000000051 * 10000010000000000023
};

// The unfactored part an abort of the first term leaves: the start without
// its small prime factors.
QString RestOf(const QString& start) { return start == HardStarts[1] ? HardStarts[0] : start; }

}  // namespace

class TWindowSoakTest : public QObject {
    Q_OBJECT

private slots:
    void init() { Stopped = false; }

    void StartAbortCyclesThenAReferenceRunWithoutHeapGrowth() {
        TRecordingForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        std::mt19937 rng(20261220);
        // Most clicks come within the first stages, where every checkpoint is
        // a progress point; one in five waits long enough for stages whose
        // skip phases have checkpoints of their own.
        std::uniform_int_distribution<int> shortDelayMs(0, 60), longDelayMs(60, 1500);
        QSet<QString> countsAtAbort;
        std::uniform_int_distribution<int> pick(0, std::size(HardStarts) - 1);

        // One start/abort cycle: the click that starts the run is a real
        // mouse click whose handler runs the whole run; the abort click comes
        // from a timer that fires in one of the run's pumps, after a random
        // delay, sometimes as a double click.
        auto cycle = [&](int number) {
            const QString start = HardStarts[pick(rng)];
            const int delay = rng() % 5 == 0 ? longDelayMs(rng) : shortDelayMs(rng);
            const bool doubleClick = rng() % 4 == 0;
            form.Edit1->setText(start);
            form.Edit2->setText("120");
            form.CheckBox1->setChecked(rng() % 2 == 0);
            bool clicked = false;
            QTimer::singleShot(delay, form.Button1, [&] {
                clicked = true;
                QCOMPARE(form.Button1->text(), QString("Abbruch"));
                QTest::mouseClick(form.Button1, Qt::LeftButton);
                if (doubleClick) QTest::mouseClick(form.Button1, Qt::LeftButton);
            });
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QVERIFY2(clicked, qPrintable(QString("cycle %1: the run ended before the click").arg(number)));
            QStringList want = {"1\t" + start, "Abbruch", "Restzahl = " + RestOf(start)};
            QCOMPARE(MemoLines(form), want);
            countsAtAbort << form.Label2->text();
            QCOMPARE(form.Button1->text(), QString("Berechnung"));
            QVERIFY(Stopped);
        };

        const QStringList want = ReferenceLines("aliquot-276.tsv");
        QCOMPARE(want.size(), 300);
        auto referenceRun = [&] {
            form.Edit1->setText("276");
            form.Edit2->setText("300");
            form.CheckBox1->setChecked(false);
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QCOMPARE(MemoLines(form), want);
            QVERIFY(form.errors.isEmpty());
        };

        // Warm up with one run of each kind: the first runs fill what Qt keeps
        // for the life of the process (font and glyph caches, the document's
        // buffers, timer records), which is not growth.
        cycle(0);
        referenceRun();
        form.Memo1->clear();
        QCoreApplication::processEvents();
        const std::size_t before = HeapInUse();

        for (int i = 1; i <= 50; ++i) {
            cycle(i);
            if (QTest::currentTestFailed()) return;
        }
        form.Memo1->clear();
        QCoreApplication::processEvents();
        const std::size_t afterCycles = HeapInUse();
        // The clicks met the searches at many different batch counts.
        QVERIFY2(countsAtAbort.size() >= 5, qPrintable(QStringList(countsAtAbort.values()).join(", ")));

        referenceRun();
        if (QTest::currentTestFailed()) return;
        QCoreApplication::processEvents();
        const std::size_t afterRun = HeapInUse();

        // What the memo's text alone costs: the same lines appended through
        // the same window operation to an emptied memo.
        form.Memo1->clear();
        QCoreApplication::processEvents();
        const std::size_t cleared = HeapInUse();
        for (const QString& line : want) form.AppendLine(line.toStdString());
        QCoreApplication::processEvents();
        const std::size_t memoText = HeapInUse() - std::min(HeapInUse(), cleared);
        qInfo("heap: %zu before, %zu after 50 aborted runs, %zu after the reference run, %zu with the memo "
              "emptied; the memo's %lld lines take %zu",
              before, afterCycles, afterRun, cleared, static_cast<long long>(want.size()), memoText);

        // A little room for allocator bookkeeping and Qt's event records.
        constexpr std::size_t Slack = 64 * 1024;
        QVERIFY2(afterCycles <= before + Slack, "the heap grew over the aborted runs");
        QVERIFY2(afterRun <= before + memoText + Slack, "the heap grew beyond the memo's text over the run");
        QVERIFY2(cleared <= before + Slack, "the heap stayed larger after the memo was emptied");
    }
};

QTEST_MAIN(TWindowSoakTest)
#include "WindowSoakTest.moc"
