// The baseline of the start-up, memory and idle measures: a bare Qt dialog
// with a label and four buttons, of the size given on the command line (the
// wizard's window size). Everything on the user-interface thread.
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const int width = arguments.size() > 2 ? arguments[1].toInt() : 640;
    const int height = arguments.size() > 2 ? arguments[2].toInt() : 480;

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Bare dialog"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Welcome to the setup wizard."), &dialog), 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (const char* text : {"< &Back", "&Next >", "Cancel", "Help"})
        buttons->addWidget(new QPushButton(QString::fromLatin1(text), &dialog));
    layout->addLayout(buttons);
    dialog.setFixedSize(width, height);
    dialog.show();
    return dialog.exec();
}
