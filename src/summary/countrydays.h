#pragma once

#include "geo/units.h"
#include "summary/summary.h"

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QString>

#include <vector>

namespace summary {

// The days in one country: how many, the distance driven there, the first
// and the last.
struct CountryDays {
    QString code; // ISO 3166-1 alpha-2
    QString name; // in English
    int days = 0;
    double drivenM = 0;
    QDate first;
    QDate last;
};

// The countries of days, the most days first (then the longer distance,
// then the code).
std::vector<CountryDays> countryDaysOf(const std::vector<Day>& days);

// RFC 4180 with a header line: "country", "code", "days", "distance km"
// ("distance mi" in miles), "first day", "last day".
QByteArray countriesCsv(const std::vector<CountryDays>& countries,
                        geo::Units units = geo::Units::Kilometres);
// One country a line, human-readable.
QString countriesText(const std::vector<CountryDays>& countries, const QLocale& locale,
                      geo::Units units = geo::Units::Kilometres);

// The codes of a day's countries joined by ";": "AT;DE".
QString countryCodes(const Day& day);

} // namespace summary
