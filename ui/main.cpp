// Program start: the application object, the one window, the message loop.
// `aliquot --fast` starts the window in the fast mode.
#include <QApplication>
#include <QStringList>

#include "ui/MainForm.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TForm1 Form1;  // its creation runs FormCreate
    if (QApplication::arguments().contains(QStringLiteral("--fast"))) Form1.UseFastMode();
    Form1.show();
    return application.exec();
}
