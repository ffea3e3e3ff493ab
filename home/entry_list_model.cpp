/*
 * Holds the library's entries as a flat list for QML and puts a filter over it that can narrow the
 * view to one row. Entries go in at the end or are all removed, so a row number stays with its
 * entry until the list is cleared; the filter's playing index relies on that.
 */
#include "entry_list_model.h"

EntryListModel::EntryListModel(QObject* parent) : QAbstractListModel(parent) {}

void EntryListModel::append(LibraryEntry entry) {
  // The new row's number is the size before the append: 0 for the first entry.
  const int row = int(_entries.size());
  beginInsertRows({}, row, row);
  _entries.append(std::move(entry));
  endInsertRows();
}

void EntryListModel::clear() {
  // Clearing an empty list causes no reset, so views are not rebuilt for nothing.
  if (_entries.isEmpty())
    return;
  beginResetModel();
  _entries.clear();
  endResetModel();
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_entries.size());
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const LibraryEntry& entry = _entries.at(index.row());
  switch (role) {
    case TitleRole:
      return entry.title;
    case ContentRole:
      return entry.content;
    case ImageRole:
      return entry.image;
    // This is the row in the full list. With entry 3 playing, the filter shows it as its own row
    // 0, but its position still reads 3.
    case PositionRole:
      return index.row();
    default:
      return {};
  }
}

QHash<int, QByteArray> EntryListModel::roleNames() const {
  return {{TitleRole, "title"},
          {ContentRole, "content"},
          {ImageRole, "image"},
          {PositionRole, "position"}};
}

PlayingFilterModel::PlayingFilterModel(QAbstractItemModel* source, QObject* parent)
    : QSortFilterProxyModel(parent) {
  setSourceModel(source);
}

void PlayingFilterModel::setPlayingIndex(qint64 index) {
  if (index == _playingIndex)
    return;
  _playingIndex = index;
  // Has the rows tested again; without it the view would keep the old selection.
  invalidateRowsFilter();
}

bool PlayingFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  return _playingIndex < 0 || sourceRow == _playingIndex;
}
