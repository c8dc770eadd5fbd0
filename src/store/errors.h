#pragma once

#include <QString>

#include <stdexcept>
#include <string>

struct sqlite3;

namespace store {

// Every failure of the store: the message names the file or the query and
// carries SQLite's own reason. code() is SQLite's extended result code, or 0
// for a failure found before SQLite was asked.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, int code = 0);
    QString message() const;
    int code() const { return code_; }

private:
    int code_ = 0;
};

// A read stopped because the connection's observer asked for it
// (ReadObserver::stopRequested()): nothing is wrong with the file, and there
// is nothing to tell the user. Neither an Error nor a std::exception, so
// that the handlers that turn a failure into a message let a stop pass on
// to the one place that ends a stopped job. The message says which read
// stopped.
class Interrupted {
public:
    explicit Interrupted(const QString& message);
    // The message with its file names' bytes, as Error::what() has it.
    const char* what() const noexcept { return what_.c_str(); }
    QString message() const;

private:
    std::string what_;
};

// For the store's own use: throws what the last failure of db's query sql
// was, "Cannot read track file "PATH": REASON (query: SQL)"; Interrupted when
// the observer stopped it, Error with SQLite's code otherwise.
[[noreturn]] void failQuery(sqlite3* db, const QString& path, const QString& sql);

} // namespace store
