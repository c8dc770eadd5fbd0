/*
 * Ties formats, dialog filters and file extensions together through one constant table, which the
 * lookups search in either direction. A lookup that finds no row falls back to KML; only
 * isExportFileName tells such a miss apart.
 */
#include "export/exportfile.h"

#include <QFileInfo>

#include <array>

namespace exports {

namespace {

struct Kind {
    Format format;
    const char* filter;
    const char* suffix;
};

constexpr std::array<Kind, 3> kinds = {{{Format::Kml, "KML files (*.kml)", "kml"},
                                        {Format::Gpx, "GPX files (*.gpx)", "gpx"},
                                        {Format::TripsCsv, "Trips (CSV) (*.csv)", "csv"}}};

// The pointer leads into the static table, so it stays valid and is never to be freed; null means
// no format has that suffix.
const Kind* kindOfSuffix(const QString& fileName)
{
    // Only the text after the last dot counts: "trip.old.GPX" gives "GPX" and matches gpx, a name
    // without a dot gives an empty suffix and matches none.
    const QString suffix = QFileInfo(fileName).suffix();
    for (const Kind& kind : kinds) {
        if (suffix.compare(QLatin1String(kind.suffix), Qt::CaseInsensitive) == 0)
            return &kind;
    }
    return nullptr;
}

} // namespace

QStringList fileFilters()
{
    QStringList filters;
    for (const Kind& kind : kinds)
        filters << QString::fromLatin1(kind.filter);
    return filters;
}

Format formatOfFilter(const QString& filter)
{
    for (const Kind& kind : kinds) {
        // Exact and case-sensitive, so the filter must come back just as fileFilters() gave it.
        if (filter == QLatin1String(kind.filter))
            return kind.format;
    }
    return Format::Kml;
}

QString suffixOf(Format format)
{
    for (const Kind& kind : kinds) {
        if (kind.format == format)
            return QString::fromLatin1(kind.suffix);
    }
    return QStringLiteral("kml");
}

Format formatOfFileName(const QString& fileName)
{
    const Kind* kind = kindOfSuffix(fileName);
    return kind ? kind->format : Format::Kml;
}

bool isExportFileName(const QString& fileName)
{
    return kindOfSuffix(fileName) != nullptr;
}

QString withExtension(const QString& fileName)
{
    // Any suffix counts, known or not: "trip 1.5" has the suffix "5" and stays as it is.
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + (fileName.endsWith(QLatin1Char('.')) ? QStringLiteral("kml")
                                                           : QStringLiteral(".kml"));
}

QString proposedFileName(QDate first, QDate last)
{
    const QString pattern = QStringLiteral("yyyy-MM-dd");
    QString days = first.toString(pattern);
    if (last != first)
        days += QLatin1Char('_') + last.toString(pattern);
    return days + QStringLiteral("-drovanta.kml");
}

} // namespace exports
