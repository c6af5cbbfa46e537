// Build-time helper: renders the program's SVG icon into the PNG sizes of the hicolor theme.
//     kestrune_iconrender ICON.svg OUTDIR SIZE...   writes OUTDIR/SIZExSIZE/apps/kestrune.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Returns 2 for bad arguments, 1 when the SVG cannot be read or a PNG cannot be written, and 0
// otherwise. Sizes are handled in order, so images written before a failure stay.
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: kestrune_iconrender ICON.svg OUTDIR SIZE...\n");
        return 2;
    }
    // Must be set before QGuiApplication is constructed, which picks the platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "kestrune_iconrender: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        // toInt gives 0 for text that is not a number, so the range test refuses that too.
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "kestrune_iconrender: bad size %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/kestrune.png"))) {
            std::fprintf(stderr, "kestrune_iconrender: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
