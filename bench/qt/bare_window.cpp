// The floor under the program's start-up on a machine: a bare Qt window with one line of text,
// started and measured as bench/startup.sh measures the program (first paint, UI-thread CPU).
// Whatever the program does beyond loading Qt, reaching the display and painting is above it.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Kestrune"));
    label.resize(1000, 700);
    label.show();
    return app.exec();
}
