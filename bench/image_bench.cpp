// image_bench: decoding every picture of the built-in icon pack into premultiplied ARGB, as the
// icon cache does on a cold paint, split by kind (the PNGs, the JPEGs), against the general
// reader path (QImageReader and a painter copy) on the same bytes.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <string_view>
#include <vector>

#include "resources/builtin_content.h"
#include "window/content/content.h"
#include "window/content/icon_images.h"
#include "window/content/icon_pack.h"

namespace {

// The pack's pictures of one kind, by their first bytes.
std::vector<std::string_view> PackPictures(bool png) {
    const std::string_view pack =
        twresources::BuiltinContentDocument(static_cast<int>(lodestar::ContentDoc::IconPack));
    std::vector<std::string_view> out;
    for (const auto& [name, entry] : lodestar::ReadIconPackIndex(pack)) {
        std::string_view bytes;
        if (!lodestar::IconEntryBytes(pack, entry, &bytes)) continue;
        if ((bytes.substr(0, 4) == "\x89PNG") == png) out.push_back(bytes);
    }
    return out;
}

// The general path on its own: what every picture took before the fast PNG path.
QImage ReaderDecode(std::string_view bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage decoded;
    reader.read(&decoded);
    QImage image(decoded.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawImage(0, 0, decoded);
    return image;
}

void Run(benchmark::State& state, bool png, bool reader) {
    const std::vector<std::string_view> pictures = PackPictures(png);
    int64_t pixels = 0;
    for (auto _ : state) {
        for (std::string_view bytes : pictures) {
            if (reader) {
                const QImage image = ReaderDecode(bytes);
                pixels += int64_t{image.width()} * image.height();
            } else {
                const auto image = lodestar::DecodeImageBytes(bytes.data(), bytes.size());
                if (image) pixels += int64_t{image->width()} * image->height();
            }
        }
    }
    state.counters["pictures"] = static_cast<double>(pictures.size());
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(Run, pack_png, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, pack_png_reader, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, pack_jpeg, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Run, pack_jpeg_reader, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
