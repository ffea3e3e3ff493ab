#include "entry_list_model.h"

EntryListModel::EntryListModel(const QList<LibraryEntry>& entries, QObject* parent)
    : QAbstractListModel(parent), _entries(entries) {}

int EntryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : _published;
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const LibraryEntry& entry = _entries.at(index.row());
  switch (role) {
    case TitleRole: return entry.title;
    case ContentRole: return entry.content;
    case ImageRole: return entry.image;
    case BinaryRole: return entry.binary;
    case NegRole: return entry.neg;
    case PositionRole: return index.row();
    default: return {};
  }
}

QHash<int, QByteArray> EntryListModel::roleNames() const {
  return {{TitleRole, "title"},   {ContentRole, "content"}, {ImageRole, "image"},
          {BinaryRole, "binary"}, {NegRole, "neg"},         {PositionRole, "position"}};
}

void EntryListModel::publish() {
  const int size = int(_entries.size());
  if (size < _published) {
    beginRemoveRows({}, size, _published - 1);
    _published = size;
    endRemoveRows();
  } else if (size > _published) {
    beginInsertRows({}, _published, size - 1);
    _published = size;
    endInsertRows();
  }
}

PlayingFilterModel::PlayingFilterModel(QAbstractItemModel* source, QObject* parent)
    : QSortFilterProxyModel(parent) {
  setSourceModel(source);
}

void PlayingFilterModel::setPlayingIndex(qint64 index) {
  if (index == _playingIndex)
    return;
  _playingIndex = index;
  invalidateRowsFilter();
}

bool PlayingFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  return _playingIndex < 0 || sourceRow == _playingIndex;
}
