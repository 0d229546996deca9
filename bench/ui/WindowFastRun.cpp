// The window in the fast mode on the offscreen platform: one click that runs
// START for COUNT terms, timed from the click to the run's end, and the last
// memo line, for the side-by-side run with the terminal
// (bench/cli/fast-beside-gp.sh).
//   window_fast_run START COUNT [THREADS]
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ui/MainForm.h"

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_fast_run START COUNT [THREADS]\n");
        return 64;
    }
    TForm1 form;
    form.UseFastMode(argc > 3 ? unsigned(std::atoi(argv[3])) : 0u);
    form.show();
    form.Edit1->setText(argv[1]);
    form.Edit2->setText(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    form.Button1->click();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const QString last = form.Memo1->document()->lastBlock().text();
    std::printf("%.3f\t%s\n", seconds, last.toLatin1().constData());
    return 0;
}
