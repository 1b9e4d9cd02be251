#include "ui/WindowText.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QSet>

namespace tamarell {
namespace {

constexpr int kFontPixels = 11;

// The window font is "MS Sans Serif" at 11 pixels: 13 pixels a line, and
// the layout's label sizes are its measure. Where the system lacks it, the
// nearest is the first of some common sans-serif fonts, at the largest size
// from 11 pixels down, that keeps to that measure so that no caption is cut
// off: at most 13 pixels a line, and the first instruction within its
// label. Trying each family's sizes before the next family loads as few
// fonts as it can, which start-up feels.
constexpr int kLineHeight = 13;
constexpr int kSmallestPixels = 9;

}  // namespace

QFont WindowFont()
{
    // The installed families, asked for once (asking by name goes through the
    // system's alias matching each time). A family found at more than one
    // foundry is listed as "Name [foundry]".
    QSet<QString> installed;
    for (const QString& family : QFontDatabase::families())
        installed.insert(family.section(QStringLiteral(" ["), 0, 0).toLower());
    auto has = [&installed](const QString& family) { return installed.contains(family.toLower()); };

    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kFontPixels);
    if (has(QStringLiteral("MS Sans Serif")) || has(QStringLiteral("Microsoft Sans Serif")))
        return font;
    // Last, whatever the system gives for its generic sans-serif name.
    const char* const nearest[] = {"Tahoma",      "Arial",       "Liberation Sans", "Arimo",     "DejaVu Sans Condensed",
                                   "Nimbus Sans", "DejaVu Sans", "Noto Sans",       "Sans Serif"};
    for (const char* family : nearest) {
        if (!has(QString::fromLatin1(family)))
            continue;
        for (int pixels = kFontPixels; pixels >= kSmallestPixels; --pixels) {
            QFont candidate{QString::fromLatin1(family)};
            candidate.setStyleHint(QFont::SansSerif);
            candidate.setPixelSize(pixels);
            const QFontMetrics metrics(candidate);
            if (metrics.height() <= kLineHeight &&
                metrics.horizontalAdvance(QLatin1String(kSelectStep.text)) <= kSelectStep.place.width())
                return candidate;
        }
    }
    return font;
}

QFont ContactFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Fixedsys"), QStringLiteral("Fixedsys Excelsior"), QStringLiteral("Courier New"),
                      QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Noto Sans Mono"), QStringLiteral("Nimbus Mono PS")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(kFontPixels);
    font.setUnderline(true);
    return font;
}

}  // namespace tamarell
