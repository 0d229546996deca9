// Program start: the application object, the one window, the message loop.
#include <QApplication>

#include "ui/MainForm.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TForm1 Form1;  // its creation runs FormCreate
    Form1.show();
    return application.exec();
}
