// drovanta-session-bench FILE|FOLDER [--today YYYY-MM-DD] [--days N] [--cache]
//                        [--open-only]
//
// A browsing session as the window runs it, on a track file or a folder of
// year files, through the same core calls and
// without the window: opening (connection, total and day index in one pass)
// with the first page (the month listed, the day drawn), the twelve months
// of the file's last year listed, N single days drawn (each with the check
// for a changed file, and its month listed when it is another), and the
// file's whole span drawn as one range. Prints one figure a line, for
// bench/jobs/session.sh:
//
//   open <seconds>         the opening alone (connections, totals, day indexes)
//   index_from <how>       where each file's day index came from: pass, cache,
//                          cache+new (the cache and the rows added since)
//   opening <seconds>      opening to the first page
//   months <seconds>       the twelve month lists together
//   day <seconds>          one line per single day
//   range <seconds>        the whole span
//   session <seconds>      all of it
//   index_bytes <bytes>    memory the day index holds
//   index_slots <count>
//   files <count>          the track files read
//
// --cache keeps and takes the day indexes in the folder the programs keep
// them in ($XDG_CACHE_HOME/drovanta/index), as they do; without it every
// opening reads its files whole. --open-only stops after the opening alone
// (open, index_from).
#include "map/range.h"
#include "nav/month.h"
#include "store/history.h"
#include "store/indexcache.h"
#include "store/stamp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <atomic>
#include <cstdio>

namespace {

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Follows the reads as the window's worker does: asked by SQLite whether to
// stop, told the rows read.
class Follower : public store::ReadObserver {
public:
    void rowsRead(qint64 rows) override { rows_ = rows; }
    bool stopRequested() const override { return stop_.load(std::memory_order_relaxed); }

private:
    qint64 rows_ = 0;
    std::atomic<bool> stop_{false};
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The track file, or a folder of them."));
    parser.addOption({QStringLiteral("today"), QStringLiteral("The computer's date."),
                      QStringLiteral("YYYY-MM-DD")});
    parser.addOption(
        {QStringLiteral("days"), QStringLiteral("Single days drawn."), QStringLiteral("N"), "30"});
    parser.addOption({QStringLiteral("cache"),
                      QStringLiteral("Keep and take the day indexes in the programs' cache.")});
    parser.addOption({QStringLiteral("open-only"), QStringLiteral("Only open FILE.")});
    parser.process(application);
    if (parser.isSet(QStringLiteral("cache")))
        store::IndexCache::setFolder(store::IndexCache::defaultFolder());
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString path = parser.positionalArguments().constFirst();
    const QDate today = parser.isSet(QStringLiteral("today"))
                            ? QDate::fromString(parser.value(QStringLiteral("today")), Qt::ISODate)
                            : QDate::currentDate();
    const int dayCount = parser.value(QStringLiteral("days")).toInt();
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const map::DrawOptions options; // the window's defaults
    const map::Credentials credentials;
    const geo::Log quiet = [](const QString&) {};
    qint64 sink = 0; // what was built, so that nothing is optimised away

    try {
        store::History session;
        Follower follower;
        session.setObserver(&follower);
        QDate listed;
        // What a pick of the calendar does: the file checked for changes,
        // the month listed when it is another, the day drawn.
        const auto list = [&](QDate date) {
            session.refresh();
            const auto counts =
                nav::countDaysOfMonth(session.source(), date.year(), date.month());
            sink += nav::dayListEntries(date, counts, locale).size();
            listed = date;
        };
        const auto draw = [&](store::StampRange range) {
            session.refresh();
            const auto drawing =
                map::drawRange(session.source(), range, options, credentials, quiet);
            sink += drawing ? drawing->html.size() : 0;
        };
        const auto pick = [&](QDate day) {
            session.refresh();
            if (day.year() != listed.year() || day.month() != listed.month())
                list(day);
            draw(store::dayRange(day));
        };

        QElapsedTimer whole;
        whole.start();
        QElapsedTimer timer;
        timer.start();
        session.open(path);
        std::printf("open %.6f\n", seconds(timer));
        QStringList from;
        for (const store::IndexOrigin origin : session.indexOrigins())
            from << (origin == store::IndexOrigin::Cache             ? QStringLiteral("cache")
                     : origin == store::IndexOrigin::CacheAndNewRows ? QStringLiteral("cache+new")
                     : origin == store::IndexOrigin::Pass            ? QStringLiteral("pass")
                                                                     : QStringLiteral("none"));
        std::printf("index_from %s\n", qPrintable(from.join(QLatin1Char(','))));
        if (parser.isSet(QStringLiteral("open-only")))
            return 0;
        const nav::OpeningDays opening = nav::openingDays(session.source(), today);
        pick(opening.day);
        std::printf("opening %.6f\n", seconds(timer));

        QDate first = opening.rangeFrom, last = opening.rangeTo;
        if (!first.isValid()) {
            const auto extent = session.index() ? session.index()->extent() : std::nullopt;
            if (!extent)
                throw store::Error(QStringLiteral("the file has no day index or no fixes"));
            first = store::stampDay(extent->from);
            last = store::stampDay(extent->to - 1);
        }

        timer.start();
        for (int month = 1; month <= 12; ++month)
            list(QDate(last.year(), month, 1));
        std::printf("months %.6f\n", seconds(timer));

        const qint64 span = first.daysTo(last);
        for (int i = 0; i < dayCount; ++i) {
            timer.start();
            pick(first.addDays(span * (2 * i + 1) / (2 * dayCount)));
            std::printf("day %.6f\n", seconds(timer));
        }

        timer.start();
        draw(store::dateRange(first, last));
        std::printf("range %.6f\n", seconds(timer));
        std::printf("session %.6f\n", seconds(whole));

        std::printf("index_bytes %lld\n",
                    session.index() ? static_cast<long long>(session.index()->memoryBytes()) : 0LL);
        std::printf("index_slots %lld\n",
                    session.index()
                        ? static_cast<long long>(session.index()->slotTable().size())
                        : 0LL);
        std::printf("files %lld\n", static_cast<long long>(session.filePaths().size()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "drovanta-session-bench: %s\n", error.what());
        return 1;
    }
    return sink >= 0 ? 0 : 3;
}
