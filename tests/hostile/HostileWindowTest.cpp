// The hostile-input table through the window itself: the texts go into the
// two edits, the button is clicked, and the memo and the error box are read
// back as the user sees them. After every case a normal run must work in the
// same window, so no hostile text may leave it wedged.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <string>
#include <vector>

#include "tests/hostile/HostileCases.h"
#include "ui/MainForm.h"

namespace {

QStringList MemoLines(const TForm1& form) {
    const QString text = form.Memo1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

QStringList Utf8List(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines) list << QString::fromStdString(line);
    return list;
}

// Clicks Button1 and returns the text of every error box the click raised;
// each box is read and closed from inside its own modal loop.
QStringList ClickCollectingErrors(TForm1& form) {
    QStringList errors;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&errors] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            errors << box->text();
            box->done(QMessageBox::Ok);
        }
    });
    watcher.start();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    watcher.stop();
    return errors;
}

}  // namespace

class HostileWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        form_ = new TForm1;
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
    }
    void cleanupTestCase() { delete form_; }

    void hostileInput_data() {
        QTest::addColumn<int>("index");
        const std::vector<THostileCase>& cases = Cases();
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name.c_str()) << static_cast<int>(i);
    }

    void hostileInput() {
        QFETCH(int, index);
        const THostileCase& c = Cases()[static_cast<std::size_t>(index)];

        form_->Edit1->setText(QString::fromStdString(c.startText));
        form_->Edit2->setText(QString::fromStdString(c.countText));
        const QStringList errors = ClickCollectingErrors(*form_);

        QCOMPARE(MemoLines(*form_), Utf8List(c.lines));
        QCOMPARE(errors, c.error.empty() ? QStringList() : QStringList{QString::fromStdString(c.error)});

        // The same window, a normal run. A click swallowed by the state that a
        // rejected text leaves is allowed once; the next must run.
        form_->Edit1->setText(FollowUpStart);
        form_->Edit2->setText(FollowUpCount);
        const QStringList before = MemoLines(*form_);
        QVERIFY(ClickCollectingErrors(*form_).empty());
        if (!c.error.empty() && MemoLines(*form_) == before) QVERIFY(ClickCollectingErrors(*form_).empty());
        QCOMPARE(MemoLines(*form_), Utf8List(FollowUpLines()));
        QCOMPARE(form_->Button1->text(), QString("Berechnung"));
    }

private:
    static const std::vector<THostileCase>& Cases() {
        static const std::vector<THostileCase> cases = HostileCases();
        return cases;
    }

    TForm1* form_ = nullptr;
};

QTEST_MAIN(HostileWindow)
#include "HostileWindowTest.moc"
