#include "ui/MainForm.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/Latin1Text.h"
#include "ui/RunControl.h"

namespace {

QString FromLatin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToLatin1(const QString& text) { return Latin1FromUtf8(text.toStdString()); }

// Labels size themselves to their text, as auto-sized labels do: the
// designed width is what the text takes in Verdana, and a fallback face that
// runs wider would otherwise cut the text off.
void FitLabel(QLabel* label, int designedWidth, int height) {
    label->resize(std::max(designedWidth, label->sizeHint().width()), height);
}

QLabel* MakeLabel(QWidget* parent, const char* caption, int left, int top, int width, int height) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->move(left, top);
    FitLabel(label, width, height);
    return label;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName("Form1");
    setWindowTitle("Teilersummenfolge");
    move(290, 223);
    setFixedSize(760, 419);

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    // Verdana where it is installed; otherwise the font matcher picks the
    // closest sans-serif face. Children inherit it.
    QFont font("Verdana");
    font.setPixelSize(13);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);

    Edit1 = new QLineEdit("276", this);
    Edit1->setGeometry(72, 20, 65, 24);
    Label1 = MakeLabel(this, "Zahl", 24, 24, 28, 16);
    Button1 = new QPushButton("Folge berechnen", this);
    Button1->setGeometry(152, 18, 147, 25);
    Button1->setDefault(true);
    CheckBox1 = new QCheckBox("Teiler", this);
    CheckBox1->setGeometry(312, 22, 65, 17);
    Label2 = MakeLabel(this, "-", 680, 22, 7, 16);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(16, 56, 729, 345);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
    Label3 = MakeLabel(this, "Iterationen", 600, 22, 73, 16);
    Edit2 = new QLineEdit("120", this);
    Edit2->setGeometry(400, 20, 49, 24);
    Label4 = MakeLabel(this, "Glieder", 464, 22, 44, 16);

    Edit1->setObjectName("Edit1");
    Label1->setObjectName("Label1");
    Button1->setObjectName("Button1");
    CheckBox1->setObjectName("CheckBox1");
    Label2->setObjectName("Label2");
    Memo1->setObjectName("Memo1");
    Label3->setObjectName("Label3");
    Edit2->setObjectName("Edit2");
    Label4->setObjectName("Label4");

    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, CheckBox1);
    setTabOrder(CheckBox1, Memo1);
    setTabOrder(Memo1, Edit2);
    Edit1->setFocus();

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    FormCreate();
}

void TForm1::FormCreate() { ::FormCreate(); }

void TForm1::Button1Click() {
    ++clicksOnStack_;
    DeliverButton1Click(*this);
    --clicksOnStack_;
    if (clicksOnStack_ == 0 && closePending_) {
        closePending_ = false;
        close();
    }
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Button1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (clicksOnStack_ > 0) {
        Stopped = true;
        closePending_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

std::string TForm1::Edit1Text() { return ToLatin1(Edit1->text()); }
std::string TForm1::Edit2Text() { return ToLatin1(Edit2->text()); }
bool TForm1::CheckBox1Checked() { return CheckBox1->isChecked(); }

void TForm1::SetButton1Caption(const std::string& caption) { Button1->setText(FromLatin1(caption)); }

void TForm1::SetLabel2Caption(const std::string& caption) {
    Label2->setText(FromLatin1(caption));
    FitLabel(Label2, 7, 16);
}

void TForm1::ClearMemo() { Memo1->clear(); }
void TForm1::AppendLine(const std::string& line) { Memo1->appendPlainText(FromLatin1(line)); }
void TForm1::ProcessMessages() { QCoreApplication::processEvents(); }

void TForm1::ReportError(const std::string& message) { ShowErrorBox(FromLatin1(message)); }

void TForm1::ShowErrorBox(const QString& text) { QMessageBox::critical(this, windowTitle(), text); }
