#pragma once

#include "library_entry.h"

#include <QAbstractListModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// The entry list, in scan order, as the Files page lists it. It owns the entries: each one appended
// is a new row at once, and clearing removes them all.
class EntryListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  enum Role { TitleRole = Qt::UserRole + 1, ContentRole, ImageRole, PositionRole };

  explicit EntryListModel(QObject* parent = nullptr);

  [[nodiscard]] const QList<LibraryEntry>& entries() const { return _entries; }
  void append(LibraryEntry entry);
  void clear();

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

 private:
  QList<LibraryEntry> _entries;
};

// While an entry plays, the Files page shows only that entry's card; otherwise every card.
class PlayingFilterModel final : public QSortFilterProxyModel {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  explicit PlayingFilterModel(QAbstractItemModel* source, QObject* parent = nullptr);

  void setPlayingIndex(qint64 index);

 protected:
  [[nodiscard]] bool filterAcceptsRow(int sourceRow,
                                      const QModelIndex& sourceParent) const override;

 private:
  qint64 _playingIndex = -1;
};
