#pragma once

// One window for a test: its dialogs answered by the test, its messages and
// debug log collected, its controls found by name. It remembers its settings
// in settingsFile, by default a fresh file of its own, so no test sees what
// another left and the user's file is never read. Header only, since the
// window tests alone link the window.

#include "app/debuglog.h"
#include "app/form1.h"

#include <QCalendarWidget>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <optional>

namespace testsupport {

struct Window {
    explicit Window(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates),
                    const QString& settingsFile = QString())
    {
        app::setLogSink([this](const QString& line) { log << line; });
        form = std::make_unique<TForm1>(
            locale, settingsFile.isEmpty() ? settingsDir.filePath(QStringLiteral("viewer.ini"))
                                           : settingsFile);
        form->dialogs.askOpenFileName = [this](QWidget*, const QString& last) {
            lastOpenNames << last;
            return openAnswer;
        };
        form->dialogs.askSaveFileName = [this](QWidget*, const QString& proposed) {
            proposedNames << QFileInfo(proposed).fileName();
            proposedFolders << QFileInfo(proposed).path();
            logAtSaveDialog = int(log.size());
            return saveAnswer;
        };
        form->dialogs.showMessage = [this](QWidget*, QMessageBox::Icon, const QString& text) {
            messages << text;
        };
        form->dialogs.showFolder = [this](const QString& folder) { shownFolders << folder; };
    }
    ~Window()
    {
        form.reset();
        app::setLogSink({});
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    template <typename T> T* get(const char* name) const
    {
        T* widget = form->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QPushButton* button(const char* name) const { return get<QPushButton>(name); }
    QLabel* label(const char* name) const { return get<QLabel>(name); }
    QCalendarWidget* calendar() const { return get<QCalendarWidget>("Calendar1"); }
    QListWidget* days() const { return get<QListWidget>("daysList"); }
    QTabWidget* tabs() const { return get<QTabWidget>("TabControl1"); }
    QWebEngineView* browser() const { return get<QWebEngineView>("WebBrowser"); }
    QString memo() const { return get<QPlainTextEdit>("MemoStats")->toPlainText(); }
    QString stats() const { return label("lblStats")->text(); }
    QStringList dayEntries() const
    {
        QStringList entries;
        for (int i = 0; i < days()->count(); ++i)
            entries << days()->item(i)->text();
        return entries;
    }

    bool tabEnabled(const char* name) const
    {
        return tabs()->isTabEnabled(tabs()->indexOf(get<QWidget>(name)));
    }
    int logCount(const QString& line) const { return int(log.count(line)); }
    int logCountStartingWith(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : log)
            n += line.startsWith(prefix);
        return n;
    }

    // What a script gives on the page shown, run once: wait for the page it
    // reads first (NextPage, or the page's own load), since a page still
    // loading answers for what it holds so far. Invalid when the page gave
    // no answer within timeout, a bound against a hung browser only.
    QVariant evaluate(const QString& script, int timeout = 120000) const
    {
        // Shared with the callback, which may still answer after a timeout.
        const auto answer = std::make_shared<std::optional<QVariant>>();
        browser()->page()->runJavaScript(script,
                                         [answer](const QVariant& v) { *answer = v; });
        if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeout)) {
            qWarning("the page gave no answer to: %s", qPrintable(script));
            return QVariant();
        }
        return **answer;
    }

    // The text of the page shown, read once it has loaded.
    QString pageText(int timeout = 120000) const
    {
        const auto text = std::make_shared<std::optional<QString>>();
        browser()->page()->toPlainText([text](const QString& t) { *text = t; });
        if (!QTest::qWaitFor([&] { return text->has_value(); }, timeout)) {
            qWarning("the page gave no text");
            return QString();
        }
        return **text;
    }

    // What a user sees of the window, to show that something changed nothing.
    struct Seen {
        QString caption, memo, mapDate, stats;
        QStringList days;
        int month, year;
        bool databaseMode, exportEnabled;
        QWidget* tab;
        QUrl page;
        QDate calendar;
        bool operator==(const Seen&) const = default;
    };
    Seen seen() const
    {
        return {form->windowTitle(),
                memo(),
                label("lblMapDate")->text(),
                stats(),
                dayEntries(),
                form->lastScanMonth(),
                form->lastScanYear(),
                form->databaseMode(),
                button("btnExportKml")->isEnabled(),
                tabs()->currentWidget(),
                browser()->url(),
                calendar()->selectedDate()};
    }

    // The window reads on a thread of its own: waits until it has answered
    // every request given so far.
    void settle() const { QVERIFY2(form->waitIdle(), "the window's requests did not end"); }

    // Opens path as "Open..." does, the dialog answering path, and waits
    // until the opening is done.
    void open(const QString& path)
    {
        openAnswer = path;
        button("btnOpen")->click();
        settle();
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<TForm1> form;
    QStringList log, messages, lastOpenNames, proposedNames, proposedFolders, shownFolders;
    QString openAnswer, saveAnswer;
    int logAtSaveDialog = -1; // log lines written when the save dialog came
};

} // namespace testsupport
