#pragma once

#include "store/database.h"
#include "store/stamp.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace store {

class DayIndex;

// Where the rows of a range are read: one track file, or the track files of
// a folder read as one history (the phone keeps a file per year), in the
// order of their first fix. Reading a folder gives what one file holding the
// same rows would give; see TrackCursor for the order of the rows.
class Source {
public:
    // One file, read as it always was.
    Source(const Database& file); // NOLINT(google-explicit-constructor)
    // The files of a folder, in the order of their first fix; index, when
    // given, counts the fixes of all of them.
    Source(std::vector<const Database*> files, const DayIndex* index);

    bool isFolder() const { return folder_; }
    const std::vector<const Database*>& files() const { return files_; }
    // The day index over every file, or none.
    const DayIndex* dayIndex() const { return index_; }

    // The files a read of range opens: the one file always; of a folder,
    // those whose days the range touches (every file its index cannot
    // answer for).
    std::vector<const Database*> filesFor(StampRange range) const;
    // The queries reading range runs, one per file in filesFor(range).
    QStringList rowsQueries(StampRange range) const;

    // Runs body inside Database::read() of every file, so that a read
    // spoilt by another program's write to any of them is made again.
    template <typename Body> auto read(Body&& body) const -> std::invoke_result_t<Body&>
    {
        using Result = std::invoke_result_t<Body&>;
        if constexpr (std::is_void_v<Result>) {
            readFrom(0, body);
        } else {
            std::optional<Result> result;
            readFrom(0, [&] { result.emplace(body()); });
            return std::move(*result);
        }
    }

private:
    void readFrom(size_t file, const std::function<void()>& body) const;

    std::vector<const Database*> files_;
    const DayIndex* index_ = nullptr;
    bool folder_ = false;
};

} // namespace store
