// Renders the application icon into the files a desktop installation wants:
//   corvane-render-icons OUTDIR   writes OUTDIR/<size>/corvane-decoder.png
#include <QDir>
#include <QImage>
#include <cstdio>

#include "Artwork.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane-render-icons OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1x%1").arg(size);
        if (!out.mkpath(dir) ||
            !corvane::ui::paintAppIcon(size).save(out.filePath(dir + QStringLiteral("/corvane-decoder.png")))) {
            std::fprintf(stderr, "corvane-render-icons: cannot write %s\n", qPrintable(out.filePath(dir)));
            return 1;
        }
    }
    return 0;
}
