#pragma once

#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace zeptora {

// Orders a file dialog's entries folders first, then programs, then the other files: programs here
// have no extension that a name filter could pick out.
class ProgramsFirst : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
            const int leftRank = rank(files->fileInfo(left));
            const int rightRank = rank(files->fileInfo(right));
            if (leftRank != rightRank)
                return sortOrder() == Qt::AscendingOrder ? leftRank < rightRank : leftRank > rightRank;
        }
        return QSortFilterProxyModel::lessThan(left, right);
    }

private:
    static int rank(const QFileInfo& file) {
        if (file.isDir())
            return 0;
        return file.isExecutable() ? 1 : 2;
    }
};

} // namespace zeptora
