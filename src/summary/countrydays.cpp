/*
 * Totals the country entries of days by code, then renders the totals as CSV for programs or as
 * lines for people. countryDaysOf() gathers them in a map ordered by code, adds the names and
 * sorts the result; the two writers keep the order they are given.
 */
#include "summary/countrydays.h"

#include "countries/countries.h"
#include "trips/tripstext.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace summary {

// The days have to come in ascending order: first is taken from the first entry met and last from
// the latest, without comparing dates. A country counts once per entry, so a day should list it
// once.
std::vector<CountryDays> countryDaysOf(const std::vector<Day>& days)
{
    std::map<QString, CountryDays> byCode;
    for (const Day& day : days) {
        for (const DayCountry& country : day.countries) {
            CountryDays& of = byCode[country.code];
            // A count of 0 marks an entry the map has just made.
            if (of.days == 0) {
                of.code = country.code;
                of.first = day.day;
            }
            ++of.days;
            of.drivenM += country.drivenM;
            of.last = day.day;
        }
    }
    std::vector<CountryDays> list;
    if (byCode.empty())
        return list;
    // Named without the borders: the days kept need no walk, nor them.
    const std::vector<countries::Country>& named = countries::Borders::shippedCountries();
    for (auto& [code, of] : byCode) {
        const auto country = std::find_if(named.begin(), named.end(),
                                          [&](const countries::Country& c) { return c.code == code; });
        // A code without a listed country stands in for its own name.
        of.name = country != named.end() ? country->name : code;
        list.push_back(std::move(of));
    }
    // Full ties keep the map's order by code, which needs the stable sort. CH with 7 days, AT with
    // 5 days and 300 km, DE with 5 days and 400 km come out as CH, DE, AT.
    std::stable_sort(list.begin(), list.end(), [](const CountryDays& a, const CountryDays& b) {
        if (a.days != b.days)
            return a.days > b.days;
        return a.drivenM > b.drivenM;
    });
    return list;
}

QByteArray countriesCsv(const std::vector<CountryDays>& countries, geo::Units units)
{
    QByteArray out = (QStringLiteral("country,code,days,distance ") + geo::distanceSymbol(units)
                      + QStringLiteral(",first day,last day"))
                         .toUtf8()
                     + "\r\n";
    for (const CountryDays& country : countries) {
        // QString::number() writes a decimal point whatever the locale, so no number brings in a
        // comma: 12345.6 m becomes 12.346 in kilometres. The name may hold a comma and goes
        // through csvField() below.
        const QStringList fields{country.code,
                                 QString::number(country.days),
                                 QString::number(geo::distanceIn(country.drivenM, units), 'f', 3),
                                 country.first.toString(Qt::ISODate),
                                 country.last.toString(Qt::ISODate)};
        out += trips::csvField(country.name) + ',' + fields.join(QLatin1Char(',')).toUtf8()
               + "\r\n";
    }
    return out;
}

QString countriesText(const std::vector<CountryDays>& countries, const QLocale& locale,
                      geo::Units units)
{
    QString out;
    for (const CountryDays& country : countries) {
        out += QStringLiteral("%1 (%2)  %3 days  %4 %5  %6 to %7\n")
                   .arg(country.name, country.code)
                   .arg(country.days)
                   .arg(locale.toString(geo::distanceIn(country.drivenM, units), 'f', 1),
                        geo::distanceSymbol(units), country.first.toString(Qt::ISODate),
                        country.last.toString(Qt::ISODate));
    }
    if (countries.empty())
        out = QStringLiteral("No country: no day with fixes in a country.\n");
    return out;
}

QString countryCodes(const Day& day)
{
    QStringList codes;
    for (const DayCountry& country : day.countries)
        codes << country.code;
    return codes.join(QLatin1Char(';'));
}

} // namespace summary
