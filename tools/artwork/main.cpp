#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QString out;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString(argv[i]) == "--out") out = argv[i + 1];
    }
    struct A { const char* name; int w, h; } arts[] = {{"101", 2048, 1024}, {"107", 400, 100},
        {"ICON", 256, 256}, {"HOME_NAV_COMMUNITY_ON", 266, 28}, {"HOME_NAV_DETAILS_ON", 266, 28},
        {"HOME_NAV_MYACCT_ON", 266, 28}, {"HOME_NAV_SUPPORT_ON", 266, 28}, {"HOME_PLAYNOW_ON", 307, 62}};
    for (auto& a : arts) {
        QImage img(a.w, a.h, QImage::Format_ARGB32);
        img.fill(0xFF0A2B57);
        if (!img.save(out + "/" + a.name, "PNG")) return 1;
    }
    return 0;
}
