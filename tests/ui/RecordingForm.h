// Pieces the window tests share: the form with its error box replaced by a
// record of the texts, and the memo's lines as stored.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <functional>

#include "ui/MainForm.h"

class TRecordingForm : public TForm1 {
public:
    QStringList errors;
    void ShowErrorBox(const QString& text) override { errors << text; }
};

// The memo's lines as stored (toPlainText would turn a no-break space into a blank).
inline QStringList MemoLines(const TForm1& form) {
    QStringList lines;
    const QTextDocument* document = form.Memo1->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) lines << block.text();
    if (lines == QStringList({""})) lines.clear();
    return lines;
}

// Runs action once, from inside the first pump after which Label2's text
// satisfies shows; seen keeps that text (empty: the moment never came).
struct TAtLabel {
    QTimer poll;
    QString seen;
    TAtLabel(TForm1& form, std::function<bool(const QString&)> shows, std::function<void()> action) {
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [this, &form, shows, action] {
            const QString label = form.Label2->text();
            if (!seen.isEmpty() || !shows(label)) return;
            seen = label;
            action();
        });
        poll.start();
    }
};
