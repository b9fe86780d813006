// Build-time helper: writes an XPM icon as a square PNG of the given size. Scaling is nearest
// neighbour so that the drawn pixels stay sharp.
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s INPUT.xpm OUTPUT.png SIZE\n", argv[0]);
        return EXIT_FAILURE;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    bool ok = false;
    const int size = QString::fromLocal8Bit(argv[3]).toInt(&ok);
    if (!ok || size <= 0) {
        std::fprintf(stderr, "%s: bad size '%s'\n", argv[0], argv[3]);
        return EXIT_FAILURE;
    }

    QImage image(input, "XPM");
    if (image.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return EXIT_FAILURE;
    }
    if (image.width() != image.height()) {
        std::fprintf(stderr, "%s: %s is not square\n", argv[0], argv[1]);
        return EXIT_FAILURE;
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.width() != size)
        image = image.scaledToWidth(size, Qt::FastTransformation);
    if (!image.save(output, "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
