/*
 * Builds the replay's display texts from a track, a time, a zone and a locale. readoutText() asks
 * the track for the interpolated position and for the state at the same stamp, then joins the
 * figures with either tripText() or the standing time. The clock, date and speed texts are
 * independent of the track.
 */
#include "replay/readout.h"

#include "geo/units.h"

#include <QDateTime>

#include <cmath>

namespace replay {

namespace {

const QString separator = QStringLiteral(" \u00b7 ");

} // namespace

QString tripText(const trips::Trip& trip, const QTimeZone& zone, const trips::PointName& pointName)
{
    QString text = trips::timeSpan(trip, zone);
    const QString from = pointName ? pointName(trip.start) : QString();
    const QString to = pointName ? pointName(trip.end) : QString();
    // With neither end named, the text stays at the clock times alone.
    if (!from.isEmpty() || !to.isEmpty())
        text += QStringLiteral(", ") + (from.isEmpty() ? QStringLiteral("\u2026") : from)
                + QStringLiteral(" \u2192 ") + (to.isEmpty() ? QStringLiteral("\u2026") : to);
    return text;
}

QString readoutText(const Track& track, qint64 stamp, const QTimeZone& zone,
                    const QLocale& locale, const trips::PointName& pointName, geo::Units units)
{
    if (track.empty())
        return QString();
    const Position at = track.positionAt(stamp);
    QString text = locale.toString(std::round(geo::speedIn(at.speedMS, units)), 'f', 0)
                   + QLatin1Char(' ') + geo::speedSymbol(units) + separator
                   + locale.toString(geo::distanceIn(at.odometerM, units), 'f', 1)
                   + QLatin1Char(' ') + geo::distanceSymbol(units);
    const State state = track.stateAt(stamp);
    // state.trip is an index only for Kind::Trip and is -1 otherwise, so the kind is tested first.
    // With Kind::None the readout ends after the distance.
    if (state.kind == State::Kind::Trip)
        text += separator + tripText(track.trips[size_t(state.trip)], zone, pointName);
    else if (state.kind == State::Kind::Stop)
        text += separator + QStringLiteral("standing ") + trips::durationText(stamp - state.since);
    return text;
}

QString clockText(qint64 stamp, const QTimeZone& zone)
{
    return trips::clockTime(stamp, zone, true);
}

QString dateText(qint64 stamp, const QTimeZone& zone, const QLocale& locale)
{
    // The day is the one in zone: 23:30 UTC already gives the next date at UTC+1.
    return locale.toString(QDateTime::fromMSecsSinceEpoch(stamp, zone).date(),
                           QStringLiteral("ddd d MMM yyyy"));
}

QString speedText(int factor, const QLocale& locale)
{
    return locale.toString(factor) + QStringLiteral("\u00d7");
}

} // namespace replay
