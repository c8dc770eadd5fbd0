/*
 * Chooses the files a range needs and nests their reads around one body.
 */
#include "store/source.h"

#include "store/dayindex.h"

namespace store {

Source::Source(const Database& file)
    : files_{&file}
    , index_(file.dayIndex())
{
}

Source::Source(std::vector<const Database*> files, const DayIndex* index)
    : files_(std::move(files))
    , index_(index)
    , folder_(true)
{
}

std::vector<const Database*> Source::filesFor(StampRange range) const
{
    if (!folder_)
        return files_;
    std::vector<const Database*> touched;
    // A range within slots (a trip) touches the files of those slots.
    const std::optional<StampRange> whole = DayIndex::covering(range);
    for (const Database* file : files_) {
        const DayIndex* index = file->dayIndex();
        // A file is left out only when its exact index counts nothing in the whole slots around
        // the range, so one that is kept may still give no rows.
        if (!index || !index->exact() || !whole || index->count(*whole) > 0)
            touched.push_back(file);
    }
    return touched;
}

QStringList Source::rowsQueries(StampRange range) const
{
    QStringList queries;
    for (const Database* file : filesFor(range))
        queries << rowsQuery(*file, range);
    return queries;
}

void Source::readFrom(size_t file, const std::function<void()>& body) const
{
    if (file == files_.size()) {
        body();
        return;
    }
    // With two files, file 0's read holds file 1's, which holds body. A read made again at either
    // level runs body again, so body must start afresh each time.
    files_[file]->read([&] { readFrom(file + 1, body); });
}

} // namespace store
