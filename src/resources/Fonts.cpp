/*
 * Builds a QFont from a face name and splits off a bold suffix only when QFontDatabase knows no
 * family of the full name.
 */
#include "resources/Fonts.h"

#include <QFontDatabase>

namespace
{
constexpr char kBoldSuffix[] = " Bold";
}

QFont MakeFont(const std::string& faceName, int points)
{
    QString family = QString::fromStdString(faceName);
    bool bold = false;
    const QString suffix = QString::fromLatin1(kBoldSuffix);
    // Without such a family, "Arial Bold" loses its last 5 characters and becomes Arial in bold.
    if (family.endsWith(suffix, Qt::CaseInsensitive) && !QFontDatabase::hasFamily(family))
    {
        family.chop(suffix.size());
        bold = true;
    }
    QFont font(family);
    font.setPointSize(points > 0 ? points : 8);
    font.setBold(bold);
    // Let fontconfig pick the metric-compatible face for the Windows names.
    font.setStyleHint(family.contains(QLatin1String("Times"), Qt::CaseInsensitive) ? QFont::Serif
                                                                                   : QFont::SansSerif);
    return font;
}
