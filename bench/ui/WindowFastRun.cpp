// The window in the fast mode on the offscreen platform: one click that runs
// START for COUNT terms, timed from the click to the run's end, and the last
// memo line, for the side-by-side run with the terminal
// (bench/cli/fast-beside-gp.sh). On standard error: how much of that time the
// run's thread spent in the window's own work (pumping messages, Label2,
// memo lines; CPU time of the thread), with the number of calls of each.
//   window_fast_run START COUNT [THREADS]
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ui/MainForm.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TCost {
    unsigned long calls = 0;
    double seconds = 0;   // on the thread's own CPU clock: time the thread ran, not waited
};

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Times a call of the window's work.
template <class Work>
void Timed(TCost& cost, Work&& work) {
    const double start = ThreadSeconds();
    work();
    cost.seconds += ThreadSeconds() - start;
    ++cost.calls;
}

class TTimedForm : public TForm1 {
public:
    void ProcessMessages() override { Timed(pumps, [this] { TForm1::ProcessMessages(); }); }
    void SetLabel2Caption(const std::string& caption) override {
        Timed(labels, [&] { TForm1::SetLabel2Caption(caption); });
    }
    void AppendLine(const std::string& line) override { Timed(lines, [&] { TForm1::AppendLine(line); }); }
    TCost pumps, labels, lines;
};

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_fast_run START COUNT [THREADS]\n");
        return 64;
    }
    TTimedForm form;
    form.UseFastMode(argc > 3 ? unsigned(std::atoi(argv[3])) : 0u);
    form.show();
    form.Edit1->setText(argv[1]);
    form.Edit2->setText(argv[2]);
    const auto start = Clock::now();
    form.Button1->click();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const QString last = form.Memo1->document()->lastBlock().text();
    std::printf("%.3f\t%s\n", seconds, last.toLatin1().constData());
    std::fprintf(stderr, "window work: pumps %lu in %.3f s, Label2 %lu in %.3f s, memo lines %lu in %.3f s\n",
                 form.pumps.calls, form.pumps.seconds, form.labels.calls, form.labels.seconds, form.lines.calls,
                 form.lines.seconds);
    return 0;
}
