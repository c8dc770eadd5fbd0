#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace exports {

// What an export writes: the track as KML or GPX, or its trips as a CSV
// mileage log.
enum class Format { Kml, Gpx, TripsCsv };

// The save dialog's filters, one per format in the order of Format.
QStringList fileFilters();
// The format of one of fileFilters(); KML for any other text.
Format formatOfFilter(const QString& filter);
// "kml", "gpx" or "csv".
QString suffixOf(Format format);
// The format a file name's extension picks (case-insensitive); KML for a
// name with any other extension.
Format formatOfFileName(const QString& fileName);
// Whether the name ends in the extension of one of the formats.
bool isExportFileName(const QString& fileName);
// A name typed without an extension gets the KML one: "trip" and "trip."
// both become "trip.kml". Other names stay as they are.
QString withExtension(const QString& fileName);

// The name an export of the days first to last is offered under:
// "2023-01-01_2023-12-31-drovanta.kml", or one day's name when both are the
// same day.
QString proposedFileName(QDate first, QDate last);

} // namespace exports
