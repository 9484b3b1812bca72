// render_icon: draws an SVG icon into a square PNG at build time, so the
// installed PNG sizes always come from the one SVG source.
//
//   render_icon INPUT.svg SIZE OUTPUT.png

#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>
#include <QSvgRenderer>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMinSize = 8;
constexpr int kMaxSize = 1024;

int fail(const char* path, const char* reason) {
  std::fprintf(stderr, "render_icon: %s: %s\n", path, reason);
  return 1;
}

bool parseSize(const char* text, int& size) {
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, size);
  return error == std::errc() && at == end && size >= kMinSize && size <= kMaxSize;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: render_icon INPUT.svg SIZE OUTPUT.png\n", stderr);
    return 2;
  }
  const char* input = argv[1];
  const char* output = argv[3];
  int size = 0;
  if (!parseSize(argv[2], size)) return fail(argv[2], "the size must be a whole number from 8 to 1024");

  QSvgRenderer renderer(QString::fromLocal8Bit(input));
  if (!renderer.isValid()) return fail(input, "cannot read it as an SVG image");

  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
  }

  // Written through a temporary file: an interrupted build never leaves a
  // truncated PNG under the final name.
  QSaveFile file(QString::fromLocal8Bit(output));
  if (!file.open(QIODevice::WriteOnly)) return fail(output, qPrintable(file.errorString()));
  if (!image.save(&file, "PNG")) {
    file.cancelWriting();
    return fail(output, "cannot encode the PNG image");
  }
  if (!file.commit()) return fail(output, qPrintable(file.errorString()));
  return 0;
}
